#include "memtable/zam_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace zam {
namespace {

using namespace std::string_view_literals;

// Code page 950 texts: 一 (1 stroke), 二 (2), 三 (3), and 乂 (2 strokes,
// but in the second, less frequent, block of the code page).
constexpr std::string_view kOne = "\xA4\x40"sv;
constexpr std::string_view kTwo = "\xA4\x47"sv;
constexpr std::string_view kThree = "\xA4\x54"sv;
constexpr std::string_view kYi = "\xC9\x40"sv;

struct AnsiCase {
  std::string_view a;
  std::string_view b;
  int expect;
};

struct WideCase {
  std::u16string_view a;
  std::u16string_view b;
  int expect;
};

std::string Show(std::string_view s) {
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    char buf[8];
    std::snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    out += buf;
  }
  return out;
}

// Checks f(a, b) and the swapped f(b, a).
template <class Case, class F>
void CheckTable(const Case* begin, const Case* end, F f) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::Message() << "case " << (c - begin));
    EXPECT_EQ(f(c->a, c->b), c->expect);
    EXPECT_EQ(f(c->b, c->a), -c->expect);
  }
}

TEST(AnsiCompare, Ordinal) {
  const AnsiCase cases[] = {
      {"", "", 0},       {"", "a", -1},     {"abc", "abd", -1},       {"abc", "ab", 1},
      {"B", "a", -1},    {kOne, "z", 1},    {"a\0b"sv, "a\0c"sv, -1}, {"a", "a\0"sv, -1},
      {kThree, kYi, -1}, {"abc", "ABC", 1},
  };
  CheckTable(std::begin(cases), std::end(cases), CompareAnsiOrdinal);
}

TEST(AnsiCompare, CaseInsensitiveFoldsAsciiLettersOnly) {
  const AnsiCase cases[] = {
      {"abc", "ABC", 0},
      {"abc", "ABD", -1},
      {"a", "B", -1},
      {"_", "a", 1},  // letters fold to upper case, which sorts before '_'
      {"[", "z", 1},
      {"ab", "ABC", -1},
      // Second bytes of double-byte characters are never folded: 0xA4 0x61
      // and 0xA4 0x41 are different characters.
      {"\xA4\x61"sv, "\xA4\x41"sv, 1},
      {"x\xA4\x61"sv, "X\xA4\x41"sv, 1},
      {"\xA4\x61z"sv, "\xA4\x61Z"sv, 0},  // folding resumes after the character
      {"\xE9", "\xC9", 1},                // bytes above 0x7F are not letters
  };
  CheckTable(std::begin(cases), std::end(cases), CompareAnsiCaseInsensitive);
}

TEST(WideCompare, OrdinalAndCaseInsensitive) {
  const WideCase ordinal[] = {
      {u"", u"", 0},       {u"B", u"a", -1}, {u"\u4E00", u"a", 1}, {u"\xD83D\xDE00", u"\xFF21", -1},  // code unit order
      {u"ab", u"abc", -1},
  };
  CheckTable(std::begin(ordinal), std::end(ordinal), CompareWideOrdinal);
  const WideCase insensitive[] = {
      {u"abc", u"ABC", 0},       {u"\xFF41", u"\xFF21", 0},  // full-width a / A
      {u"\u00E9", u"\u00C9", 0}, {u"_", u"a", 1},           {u"a", u"B", -1}, {u"\xD83D\xDE00", u"\xD83D\xDE00", 0},
  };
  CheckTable(std::begin(insensitive), std::end(insensitive), CompareWideCaseInsensitive);
}

TEST(LocaleCompare, TraditionalChineseCollation) {
  struct Case {
    int localeId;
    bool caseInsensitive;
    std::string_view a;
    std::string_view b;
    int expect;
  };
  const Case cases[] = {
      {kLocaleZhTW, false, "a", "B", -1},      // byte order says the opposite
      {kLocaleZhTW, false, "~", "a", -1},      // symbols before letters
      {kLocaleZhTW, false, "abc", "ABC", -1},  // lower case first
      {kLocaleZhTW, true, "abc", "ABC", 0},         {kLocaleZhTW, true, "abc", "ABD", -1},
      {kLocaleZhTW, false, "a", kOne, -1},          {kLocaleZhTW, false, kOne, kTwo, -1},
      {kLocaleZhTW, false, kYi, kThree, -1},  // stroke count, not code order
      {kLocaleUserDefault, false, kYi, kThree, -1}, {kLocaleSystemDefault, true, "a", "B", -1},
      {kLocaleZhTW, false, kOne, kOne, 0},          {kLocaleZhTW, false, "", "", 0},
      {kLocaleZhTWBopomofo, false, kOne, kTwo, 1},  // ㄧ after ㄦ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.localeId << " " << Show(c.a) << " " << Show(c.b));
    EXPECT_EQ(CompareAnsiLocale(c.localeId, c.a, c.b, c.caseInsensitive), c.expect);
    EXPECT_EQ(CompareAnsiLocale(c.localeId, c.b, c.a, c.caseInsensitive), -c.expect);
    const WideString wa = AnsiToWide(c.a), wb = AnsiToWide(c.b);
    EXPECT_EQ(CompareWideLocale(c.localeId, wa, wb, c.caseInsensitive), c.expect);
  }
}

TEST(LocaleCompare, UnknownLocaleIsInvalid) {
  for (int id : {0, -1, 0x7FFFFFFF, 0x12345}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(IsLocaleSupported(id));
    try {
      CompareAnsiLocale(id, "a", "b", false);
      ADD_FAILURE() << "no exception";
    } catch (const EMemTableInvalidLocale& e) {
      EXPECT_STREQ(e.what(), "Invalid locale.");
      EXPECT_STREQ(e.ClassName(), "EMemTableInvalidLocale");
    }
    EXPECT_THROW(CompareWideLocale(id, u"a", u"b", true), EMemTableInvalidLocale);
    EXPECT_THROW(CheckLocale(id), EMemTableInvalidLocale);
    // Without the locale the id is not consulted.
    EXPECT_EQ(CompareAnsiText("a", "B", scfIgnoreLocale, id), 1);
  }
  EXPECT_NO_THROW(CheckLocale(kLocaleUserDefault));
  EXPECT_NO_THROW(CheckLocale(kLocaleZhTWBopomofo));
}

TEST(LocaleCompare, MalformedAnsiTextDoesNotFail) {
  // A lone lead byte, bytes without a mapping: converted with substitutes.
  const std::string_view texts[] = {"\x81"sv, "a\xFE"sv, "\xFF\xFF"sv, "\x80"sv, "\xA4"sv};
  for (std::string_view a : texts) {
    for (std::string_view b : texts) {
      EXPECT_NO_THROW(CompareAnsiLocale(kLocaleZhTW, a, b, false));
      EXPECT_NO_THROW(CompareAnsiLocale(kLocaleZhTW, a, b, true));
    }
  }
}

TEST(TextCompare, FlagsSelectTheComparison) {
  struct Case {
    std::string_view a;
    std::string_view b;
    unsigned flags;
    int expect;
  };
  const unsigned P = scfPartialKey, C = scfCaseInsensitive, L = scfIgnoreLocale;
  const std::string oneTwo = std::string(kOne) + std::string(kTwo);
  const std::string aOne = "a" + std::string(kOne);
  const Case cases[] = {
      {"a", "B", 0, -1},        // locale
      {"a", "B", L, 1},         // bytes
      {"a", "B", L | C, -1},    // folded bytes
      {"abc", "ABC", C, 0},     // locale, case-insensitive
      {"abc", "ab", P | L, 0},  // partial: cut to the shorter length
      {"abd", "abc", P | L, 1},
      {"", "anything", P, 0},
      {"ABx", "ab", P | C, 0},
      {oneTwo, kOne, P, 0},
      {oneTwo, kThree, P, -1},
      // A cut inside a double-byte character: on the locale path it moves
      // back to the character's start; bytes are cut where they fall.
      {aOne, "ab", P, -1},
      {aOne, "ab", P | L, 1},
      // Other bits of an index field's option byte (descending 1, ignore
      // nulls 8) change nothing here.
      {"a", "B", L | 0x01 | 0x08, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Show(c.a) << " " << Show(c.b) << " flags " << c.flags);
    EXPECT_EQ(CompareAnsiText(c.a, c.b, c.flags, kLocaleZhTW), c.expect);
    EXPECT_EQ(CompareAnsiText(c.b, c.a, c.flags, kLocaleZhTW), -c.expect);
    const WideString wa = AnsiToWide(c.a), wb = AnsiToWide(c.b);
    if (c.a != aOne) {  // the wide form has no split character
      EXPECT_EQ(CompareWideText(wa, wb, c.flags, kLocaleZhTW), c.expect);
    }
  }
}

TEST(TextCompare, WidePartialKeyKeepsSurrogatePairs) {
  const std::u16string_view smile = u"a\xD83D\xDE00";
  EXPECT_EQ(CompareWideText(smile, u"ab", scfPartialKey, kLocaleZhTW), -1);  // "a" vs "ab"
  EXPECT_EQ(CompareWideText(smile, u"a\xD83D", scfPartialKey | scfIgnoreLocale, kLocaleZhTW), 0);
  std::u16string_view a = smile, b = u"ab";
  CutToPartialKey(a, b);
  EXPECT_EQ(a, u"a");
  EXPECT_EQ(b, u"ab");  // the shorter text stays whole
}

}  // namespace
}  // namespace zam
