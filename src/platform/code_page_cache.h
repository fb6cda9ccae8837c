#pragma once
// Code page 950 conversions for hot paths (the value stream, index keys). The results
// equal those of AnsiToWide and WideToAnsi (platform/ansi.h): each
// character's conversion is asked of the platform's converter once and
// remembered; texts that the cache cannot take character by character
// (surrogates, bytes that form no mapped pair) go to the converter whole.

#include <string>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

WideString CachedAnsiToWide(std::string_view ansi);
// The same into `out`, reusing its storage.
void CachedAnsiToWide(std::string_view ansi, WideString& out);
AnsiString CachedWideToAnsi(std::u16string_view wide);
// The same into `out`, reusing its storage.
void CachedWideToAnsi(std::u16string_view wide, AnsiString& out);

// The ANSI text of lenient UTF-8 bytes (a table file's tagUTF8String
// payload: each code unit by itself, a malformed or cut sequence making the
// whole text empty), in one pass. False, with `out` undefined, when a code
// unit needs the converter (the caller then decodes and converts whole).
bool CachedUtf8ToAnsi(const unsigned char* bytes, std::size_t size, AnsiString& out);
// The same into `out`, which has room for `size` bytes (the text is never
// longer than its UTF-8 bytes); `length` is the text's length.
bool CachedUtf8ToAnsi(const unsigned char* bytes, std::size_t size, char* out, std::size_t& length);

}  // namespace zam
