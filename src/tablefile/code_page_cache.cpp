#include "tablefile/code_page_cache.h"

#include <atomic>
#include <cstdint>

namespace zam {
namespace {

// From UTF-16: per code unit 0x80..0xFFFF, the code page bytes (a single
// byte b as b, a pair as lead << 8 | trail); 0 when not asked yet.
std::atomic<std::uint16_t> gFromWide[0x10000];

constexpr int kLeadBase = 0x81;

// To UTF-16: per lead byte 0x81..0xFE and trail byte, the one code unit the
// pair converts to; 0 when not asked yet, 0xFFFF when the pair does not
// convert to exactly one code unit of its own.
std::atomic<std::uint16_t> gToWide[(0xFF - kLeadBase) * 256];
constexpr std::uint16_t kNoSingleUnit = 0xFFFF;

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

std::uint16_t FromWideSlow(char16_t u) {
  const AnsiString bytes = WideToAnsi(std::u16string_view(&u, 1));
  std::uint16_t code;
  if (bytes.size() == 1) {
    code = static_cast<unsigned char>(bytes[0]);
  } else if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) >= kLeadBase) {
    code = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]));
  } else {
    return 0;  // not representable in this cache; the caller goes slow
  }
  if (code != 0) gFromWide[u].store(code, std::memory_order_relaxed);
  return code;
}

inline std::uint16_t FromWide(char16_t u) {
  const std::uint16_t code = gFromWide[u].load(std::memory_order_relaxed);
  return code != 0 ? code : FromWideSlow(u);
}

std::uint16_t ToWide(unsigned char lead, unsigned char trail) {
  std::atomic<std::uint16_t>& slot = gToWide[(lead - kLeadBase) * 256 + trail];
  std::uint16_t unit = slot.load(std::memory_order_relaxed);
  if (unit == 0) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    const WideString wide = AnsiToWide(std::string_view(pair, 2));
    unit = (wide.size() == 1 && wide[0] != 0 && wide[0] != kNoSingleUnit && !IsSurrogate(wide[0]) && wide[0] != u'?')
               ? static_cast<std::uint16_t>(wide[0])
               : kNoSingleUnit;
    slot.store(unit, std::memory_order_relaxed);
  }
  return unit;
}

}  // namespace

WideString CachedAnsiToWide(std::string_view ansi) {
  WideString out(ansi.size(), u'\0');
  std::size_t n = 0;
  const std::size_t size = ansi.size();
  for (std::size_t i = 0; i < size;) {
    const auto b = static_cast<unsigned char>(ansi[i]);
    if (b < 0x80) {
      out[n++] = static_cast<char16_t>(b);
      ++i;
      continue;
    }
    if (b < kLeadBase || b == 0xFF || i + 1 >= size) return AnsiToWide(ansi);
    const std::uint16_t unit = ToWide(b, static_cast<unsigned char>(ansi[i + 1]));
    if (unit == kNoSingleUnit) return AnsiToWide(ansi);
    out[n++] = static_cast<char16_t>(unit);
    i += 2;
  }
  out.resize(n);
  return out;
}

void CachedWideToAnsi(std::u16string_view wide, AnsiString& out) {
  out.resize(wide.size() * 2);
  std::size_t n = 0;
  for (char16_t u : wide) {
    if (u < 0x80) {
      out[n++] = static_cast<char>(u);
      continue;
    }
    std::uint16_t code = 0;
    if (!IsSurrogate(u)) code = FromWide(u);
    if (code == 0) {
      out = WideToAnsi(wide);
      return;
    }
    if (code > 0xFF) {
      out[n++] = static_cast<char>(code >> 8);
      out[n++] = static_cast<char>(code & 0xFF);
    } else {
      out[n++] = static_cast<char>(code);
    }
  }
  out.resize(n);
}

bool CachedUtf8ToAnsi(const unsigned char* p, std::size_t size, AnsiString& out) {
  out.resize(size);  // never longer: 2- and 3-byte sequences give at most 2 bytes
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = p[i++];
    if (lead < 0x80) {
      out[n++] = static_cast<char>(lead);
      continue;
    }
    const int follow = (lead & 0x20) ? 2 : 1;
    std::uint32_t unit = lead & 0x3F;
    for (int f = 0; f < follow; ++f) {
      if (i >= size || p[i] < 0x80 || p[i] > 0xBF) {
        out.clear();
        return true;
      }
      unit = (unit << 6) | (p[i++] & 0x3F);
    }
    const auto u = static_cast<char16_t>(unit & 0xFFFF);
    if (u < 0x80) {
      out[n++] = static_cast<char>(u);
      continue;
    }
    if (IsSurrogate(u)) return false;
    const std::uint16_t code = FromWide(u);
    if (code == 0) return false;
    if (code > 0xFF) {
      out[n++] = static_cast<char>(code >> 8);
      out[n++] = static_cast<char>(code & 0xFF);
    } else {
      out[n++] = static_cast<char>(code);
    }
  }
  out.resize(n);
  return true;
}

AnsiString CachedWideToAnsi(std::u16string_view wide) {
  AnsiString out;
  CachedWideToAnsi(wide, out);
  return out;
}

}  // namespace zam
