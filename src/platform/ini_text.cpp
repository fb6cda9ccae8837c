/*
 * Detects a profile file's encoding from its byte order mark, validates its bytes and converts
 * them to one byte-oriented text, then converts them back. DecodeIniText checks for a UTF-16 LE or
 * a UTF-8 mark and validates each body strictly. Anything else is taken as ANSI unless it carries
 * a UTF-16 BE mark or holds NUL bytes. EncodeIniText restores the mark and byte layout of the
 * recorded encoding, so decoding and re-encoding keeps the file's format.
 */
#include "platform/ini_text.h"

#include <cstdint>

namespace zam {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool ValidUtf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    // Lead bytes 0x80 to 0xC1 and above 0xF4 fall to the final branch and fail, since they are
    // continuation bytes or can only start overlong or out-of-range sequences.
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07u;
    } else {
      return false;
    }
    // The lead byte needs extra bytes after it: with extra 2 but only two bytes left from i, the
    // sequence is cut short and fails.
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below the 0x800 minimum for
    // three bytes, and ED A0 80 decodes to the surrogate 0xD800.
    const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// UTF-16 LE bytes to UTF-16 code units; nullopt on an odd length or a lone
// surrogate.
std::optional<std::u16string> Utf16LeUnits(std::string_view s) {
  if (s.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  units.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(s[i]);
    const auto hi = static_cast<unsigned char>(s[i + 1]);
    // Little-endian order: the bytes 41 00 give the unit 0x0041.
    units.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return units;
}

}  // namespace

std::string IniText::FromAnsi(std::string_view ansi) const {
  return encoding == IniEncoding::kAnsi ? std::string(ansi) : AnsiToUtf8(ansi);
}

AnsiString IniText::ToAnsi(std::string_view own) const {
  return encoding == IniEncoding::kAnsi ? AnsiString(own) : Utf8ToAnsi(own);
}

std::optional<IniText> DecodeIniText(std::string_view bytes) {
  IniText decoded;
  if (bytes.starts_with(kUtf16LeBom)) {
    std::optional<std::u16string> units = Utf16LeUnits(bytes.substr(kUtf16LeBom.size()));
    if (!units) return std::nullopt;
    decoded.encoding = IniEncoding::kUtf16Le;
    decoded.text = WideToUtf8(*units);
  } else if (bytes.starts_with(kUtf8Bom)) {
    bytes.remove_prefix(kUtf8Bom.size());
    if (!ValidUtf8(bytes)) return std::nullopt;
    decoded.encoding = IniEncoding::kUtf8;
    decoded.text = std::string(bytes);
  } else {
    // A NUL byte is taken as a sign of unmarked UTF-16, so such a file, like one marked
    // big-endian, counts as undecodable.
    if (bytes.starts_with(kUtf16BeBom) || bytes.find('\0') != std::string_view::npos) return std::nullopt;
    decoded.text = std::string(bytes);
  }
  return decoded;
}

std::string EncodeIniText(const IniText& text) {
  switch (text.encoding) {
    case IniEncoding::kAnsi:
      return text.text;
    case IniEncoding::kUtf8:
      return std::string(kUtf8Bom) + text.text;
    case IniEncoding::kUtf16Le: {
      std::u16string units = Utf8ToWide(text.text);
      std::string bytes(kUtf16LeBom);
      bytes.reserve(bytes.size() + units.size() * 2);
      for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
      }
      return bytes;
    }
  }
  // Reached only for an encoding value outside the three the switch handles.
  return text.text;
}

}  // namespace zam
