// Compact collation keys against the collator's sort keys and comparisons,
// the sort of keys against a plain sort, and the sorted index rebuilt
// through them against the record comparisons.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "memtable/collation.h"
#include "memtable/mem_table.h"
#include "memtable/zam_index_keys.h"
#include "memtable/zam_indexes.h"
#include "platform/ansi.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// Characters of code page 950 that have compact keys under zh-TW and
// en-US (Han, letters of both cases, digits, punctuation, a fullwidth
// letter that differs from its narrow form only at the tertiary level),
// then some that have none (a contraction's second character is fine
// alone: U+5B57).
const std::u16string kPlain =
    u"\u85aa\u8cc7\u52de\u5de5\u4fdd\u96aa\u5065\u5eb7\u5168\u6c11\u9000\u4f11\u91d1\u4e00\u4e01\u5b57\u9fa4"
    u"aAbBcCzZ019 ,.-_~'\uff21\uff41";
const std::u16string kOthers = u"\u2025\u2026\u00b7\u201c\u20ac\u2103\u3105\ue000\u30ab\u30fc\u00e9\u00ad";

std::u16string RandomText(std::mt19937& rng, const std::u16string& pool, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::u16string text;
  for (std::size_t n = length(rng); n > 0; --n) text += pool[pick(rng)];
  return text;
}

// Texts that push the keys: long shared prefixes ending in characters equal
// at the primary level (case, width), repeats, empty text, single
// characters, random texts of the plain characters and of all of them.
std::vector<std::u16string> AdversarialTexts(std::uint32_t seed, int randomCount) {
  std::mt19937 rng(seed);
  std::vector<std::u16string> texts = {u"", u"a", u"A", u"\uff21", u"\uff41", u"aa", u"aA", u"Aa", u"AA", u"a a"};
  for (char16_t c : kPlain + kOthers) texts.push_back(std::u16string(1, c));
  const std::u16string prefix = u"\u85aa\u8cc7\u52de\u5de5\u4fdd\u96aa\u5065\u5eb7\u5168\u6c11\u9000\u4f11";
  for (const char16_t* tail : {u"", u"a", u"A", u"\uff21", u"b", u"\u4e00", u"\u4e00a", u"\u4e00A", u"1", u" "}) {
    texts.push_back(prefix + tail);
    texts.push_back(prefix.substr(0, 5) + tail);
  }
  const std::u16string all = kPlain + kOthers;
  for (int k = 0; k < randomCount; ++k) {
    texts.push_back(RandomText(rng, k % 3 == 2 ? all : kPlain, k % 5 == 0 ? 20 : 6));
    if (k % 7 == 0) texts.push_back(prefix + RandomText(rng, kPlain, 3));
  }
  // Every text also as code page 950 would keep it: that is what the table
  // holds.
  const std::size_t n = texts.size();
  for (std::size_t k = 0; k < n; ++k) texts.push_back(AnsiToWide(WideToAnsi(texts[k])));
  return texts;
}

// Compact keys exist where the collation is ICU's (not on Windows).
bool HasCompactKeys() {
  TCollation::TCompactForm form;
  std::string key;
  return TCollation::Of(1033, false).AppendCompactKey(u"a", form, key);
}

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The positions of `keys` in key order, equal keys by position.
std::vector<std::size_t> KeyOrder(const std::vector<std::string>& keys) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

struct LocaleCase {
  int id;
  bool caseInsensitive;
};

const LocaleCase kLocales[] = {
    {kLocaleZhTW, false}, {kLocaleZhTW, true}, {kLocaleZhTWBopomofo, false},
    {1033, false},        {1033, true},        {2052, false},
    {1041, false},        {1054, false},       {1030, false},
    {0x10407, false},     {1034, false},       {1034, true},
    {1042, false},
};

// The compact keys of `texts` in one form, starting from `form` and made
// again while a text widens it; empty for a text without one.
std::vector<std::optional<std::string>> CompactKeysOf(const TCollation& collation,
                                                      const std::vector<std::u16string>& texts,
                                                      TCollation::TCompactForm& form) {
  for (;;) {
    const TCollation::TCompactForm start = form;
    std::vector<std::optional<std::string>> keys;
    for (const std::u16string& t : texts) {
      std::string key = "x";
      const TCollation::TCompactForm before = form;
      if (collation.AppendCompactKey(t, form, key)) {
        keys.emplace_back(key.substr(1));
      } else {
        EXPECT_EQ(key, "x");
        EXPECT_TRUE(form == before);
        keys.emplace_back();
      }
    }
    if (form == start) return keys;
  }
}

// Over the texts that have compact keys, the compact keys (narrowest form
// that holds them all, and the widest) order exactly as the sort keys do
// (equal where those are equal), and neighbours compare as the collator
// compares them. Under zh-TW and en-US most texts have one.
TEST(CompactKeys, OrderAsSortKeysAndComparisons) {
  if (!HasCompactKeys()) GTEST_SKIP() << "no compact keys on this system";
  const std::vector<std::u16string> texts = AdversarialTexts(13, 600);
  for (const LocaleCase& lc : kLocales) {
    for (bool widest : {false, true}) {
      SCOPED_TRACE(testing::Message() << lc.id << (lc.caseInsensitive ? " ci" : " cs") << (widest ? " widest" : ""));
      const TCollation& collation = TCollation::Of(lc.id, lc.caseInsensitive);
      TCollation::TCompactForm form{widest, widest};
      const std::vector<std::optional<std::string>> compact = CompactKeysOf(collation, texts, form);
      std::vector<std::u16string> kept;
      std::vector<std::string> compactKeys, sortKeys;
      for (std::size_t k = 0; k < texts.size(); ++k) {
        if (!compact[k]) continue;
        std::string key;
        collation.AppendSortKey(texts[k], key);
        kept.push_back(texts[k]);
        compactKeys.push_back(*compact[k]);
        sortKeys.push_back(key);
      }
      if (lc.id == kLocaleZhTW || lc.id == 1033) {
        EXPECT_GT(kept.size(), texts.size() / 2);
      }
      const std::vector<std::size_t> order = KeyOrder(compactKeys);
      ASSERT_EQ(order, KeyOrder(sortKeys));
      for (std::size_t p = 1; p < order.size(); ++p) {
        const std::size_t a = order[p - 1], b = order[p];
        const int byKey = compactKeys[a] < compactKeys[b] ? -1 : (compactKeys[a] == compactKeys[b] ? 0 : 1);
        ASSERT_EQ(byKey, Sign(collation.Compare(kept[a], kept[b]))) << "at " << p;
      }
    }
  }
}

// Forms widen only as far as the texts need.
TEST(CompactKeys, FormsWiden) {
  if (!HasCompactKeys()) GTEST_SKIP() << "no compact keys on this system";
  const TCollation& zh = TCollation::Of(kLocaleZhTW, false);
  TCollation::TCompactForm form;
  std::string key;
  ASSERT_TRUE(zh.AppendCompactKey(u"a\u85aa1", form, key));
  EXPECT_EQ(key.size(), 7u);  // two bytes a character and the end
  EXPECT_TRUE(form == TCollation::TCompactForm{});
  ASSERT_TRUE(zh.AppendCompactKey(u"A", form, key));
  EXPECT_TRUE(form.tertiary);
  EXPECT_FALSE(form.threeBytePrimaries);
  TCollation::TCompactForm ci;
  ASSERT_TRUE(TCollation::Of(kLocaleZhTW, true).AppendCompactKey(u"A", ci, key));
  EXPECT_FALSE(ci.tertiary);
  TCollation::TCompactForm en;
  ASSERT_TRUE(TCollation::Of(1033, true).AppendCompactKey(u"\u85aa", en, key));
  EXPECT_TRUE(en.threeBytePrimaries);  // Han outside a Chinese tailoring
}

TEST(CompactKeys, TextsWithoutThem) {
  if (!HasCompactKeys()) GTEST_SKIP() << "no compact keys on this system";
  const TCollation& zh = TCollation::Of(kLocaleZhTW, false);
  std::string key;
  // A character with no weight, a character with a secondary difference, a
  // combining mark, a surrogate pair.
  using namespace std::literals;
  for (std::u16string_view text : {u"a\u00ad"sv, u"\u00e9"sv, u"e\u0301"sv, u"\U0001F600"sv, u"a\0b"sv}) {
    TCollation::TCompactForm form;
    EXPECT_FALSE(zh.AppendCompactKey(text, form, key));
    EXPECT_TRUE(key.empty());
  }
  // "ch" is one letter in traditional Spanish: c has no compact key there.
  TCollation::TCompactForm form;
  EXPECT_FALSE(TCollation::Of(1034, false).AppendCompactKey(u"c", form, key));
  EXPECT_TRUE(TCollation::Of(1033, false).AppendCompactKey(u"c", form, key));
  // The second character of a contraction is fine on its own.
  EXPECT_TRUE(zh.AppendCompactKey(u"\u5b57", form, key));
}

// Byte strings with many zero bytes, shared prefixes, prefixes of one
// another and repeats, in parts small and large: sorted as std::sort sorts
// them (unsigned bytes, a prefix first).
TEST(KeySort, OrdersAsAPlainSort) {
  std::mt19937 rng(5);
  for (int count : {0, 1, 2, 17, 100, 5000}) {
    SCOPED_TRACE(count);
    std::string arena;
    std::vector<TzamKeyItem> items;
    std::vector<std::string> strings;
    std::uniform_int_distribution<int> length(0, 30), byte(0, 3), common(0, 4);
    const std::string prefix = "\x01\x00\x00\x00\xff\x7f\x80\x00\x00\x01\x02";
    for (int k = 0; k < count; ++k) {
      std::string s = prefix.substr(0, static_cast<std::size_t>(common(rng)) * 3);
      for (int n = length(rng); n > 0; --n) s += "\x00\x01\x80\xff"[byte(rng)];
      if (k % 9 == 1) s = strings[static_cast<std::size_t>(k / 2)];  // a repeat
      items.push_back(TzamKeyItem{0, arena.size(), 0, static_cast<std::uint32_t>(s.size()), nullptr});
      arena += s;
      strings.push_back(s);
    }
    for (TzamKeyItem& item : items) item.chunk = KeyChunk(arena.data(), item, 0);
    SortKeyItems(items, arena);
    std::vector<std::string> sorted;
    for (const TzamKeyItem& item : items) sorted.push_back(arena.substr(item.offset, item.length));
    std::sort(strings.begin(), strings.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
      });
    });
    EXPECT_EQ(sorted, strings);
  }
}

struct CompactIndexFixture : ::testing::Test {
  TzamMemTable table;

  // Rows of ID and NAME (40 bytes of code page 950), a null NAME every 17th
  // row; names drawn from `names` so that many repeat.
  void Fill(const std::vector<std::u16string>& names, int rows) {
    table.FieldDefs().Add("ID", ftInteger);
    table.FieldDefs().Add("NAME", ftString, 40);
    table.Open();
    for (int i = 0; i < rows; ++i) {
      table.Append();
      table.FieldByName("ID").SetAsInteger(i % 50);
      if (i % 17 != 4) {
        const std::string name = WideToAnsi(names[static_cast<std::size_t>(i * 7919) % names.size()]);
        table.FieldByName("NAME").SetAsString(name.substr(0, 40));
      }
      table.Post();
    }
  }

  // Rebuilds a sorted index on `fields` and expects the order of a sort by
  // the record comparisons, or the duplicate error where those find equal
  // keys in a unique index.
  void ExpectOrderOfComparisons(const char* fields, TzamMemTableCompareOptions options) {
    SCOPED_TRACE(testing::Message() << fields << " options " << options << " locale " << table.LocaleID());
    TzamIndex ix(table.Indexes(), "CHECK", ikSorted);
    ix.SetFieldNames(fields);
    ix.SetOptions(static_cast<TzamMemTableCompareOptions>(options & ~mtcoUnique));
    ix.Rebuild();
    std::vector<PzamRecord> expected(ix.RowRefs().begin(), ix.RowRefs().end());
    std::sort(expected.begin(), expected.end(), [&](PzamRecord a, PzamRecord b) { return ix.Compare(a, b, true) < 0; });
    ix.SetOptions(options);
    bool duplicate = false;
    for (std::size_t p = 1; p < expected.size() && (options & mtcoUnique); ++p) {
      duplicate |= ix.Compare(expected[p - 1], expected[p], false) == 0;
    }
    if (duplicate) {
      EXPECT_THROW(ix.Rebuild(), EMemTableDupKey);
      return;
    }
    ix.Rebuild();
    const std::vector<PzamRecord> rebuilt(ix.RowRefs().begin(), ix.RowRefs().end());
    EXPECT_TRUE(rebuilt == expected);
  }

  void ExpectAllOrders() {
    for (const char* fields : {"NAME", "NAME:C", "NAME:D", "NAME:CD", "NAME;ID:D", "ID;NAME:C", "NAME:L"}) {
      ExpectOrderOfComparisons(fields, 0);
    }
    ExpectOrderOfComparisons("NAME", mtcoDescending | mtcoCaseInsensitive);
    ExpectOrderOfComparisons("NAME;ID", mtcoUnique);
    ExpectOrderOfComparisons("NAME:C", mtcoUnique);
  }
};

TEST_F(CompactIndexFixture, RebuildOrdersAsTheComparisons) {
  if (!HasCompactKeys()) GTEST_SKIP() << "no compact keys on this system";
  std::vector<std::u16string> names = AdversarialTexts(7, 300);
  // Mostly texts with compact keys; the few without turn their field to
  // sort keys part way through the rows.
  std::erase_if(names, [](const std::u16string& t) { return t.find_first_of(kOthers) != std::u16string::npos; });
  const TCollation& zh = TCollation::Of(kLocaleZhTW, false);
  for (const std::u16string& name : names) {
    std::string key;
    const std::u16string held = AnsiToWide(WideToAnsi(name).substr(0, 40));
    TCollation::TCompactForm form;
    ASSERT_TRUE(zh.AppendCompactKey(held, form, key)) << WideToUtf8(held);
  }
  Fill(names, 3000);
  for (int locale : {kLocaleZhTW, 1033, 2052}) {
    table.SetLocaleID(locale);
    ExpectAllOrders();
  }
  table.Last();
  table.Edit();
  table.FieldByName("NAME").SetAsString(WideToAnsi(u"\u85aa\u2026"));  // no compact key
  table.Post();
  table.SetLocaleID(kLocaleZhTW);
  ExpectAllOrders();
}

TEST_F(CompactIndexFixture, MixedTextsOrderAsTheComparisons) {
  if (!HasCompactKeys()) GTEST_SKIP() << "no compact keys on this system";
  Fill(AdversarialTexts(21, 200), 1500);
  for (int locale : {kLocaleZhTW, 1033}) {
    table.SetLocaleID(locale);
    ExpectAllOrders();
  }
}

}  // namespace
}  // namespace zam
