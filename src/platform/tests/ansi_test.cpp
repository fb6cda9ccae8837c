/*
 * Tests the conversions between the narrow multibyte encoding, UTF-16 and UTF-8. The cases cover
 * exact round trips for chosen strings and seven-bit bytes mapping to themselves. They also check
 * that what cannot be converted becomes '?' or U+FFFD, and which bytes count as lead bytes. A
 * delimiter search must not match a trail byte, and conversions must also work from several
 * threads at once.
 */
#include "platform/ansi.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zam {
namespace {

// Each pair must convert both ways, so the mapping for these strings is one-to-one; the empty
// string must stay empty.
TEST(Ansi, Cp950RoundTrip) {
  struct Case {
    std::string ansi;
    std::u16string wide;
  } cases[] = {
      {"\xAF\xC5\xB6\x5A", u"級距"},
      {"\xFA\x40", u"\uE000"},  // user-defined area
      {"abc", u"abc"},
      {"", u""},
      {"A\xA4\xA4"
       "B",
       u"A中B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide) << c.ansi;
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi) << c.ansi;
  }
}

TEST(Ansi, SevenBitIsItself) {
  std::string ansi;
  std::u16string wide;
  // Builds every value from 0 to 0x7F in order, as one string of each kind.
  for (int b = 0; b < 0x80; ++b) {
    ansi += static_cast<char>(b);
    wide += static_cast<char16_t>(b);
  }
  EXPECT_EQ(AnsiToWide(ansi), wide);
  EXPECT_EQ(WideToAnsi(wide), ansi);
}

// Each character that cannot be converted becomes exactly one '?'. A surrogate pair counts as one
// character, and no similar-looking letter is substituted.
TEST(Ansi, UnmappedBecomesQuestionMark) {
  EXPECT_EQ(WideToAnsi(u"x\u0E01y"), "x?y");                 // Thai: not in the code page
  EXPECT_EQ(WideToAnsi(u"\u00A9\u00E9"), "??");  // no best-fit look-alikes ("c", "e")
  EXPECT_EQ(WideToAnsi(u"\U0001F600"), "?");                 // outside the BMP
  EXPECT_EQ(WideToAnsi(std::u16string(1, u'\xD800')), "?");  // lone surrogate
  EXPECT_EQ(AnsiToWide("a\x81"), u"a?");                     // lead byte without trail
}

TEST(Ansi, Utf8Helpers) {
  EXPECT_EQ(WideToUtf8(u"級距"), "\xE7\xB4\x9A\xE8\xB7\x9D");
  EXPECT_EQ(Utf8ToWide("\xE7\xB4\x9A\xE8\xB7\x9D"), u"級距");
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  // On the UTF-8 side, bad input becomes U+FFFD instead of '?', whether it is an invalid byte or a
  // lone surrogate.
  EXPECT_EQ(Utf8ToWide("a\xFF"
                       "b"),
            u"a\uFFFD"
            "b");
  EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
  EXPECT_EQ(AnsiToUtf8("\xAF\xC5\xB6\x5A"), "\xE7\xB4\x9A\xE8\xB7\x9D");
  EXPECT_EQ(Utf8ToAnsi("\xE7\xB4\x9A\xE8\xB7\x9D"), "\xAF\xC5\xB6\x5A");
}

// 0x81 and 0xFE are the edges that still count as lead bytes; 0x80, 0xFF and the backslash do not.
TEST(Ansi, LeadBytes) {
  EXPECT_FALSE(IsLeadByte(0x80));
  EXPECT_TRUE(IsLeadByte(0x81));
  EXPECT_TRUE(IsLeadByte(0xFE));
  EXPECT_FALSE(IsLeadByte(0xFF));
  EXPECT_FALSE(IsLeadByte('\\'));
}

// Expects the index of the last delimiter that stands as a character of its own, or npos when
// there is none. In the third case the 0x5C at index 3 is the second byte of a character, so the
// backslash at index 1 is the one found.
TEST(Ansi, LastDelimiterSkipsTrailBytes) {
  const auto npos = std::string_view::npos;
  struct Case {
    std::string text;
    std::size_t expected;
  } cases[] = {
      {"C:\\dir\\file", 6},
      {"\xA5\x5C", npos},  // one character whose trail byte is 0x5C
      {"d\\\xA5\x5C"
       "x",
       1},  // the trail byte is not the last separator
      {"\xA5\x5C\\x", 2},
      {"C:file", 1},  // ':' is a delimiter too
      {"", npos},
      {"abc\x81", npos},  // a lead byte at the very end
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiLastDelimiter(c.text, "\\:"), c.expected) << c.text;
}

// Runs four threads of 500 round trips each. Every thread writes only its own element of ok, and
// the joins come before the checks.
TEST(Ansi, ConvertsOnSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&ok, t] {
      bool good = true;
      for (int i = 0; i < 500; ++i)
        good = good && AnsiToWide("\xAF\xC5\xB6\x5A") == u"級距" && WideToAnsi(u"級距") == "\xAF\xC5\xB6\x5A";
      ok[static_cast<std::size_t>(t)] = good;
    });
  }
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_TRUE(v);
}

}  // namespace
}  // namespace zam
