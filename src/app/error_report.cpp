#include "app/error_report.h"

#include <QMessageBox>
#include <QString>

#include "app/application.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

class ErrorBox final : public ErrorReportService {
 public:
  void ShowError(const std::string& utf8Text) override {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString::fromStdString(utf8Text), QMessageBox::Ok,
                    MainForm());
    // Owned by the main window, never by a wait window: a wait window may be
    // released while the box is up.
    box.exec();
  }
};

ErrorBox errorBox;
ErrorReportService* installed = nullptr;

bool SortsAfterFullStop(unsigned char firstByteOfLastChar) { return firstByteOfLastChar > '.'; }

}  // namespace

ErrorReportService& ErrorReports() { return installed ? *installed : errorBox; }

ErrorReportService* SetErrorReportService(ErrorReportService* service) {
  ErrorReportService* previous = installed;
  installed = service;
  return previous;
}

AnsiString WithFullStop(std::string_view ansi) {
  AnsiString text(ansi);
  if (text.empty()) return text;
  // Walk the characters from the start so that a trail byte is never taken
  // for a character of its own.
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size();) {
    last = i;
    i += (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? std::size_t{2} : std::size_t{1};
  }
  if (SortsAfterFullStop(static_cast<unsigned char>(text[last]))) text += '.';
  return text;
}

std::string WithFullStopUtf8(std::string_view utf8) {
  std::string text(utf8);
  if (text.empty()) return text;
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  if (SortsAfterFullStop(static_cast<unsigned char>(text[last]))) text += '.';
  return text;
}

std::string ErrorReportText(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return AnsiToUtf8(WithFullStop(own->Message()));
  return WithFullStopUtf8(error.what());
}

void ReportCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const EAbort&) {
      // A silent abort ends the operation without a message.
    } catch (const std::exception& error) {
      ErrorReports().ShowError(ErrorReportText(error));
    } catch (...) {
      ErrorReports().ShowError(WithFullStopUtf8("Unknown error"));
    }
  } catch (...) {
    // Nothing may escape into the event loop, not even a failing report.
  }
}

void RunGuarded(const std::function<void()>& handler) noexcept {
  try {
    if (handler) handler();
  } catch (...) {
    ReportCurrentException();
  }
}

}  // namespace zam
