#pragma once
// The system side of the text conversions of ansi.h, one file per platform:
// ICU on POSIX systems (ansi_posix.cpp), the Win32 code page functions on
// Windows (ansi_win32.cpp). Callers use ansi.h.

#include <string_view>

#include "platform/ansi.h"

namespace zam::detail {

// Code page 950 <-> UTF-16 for text that is not 7-bit: bytes that form no
// mapped character, and characters without a mapping, become '?'; a
// surrogate pair becomes one '?'.
WideString Cp950ToWide(std::string_view ansi);
AnsiString WideToCp950(std::u16string_view wide);

}  // namespace zam::detail
