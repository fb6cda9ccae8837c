#pragma once
// Helpers shared by the Windows files of the platform layer (*_win32.cpp).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace zam::win32 {

// UTF-16 text as the system's wide strings (wchar_t is 16 bits on Windows).
inline const wchar_t* Wide(const std::u16string& s) noexcept { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline const wchar_t* Wide(std::u16string_view s) noexcept { return reinterpret_cast<const wchar_t*>(s.data()); }

// An ANSI (code page 950) file name as a wide path.
std::u16string WidePath(std::string_view ansiFileName);

// The system's text for an error code, as ANSI text without the trailing
// line end.
std::string SystemMessage(DWORD error);

}  // namespace zam::win32
