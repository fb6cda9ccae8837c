// The quick forms of conversions give exactly what the platform's give.

#include <gtest/gtest.h>

#include <random>

#include "platform/ansi.h"
#include "platform/code_page_cache.h"
#include "platform/exceptions.h"
#include "platform/extended.h"
#include "platform/memory_stream.h"
#include "tablefile/column_codec.h"
#include "tablefile/extended_fast.h"
#include "tablefile/reader.h"

namespace zam {
namespace {

// All 65536 code units, lone surrogates included, are each placed between 'A' and 'z', so every
// unit is converted inside a text and not alone; ASSERT stops at the first difference and reports
// the unit's number.
TEST(CodePageCache, EveryCodeUnitConvertsAsThePlatformDoes) {
  for (std::uint32_t u = 0; u < 0x10000; ++u) {
    const char16_t c = static_cast<char16_t>(u);
    const std::u16string text{u'A', c, u'z'};
    ASSERT_EQ(CachedWideToAnsi(text), WideToAnsi(text)) << u;
  }
  // Surrogates, paired and not.
  const std::u16string lone{u'a', char16_t(0xDC00), u'b'};
  // The loop above never puts two surrogates side by side, so these add a valid pair (U+1F600 as
  // two units), a lone high surrogate as the whole text, and a lone low surrogate between letters.
  for (const std::u16string& text : {std::u16string(u"\U0001F600"), std::u16string(1, char16_t(0xD800)), lone})
    EXPECT_EQ(CachedWideToAnsi(text), WideToAnsi(text));
}

// Every lead byte 0x80 to 0xFF with every trail byte 0 to 0xFF, framed by 'x' and 'y': 128 × 256 =
// 32768 four-byte texts.
TEST(CodePageCache, EveryBytePairConvertsAsThePlatformDoes) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const std::string text{'x', static_cast<char>(lead), static_cast<char>(trail), 'y'};
      ASSERT_EQ(CachedAnsiToWide(text), AnsiToWide(text)) << lead << " " << trail;
    }
  }
  // Texts that end on a high byte with no byte after it, two high bytes together, and a four-byte
  // text used elsewhere in the column tests.
  for (const std::string& text :
       {std::string("\xAF"), std::string("ab\xAF"), std::string("\x80\xFF"), std::string("\xAF\xC5\xB6\x5A")})
    EXPECT_EQ(CachedAnsiToWide(text), AnsiToWide(text));
}

// Tag 14 payloads read in one pass give what decoding and converting give.
TEST(CodePageCache, Utf8PayloadsReadAsDecodedAndConverted) {
  // A fixed seed, so each run builds the same cases and the round number printed on failure can be
  // replayed.
  std::mt19937 rng(3);
  for (int round = 0; round < 20000; ++round) {
    std::u16string units;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      // Of five draws, one gives ASCII, one a unit from 0x4E00 to 0x9DFF, one a surrogate from
      // 0xD800 to 0xDFFF (paired only by chance), and two any unit.
      switch (rng() % 5) {
        case 0:
          units += static_cast<char16_t>(rng() % 0x80);
          break;
        case 1:
          units += static_cast<char16_t>(0x4E00 + rng() % 0x5000);
          break;
        case 2:
          units += static_cast<char16_t>(0xD800 + rng() % 0x800);
          break;
        default:
          units += static_cast<char16_t>(rng() % 0x10000);
          break;
      }
    }
    std::string bytes = CodeUnitsToUtf8Bytes(units);
    // About one case in six gets one byte overwritten, and independently one in six loses its last
    // byte.
    if (!bytes.empty() && rng() % 6 == 0) bytes[rng() % bytes.size()] = static_cast<char>(rng());  // malformed
    if (!bytes.empty() && rng() % 6 == 0) bytes.pop_back();                                        // cut short
    // The reference result: decode the UTF-8 to code units, then convert those with the platform's
    // conversion.
    const std::string expected = WideToAnsi(Utf8BytesToCodeUnits(bytes));
    std::string quick;
    // The quick conversion may decline by returning false; only results it accepts are compared,
    // while the reader below must give the reference text in every round.
    if (CachedUtf8ToAnsi(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), quick)) {
      ASSERT_EQ(quick, expected) << round;
    }
    TMemoryStream m;
    const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    // A tagUTF8String value as TReader reads it: tag 0x14, then a four-byte little-endian byte
    // count. At most 11 units of up to three bytes give 33 bytes, so the two high count bytes are
    // zero.
    const char head[5] = {0x14, static_cast<char>(size), static_cast<char>(size >> 8), 0, 0};
    m.WriteBuffer(head, 5);
    m.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    m.SetPosition(0);
    // A 16384-byte buffer holds the whole value, so GetString finds it buffered.
    TReader r(m, 16384);
    ASSERT_EQ(r.GetString(), expected) << round;
  }
  // Arbitrary bytes, mostly of the high half: stray continuation bytes as
  // leads, four-byte leads, cut and broken sequences.
  for (int round = 0; round < 50000; ++round) {
    // Zero to nine bytes; only the quick conversion is checked here, and only when it accepts.
    std::string bytes(rng() % 10, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() % 4 == 0 ? rng() % 0x80 : 0x80 + rng() % 0x80);
    std::string quick;
    if (CachedUtf8ToAnsi(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), quick)) {
      ASSERT_EQ(quick, WideToAnsi(Utf8BytesToCodeUnits(bytes))) << round;
    }
  }
}

// Long runs of double-byte characters, which the conversion takes several
// at a time, broken at any place by a unit or byte it must not take so.
TEST(CodePageCache, Utf8RunsReadAsDecodedAndConverted) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30000; ++round) {
    // Up to 29 units, all from 0x4E00 to 0x9DFF, so the UTF-8 is an unbroken run of three-byte
    // sequences.
    std::u16string units(rng() % 30, u'\0');
    for (char16_t& u : units) u = static_cast<char16_t>(0x4E00 + rng() % 0x5000);
    // Half the cases get one unit replaced by one from outside that range: a letter, a NUL, a lone
    // high surrogate, U+E000, a unit of two UTF-8 bytes, or U+0800.
    if (!units.empty() && rng() % 2 == 0) {
      const char16_t breaks[] = {u'a', u'\0', char16_t(0xD800), char16_t(0xE000), char16_t(0x00E9), char16_t(0x0800)};
      units[rng() % units.size()] = breaks[rng() % std::size(breaks)];
    }
    std::string bytes = CodeUnitsToUtf8Bytes(units);
    if (!bytes.empty() && rng() % 5 == 0) bytes[rng() % bytes.size()] = static_cast<char>(rng());  // malformed
    // Unlike the test above, the cut may fall anywhere, down to an empty text.
    if (!bytes.empty() && rng() % 5 == 0) bytes.resize(rng() % bytes.size());                      // cut short
    const std::string expected = WideToAnsi(Utf8BytesToCodeUnits(bytes));
    std::string quick;
    if (CachedUtf8ToAnsi(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), quick)) {
      ASSERT_EQ(quick, expected) << round;
    }
  }
}

// Bytes 0 to 7 hold the 64-bit significand, little-endian, from one draw; bytes 8 and 9 hold the
// 15-bit exponent, with the sign in the top bit of byte 9.
Extended RandomExtended(std::mt19937_64& rng) {
  Extended e;
  const std::uint64_t m = rng();
  for (int i = 0; i < 8; ++i) e.bytes[i] = static_cast<std::uint8_t>(m >> (8 * i));
  // Exponents around the interesting ranges, now and then anything.
  std::uint16_t exponent;
  // With a bias of 16383, case 0 spans 2^-20 to 2^69. Case 1 centres on 15360 = 16383 − 1023, the
  // exponent of 2^-1023. Case 2 centres on 17407 = 16383 + 1024, the exponent of 2^1024.
  switch (rng() % 4) {
    case 0:
      exponent = static_cast<std::uint16_t>(16383 - 20 + rng() % 90);
      break;  // currency range
    case 1:
      exponent = static_cast<std::uint16_t>(15360 - 60 + rng() % 120);
      break;  // double subnormals
    case 2:
      exponent = static_cast<std::uint16_t>(17407 - 5 + rng() % 10);
      break;  // double overflow
    default:
      exponent = static_cast<std::uint16_t>(rng() % 0x8000);
      break;
  }
  const bool negative = rng() % 2;
  e.bytes[8] = static_cast<std::uint8_t>(exponent);
  e.bytes[9] = static_cast<std::uint8_t>((exponent >> 8) | (negative ? 0x80 : 0));
  if (rng() % 8 == 0) e.bytes[7] &= 0x7F;  // unnormal encodings
  // Zeroing bytes 0 to 5 leaves 16 significant bits, so scaled values often land exactly halfway.
  if (rng() % 8 == 0) {                    // few significant bits, for exact ties
    for (int i = 0; i < 6; ++i) e.bytes[i] = 0;
  }
  return e;
}

TEST(ExtendedFast, SameAsThePortableConversions) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const Extended e = RandomExtended(rng);
    const double slow = ExtendedToDouble(e);
    const double fast = FastExtendedToDouble(e);
    if (std::isnan(slow)) {
      ASSERT_TRUE(std::isnan(fast));
    } else {
      ASSERT_EQ(std::memcmp(&slow, &fast, sizeof slow), 0) << i;
    }
    std::int64_t slowCount = 0;
    bool slowFailed = false;
    try {
      slowCount = ExtendedToCurrency(e);
    } catch (const EOverflow&) {
      slowFailed = true;
    }
    if (slowFailed) {
      ASSERT_THROW(FastExtendedToCurrency(e), EOverflow) << i;
    } else {
      ASSERT_EQ(FastExtendedToCurrency(e), slowCount) << i;
    }
  }
  // Ties: 0.00005 and 0.00015 in extended, x 10000.
  for (double d : {0.5, 1.5, 2.5, -0.5, -2.5, 12.34, 922337203685477.0}) {
    const Extended e = ExtendedFromDouble(d / 10000.0);
    EXPECT_EQ(FastExtendedToCurrency(e), ExtendedToCurrency(e)) << d;
  }
}

}  // namespace
}  // namespace zam
