#include "memtable/collation.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "memtable/zam_string.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Windows locale ids: 1033 en-US, 2052 zh-CN (pinyin), 0x0407 de-DE,
// 0x0411 ja-JP, besides the four of zh-TW the tables mostly use.
TEST(Collation, LocaleIdsMapToTheirCollation) {
  struct Case {
    int localeId;
    bool caseInsensitive;
    std::u16string_view a;
    std::u16string_view b;
    int expect;
  };
  const Case cases[] = {
      {1033, false, u"a", u"B", -1},  // code unit order says the opposite
      {1033, false, u"abc", u"ABC", -1},
      {1033, true, u"abc", u"ABC", 0},
      {1033, false, u"", u"a", -1},
      {2052, false, u"a", u"B", -1},
      {2052, false, u"\u963F", u"\u628A", -1},  // 阿 (a) before 把 (ba): pinyin
      {1028, false, u"\u628A", u"\u963F", -1},  // 把 (7 strokes) before 阿 (8): stroke order
      {kLocaleUserDefault, false, u"\u628A", u"\u963F", -1},
      {kLocaleSystemDefault, false, u"\u628A", u"\u963F", -1},
      {kLocaleZhTWBopomofo, false, u"\u4E00", u"\u4E8C", 1},  // ㄧ after ㄦ
      {0x0407, false, u"a", u"\u00E4", -1},
      {0x0407, true, u"\u00C4b", u"\u00E4B", 0},
      {0x0411, false, u"\u30A2", u"\u30AB", -1},  // ア before カ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.localeId << (c.caseInsensitive ? " ci" : " cs") << " case "
                                    << (&c - cases));
    EXPECT_TRUE(IsLocaleSupported(c.localeId));
    EXPECT_FALSE(CollationLocaleName(c.localeId).empty());
    const TCollation& collation = TCollation::Of(c.localeId, c.caseInsensitive);
    EXPECT_EQ(collation.Compare(c.a, c.b), c.expect);
    EXPECT_EQ(collation.Compare(c.b, c.a), -c.expect);
    EXPECT_EQ(CompareWideLocale(c.localeId, c.a, c.b, c.caseInsensitive), c.expect);
  }
}

TEST(Collation, OnlyIdsThatMapToNothingAreInvalid) {
  for (int id : {0, -1, 0x7FFFFFFF, 0x12345}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(IsLocaleSupported(id));
    EXPECT_TRUE(CollationLocaleName(id).empty());
    try {
      TCollation::Of(id, false);
      ADD_FAILURE() << "no exception";
    } catch (const EMemTableInvalidLocale& e) {
      EXPECT_STREQ(e.what(), "Invalid locale.");
    }
  }
}

// Sort keys order as the comparison does, empty text first (Windows gives
// empty text a key of its own).
TEST(Collation, SortKeysOrderAsTheComparison) {
  const std::vector<std::u16string> texts = {
      u"",      u"a",       u"A",      u"ab",         u"AB",     u"b",      u"B",     u"~",  u"1",
      u"10",    u"9",       u"\u00E4", u"\u4E00", u"\u4E8C", u"\u963F",
      u"\u628A", u"a\u4E00", u"\u4E00a", u"\U0001F600", u" ",      u"a b",    u"\u3105",
      u"\u00AD",  // a soft hyphen is ignorable: equal to empty text, and so are the keys
  };
  for (int id : {kLocaleZhTW, kLocaleZhTWBopomofo, 1033, 2052}) {
    for (bool caseInsensitive : {false, true}) {
      SCOPED_TRACE(testing::Message() << id << (caseInsensitive ? " ci" : " cs"));
      const TCollation& collation = TCollation::Of(id, caseInsensitive);
      std::vector<std::string> keys;
      for (const auto& t : texts) {
        std::string key = "prefix";
        collation.AppendSortKey(t, key);
        ASSERT_GT(key.size(), 6u);
        EXPECT_EQ(key.back(), '\0');
        keys.push_back(key.substr(6));
      }
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
          EXPECT_LE(keys[0], keys[i]) << "empty text first, text " << i;
        }
        for (std::size_t j = 0; j < texts.size(); ++j) {
          const int byKey = keys[i] < keys[j] ? -1 : (keys[j] < keys[i] ? 1 : 0);
          EXPECT_EQ(byKey, Sign(collation.Compare(texts[i], texts[j]))) << "texts " << i << ", " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zam
