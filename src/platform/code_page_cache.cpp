#include "platform/code_page_cache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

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

// The code unit of a three-byte sequence whose bytes are the low three of
// `v` (lead first): the lead's low four bits, then six bits of each
// continuation byte.
inline std::uint32_t UnitOfSequence(std::uint32_t v) {
  return (v & 0x0Fu) << 12 | (v & 0x3F00u) >> 2 | (v & 0x3F0000u) >> 16;
}

// Two three-byte sequences in the low six bytes (lead first): each lead
// with bits 7 and 5 set, each continuation byte with bit 7 set and bit 6
// clear.
constexpr std::uint64_t kTwoSequencesMask = 0xC0C0A0C0C0A0u;
constexpr std::uint64_t kTwoSequences = 0x8080A08080A0u;

// The cached code page bytes of a three-byte sequence (as UnitOfSequence);
// 0 when not cached.
inline std::uint16_t CodeOfSequence(std::uint32_t v) {
  return gFromWide[UnitOfSequence(v)].load(std::memory_order_relaxed);
}

// Two double-byte codes, each lead byte first, as one store.
inline void StorePair(char* out, std::uint16_t first, std::uint16_t second) {
  StoreBigEndian32(out, static_cast<std::uint32_t>(first) << 16 | second);
}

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
  WideString out;
  CachedAnsiToWide(ansi, out);
  return out;
}

void CachedAnsiToWide(std::string_view ansi, WideString& out) {
  out.resize(ansi.size());  // never longer: a pair of bytes gives one unit
  // Written through a plain pointer, as in CachedUtf8ToAnsi.
  char16_t* const first = out.data();
  char16_t* o = first;
  const auto* p = reinterpret_cast<const unsigned char*>(ansi.data());
  const unsigned char* const end = p + ansi.size();
  while (p < end) {
    const unsigned b = *p;
    if (b < 0x80) {
      *o++ = static_cast<char16_t>(b);
      ++p;
      continue;
    }
    if (b < kLeadBase || b == 0xFF || end - p < 2) {
      out = AnsiToWide(ansi);
      return;
    }
    const std::uint16_t unit = ToWide(static_cast<unsigned char>(b), p[1]);
    if (unit == kNoSingleUnit) {
      out = AnsiToWide(ansi);
      return;
    }
    *o++ = static_cast<char16_t>(unit);
    p += 2;
  }
  out.resize(static_cast<std::size_t>(o - first));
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

bool CachedUtf8ToAnsi(const unsigned char* bytes, std::size_t size, AnsiString& out) {
  out.resize(size);  // never longer: 2- and 3-byte sequences give at most 2 bytes
  std::size_t n = 0;
  if (!CachedUtf8ToAnsi(bytes, size, out.data(), n)) return false;
  out.resize(n);
  return true;
}

bool CachedUtf8ToAnsi(const unsigned char* p, std::size_t size, char* first, std::size_t& length) {
  // Written through a plain pointer: stores through a string's own
  // operator[] make the compiler reload its data pointer for every byte.
  char* o = first;
  const unsigned char* const end = p + size;
  while (p < end) {
    // Runs of well-formed three-byte sequences of double-byte characters
    // (the common case of Chinese text) in tight loops, four at a time,
    // then two, then one; anything else takes one step of the general loop
    // below.
    while (end - p >= 14) {
      const std::uint64_t v = LoadLittleEndian64(p);
      const std::uint64_t w = LoadLittleEndian64(p + 6);
      if (((v & kTwoSequencesMask) != kTwoSequences) | ((w & kTwoSequencesMask) != kTwoSequences)) break;
      const std::uint16_t code1 = CodeOfSequence(static_cast<std::uint32_t>(v));
      const std::uint16_t code2 = CodeOfSequence(static_cast<std::uint32_t>(v >> 24));
      const std::uint16_t code3 = CodeOfSequence(static_cast<std::uint32_t>(w));
      const std::uint16_t code4 = CodeOfSequence(static_cast<std::uint32_t>(w >> 24));
      if (std::min(std::min(code1, code2), std::min(code3, code4)) <= 0xFF) break;
      StorePair(o, code1, code2);
      StorePair(o + 4, code3, code4);
      o += 8;
      p += 12;
    }
    while (end - p >= 8) {
      const std::uint64_t v = LoadLittleEndian64(p);
      if ((v & kTwoSequencesMask) != kTwoSequences) break;
      const std::uint16_t code1 = CodeOfSequence(static_cast<std::uint32_t>(v));
      const std::uint16_t code2 = CodeOfSequence(static_cast<std::uint32_t>(v >> 24));
      if (std::min(code1, code2) <= 0xFF) break;
      StorePair(o, code1, code2);
      o += 4;
      p += 6;
    }
    while (end - p >= 3) {
      // Only the low three bytes count: the text's last three are taken
      // one by one.
      std::uint32_t v;
      if (end - p >= 4) {
        v = LoadLittleEndian32(p);
      } else {
        v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16;
      }
      // A lead with bits 7 and 5 set, then two continuation bytes.
      if ((v & 0xC0C0A0u) != 0x8080A0u) break;
      const std::uint32_t unit = UnitOfSequence(v);
      // Never cached (0) for units below 0x80 and for surrogates, which
      // the general loop handles.
      const std::uint16_t code = gFromWide[unit].load(std::memory_order_relaxed);
      if (code <= 0xFF) break;  // not cached yet, or a single byte
      o[0] = static_cast<char>(code >> 8);
      o[1] = static_cast<char>(code & 0xFF);
      o += 2;
      p += 3;
    }
    if (p >= end) break;
    const unsigned lead = *p;
    if (lead < 0x80) {
      *o++ = static_cast<char>(lead);
      ++p;
      continue;
    }
    // Lenient decoding: bit 5 of the lead byte decides between one and two
    // continuation bytes, the lead's low six bits start the unit, and only
    // the low 16 bits of the result count. A missing or malformed
    // continuation byte empties the whole text.
    std::uint32_t unit;
    if (lead & 0x20) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) {
        length = 0;
        return true;
      }
      unit = ((lead & 0x3Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu)) & 0xFFFFu;
      p += 3;
    } else {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) {
        length = 0;
        return true;
      }
      unit = (lead & 0x3Fu) << 6 | (p[1] & 0x3Fu);
      p += 2;
    }
    const auto u = static_cast<char16_t>(unit);
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
      continue;
    }
    if (IsSurrogate(u)) return false;
    const std::uint16_t code = FromWide(u);
    if (code == 0) return false;
    if (code > 0xFF) {
      o[0] = static_cast<char>(code >> 8);
      o[1] = static_cast<char>(code & 0xFF);
      o += 2;
    } else {
      *o++ = static_cast<char>(code);
    }
  }
  length = static_cast<std::size_t>(o - first);
  return true;
}

AnsiString CachedWideToAnsi(std::u16string_view wide) {
  AnsiString out;
  CachedWideToAnsi(wide, out);
  return out;
}

}  // namespace zam
