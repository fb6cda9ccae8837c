#pragma once
// The application's default error report: what a button handler lets
// escape is shown in an error box and the program keeps running. A silent
// abort (EAbort) shows nothing.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

// Where error reports go. Texts are UTF-8.
class ErrorReportService {
 public:
  virtual ~ErrorReportService() = default;
  virtual void ShowError(const std::string& utf8Text) = 0;
};

// The installed service; without one, a modal error box with one OK button
// and the application title as its caption.
ErrorReportService& ErrorReports();

// Installs `service` (not owned; nullptr restores the error box) and returns
// the one installed before.
ErrorReportService* SetErrorReportService(ErrorReportService* service);

// Adds a full stop when the last character of `ansi` (a double-byte
// character counting as one, compared by its lead byte) sorts after '.'.
AnsiString WithFullStop(std::string_view ansi);

// The same rule for UTF-8 text (a multi-byte character counting as one).
std::string WithFullStopUtf8(std::string_view utf8);

// The text the report shows for `error` (UTF-8), full stop rule applied.
std::string ErrorReportText(const std::exception& error);

// Shows the current exception through the installed service; EAbort is
// passed over silently. Call only inside a catch block.
void ReportCurrentException() noexcept;

// Runs `handler`; whatever escapes it is reported and swallowed.
void RunGuarded(const std::function<void()>& handler) noexcept;

}  // namespace zam
