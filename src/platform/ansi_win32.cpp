/*
 * Implements the conversions on the Win32 code page functions. ToWide and FromWide call the system
 * twice, once to learn the output length and once to fill the buffer, and throw EConvertError on a
 * zero result. Output in code page 950 first folds each surrogate pair into one '?' and forbids
 * best-fit look-alikes. The win32 helpers turn file names and system error codes into text.
 */
#include "platform/ansi_system.h"

#include "platform/exceptions.h"
#include "platform/win32.h"

namespace zam {
namespace {

constexpr UINT kCp950 = 950;

[[noreturn]] void ConversionFailed() { throw EConvertError("Text conversion failed"); }

int Length(std::size_t n) {
  // Lengths above 0x3FFFFFFF throw instead of being narrowed to the int counts the system calls
  // take.
  if (n > 0x3FFFFFFF) ConversionFailed();
  return static_cast<int>(n);
}

WideString ToWide(UINT codePage, std::string_view bytes) {
  // Returns early because the length query would give 0, which the check below counts as failure.
  if (bytes.empty()) return {};
  const int need = MultiByteToWideChar(codePage, 0, bytes.data(), Length(bytes.size()), nullptr, 0);
  if (need <= 0) ConversionFailed();
  WideString out(static_cast<std::size_t>(need), u'\0');
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), Length(bytes.size()),
                                    reinterpret_cast<wchar_t*>(out.data()), need);
  if (n <= 0) ConversionFailed();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string FromWide(UINT codePage, DWORD flags, const char* defaultChar, std::u16string_view wide) {
  if (wide.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(wide.data());
  const int need = WideCharToMultiByte(codePage, flags, src, Length(wide.size()), nullptr, 0, defaultChar, nullptr);
  if (need <= 0) ConversionFailed();
  std::string out(static_cast<std::size_t>(need), '\0');
  const int n =
      WideCharToMultiByte(codePage, flags, src, Length(wide.size()), out.data(), need, defaultChar, nullptr);
  if (n <= 0) ConversionFailed();
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool IsLead(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool IsTrail(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

WideString detail::Cp950ToWide(std::string_view ansi) { return ToWide(kCp950, ansi); }

AnsiString detail::WideToCp950(std::u16string_view wide) {
  // Code page 950 has no character outside the BMP: a surrogate pair is one
  // character without a mapping, so one '?' (the system would give two).
  WideString joined;
  joined.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // A unit in D800..DBFF followed by one in DC00..DFFF becomes one '?'. A lone lead or trail is
    // passed on for the system to map.
    if (IsLead(wide[i]) && i + 1 < wide.size() && IsTrail(wide[i + 1])) {
      joined.push_back(u'?');
      ++i;
    } else {
      joined.push_back(wide[i]);
    }
  }
  return FromWide(kCp950, WC_NO_BEST_FIT_CHARS, "?", joined);
}

std::string WideToUtf8(std::u16string_view wide) { return FromWide(CP_UTF8, 0, nullptr, wide); }

WideString Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }

namespace win32 {

std::u16string WidePath(std::string_view ansiFileName) { return AnsiToWide(ansiFileName); }

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // FormatMessageW allocates the text itself, and the code frees it with LocalFree. Trailing CR,
  // LF and spaces are trimmed. A failed or empty lookup falls back to a message with the numeric
  // code.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (n > 0 && text != nullptr) message.assign(reinterpret_cast<const char16_t*>(text), n);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' '))
    message.pop_back();
  if (message.empty()) return "System error " + std::to_string(error) + ".";
  return WideToAnsi(message);
}

}  // namespace win32
}  // namespace zam
