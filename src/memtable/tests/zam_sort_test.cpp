#include "memtable/zam_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "memtable/zam_list.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

std::size_t U(int k) { return static_cast<std::size_t>(k); }


// An item with a key and its original position, to see where equal keys go.
struct Item {
  int key;
  int id;
};

int ByKey(const Item& a, const Item& b) { return (a.key > b.key) - (a.key < b.key); }

// The key order with the original position as tie-break, as an index
// compares stored records (lower slot first).
int ByKeyThenId(const Item& a, const Item& b) {
  const int r = ByKey(a, b);
  return r != 0 ? r : (a.id > b.id) - (a.id < b.id);
}

std::vector<Item> MakeItems(const std::vector<int>& keys) {
  std::vector<Item> v;
  for (int k = 0; k < static_cast<int>(keys.size()); ++k) v.push_back({keys[U(k)], k});
  return v;
}

std::vector<int> Ids(const std::vector<Item>& v) {
  std::vector<int> ids;
  for (const Item& it : v) ids.push_back(it.id);
  return ids;
}

bool IsSorted(const std::vector<Item>& v) {
  return std::is_sorted(v.begin(), v.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
}

TEST(QuickInsertionSort, AllPermutationsUpToSevenItems) {
  // Distinct keys and keys with repeats, every arrangement.
  const std::vector<std::vector<int>> bases = {{},
                                               {1},
                                               {1, 2},
                                               {1, 2, 3},
                                               {1, 1, 2},
                                               {1, 2, 3, 4},
                                               {2, 2, 2, 2},
                                               {1, 2, 3, 4, 5},
                                               {1, 1, 2, 2, 3},
                                               {1, 2, 3, 4, 5, 6},
                                               {1, 1, 1, 2, 2, 3},
                                               {1, 2, 3, 4, 5, 6, 7},
                                               {1, 2, 2, 3, 3, 3, 4},
                                               {5, 5, 5, 5, 5, 5, 5}};
  for (std::vector<int> keys : bases) {
    std::sort(keys.begin(), keys.end());
    do {
      std::vector<Item> v = MakeItems(keys);
      QuickInsertionSort(v.begin(), v.end(), ByKey);
      ASSERT_TRUE(IsSorted(v)) << ::testing::PrintToString(keys);
      std::vector<Item> t = MakeItems(keys);
      QuickInsertionSort(t.begin(), t.end(), ByKeyThenId);
      std::vector<Item> expect = MakeItems(keys);
      std::stable_sort(expect.begin(), expect.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
      ASSERT_EQ(Ids(t), Ids(expect)) << ::testing::PrintToString(keys);
    } while (std::next_permutation(keys.begin(), keys.end()));
  }
}

// Where equal keys end up follows from the exact steps of the sort; these
// results were worked through by hand from those steps.
TEST(QuickInsertionSort, EqualKeysLandWhereTheStepsPutThem) {
  struct Case {
    std::vector<int> keys;
    std::vector<int> ids;  // original positions after the sort
  };
  const Case cases[] = {
      // Five or fewer: insertion sort only, which keeps equal keys in order.
      {{2, 1, 2, 1, 2}, {1, 3, 0, 2, 4}},
      // Six: median of 0, 2, 5; pivot moved to 4; partition then insertion.
      {{1, 1, 1, 1, 1, 1}, {0, 3, 4, 2, 1, 5}},
      {{2, 1, 2, 1, 2, 1}, {5, 1, 3, 2, 4, 0}},
  };
  for (const Case& c : cases) {
    std::vector<Item> v = MakeItems(c.keys);
    QuickInsertionSort(v.begin(), v.end(), ByKey);
    EXPECT_EQ(Ids(v), c.ids) << ::testing::PrintToString(c.keys);
  }
}

TEST(QuickInsertionSort, LargeInputsOfManyShapes) {
  std::mt19937 rng(7);
  const int sizes[] = {50, 1000, 20000};
  for (int n : sizes) {
    std::vector<std::vector<int>> shapes;
    std::vector<int> asc(U(n));
    std::iota(asc.begin(), asc.end(), 0);
    shapes.push_back(asc);
    shapes.emplace_back(asc.rbegin(), asc.rend());
    shapes.emplace_back(U(n), 3);  // all equal
    std::vector<int> few(U(n)), any(U(n)), organ(U(n));
    for (int k = 0; k < n; ++k) {
      few[U(k)] = static_cast<int>(rng() % 4);
      any[U(k)] = static_cast<int>(rng());
      organ[U(k)] = k < n / 2 ? k : n - k;
    }
    shapes.push_back(few);
    shapes.push_back(any);
    shapes.push_back(organ);
    for (const std::vector<int>& keys : shapes) {
      std::vector<Item> v = MakeItems(keys);
      QuickInsertionSort(v.begin(), v.end(), ByKeyThenId);
      std::vector<Item> expect = MakeItems(keys);
      std::stable_sort(expect.begin(), expect.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
      ASSERT_EQ(Ids(v), Ids(expect)) << "size " << n;
      std::vector<Item> w = MakeItems(keys);
      QuickInsertionSort(w.begin(), w.end(), ByKey);
      ASSERT_TRUE(IsSorted(w));
    }
  }
}

// A compare that is not even consistent must not take the sort out of its
// range (the scans rely on their stoppers only for a sound compare).
TEST(QuickInsertionSort, InconsistentCompareStaysInRange) {
  std::mt19937 rng(11);
  auto random = [&rng](int, int) { return static_cast<int>(rng() % 3) - 1; };
  auto alwaysLess = [](int, int) { return -1; };
  auto alwaysGreater = [](int, int) { return 1; };
  for (int n : {6, 7, 100, 5000}) {
    std::vector<int> v(U(n));
    std::iota(v.begin(), v.end(), 0);
    QuickInsertionSort(v.begin(), v.end(), random);
    QuickInsertionSort(v.begin(), v.end(), alwaysLess);
    QuickInsertionSort(v.begin(), v.end(), alwaysGreater);
    std::sort(v.begin(), v.end());
    for (int k = 0; k < n; ++k) ASSERT_EQ(v[U(k)], k);  // still a permutation
  }
}

// The heap sort that finishes parts beyond the depth limit.
TEST(QuickInsertionSort, HeapSortFallbackSorts) {
  std::mt19937 rng(5);
  auto cmp = [](int a, int b) { return (a > b) - (a < b); };
  for (int n : {1, 2, 3, 10, 257, 4000}) {
    std::vector<int> v(U(n));
    for (int& x : v) x = static_cast<int>(rng() % 50);
    std::vector<int> expect = v;
    std::sort(expect.begin() + 1, expect.end());
    sort_detail::HeapSort(v.begin(), 1, n - 1, cmp);  // leaves position 0 alone
    ASSERT_EQ(v, expect) << n;
  }
}

TEST(SortList, SortsChunkedListAndRanges) {
  TzamList<int> list;
  std::mt19937 rng(3);
  std::vector<int> model;
  for (int k = 0; k < 5000; ++k) {
    const int x = static_cast<int>(rng() % 1000);
    list.Add(x);
    model.push_back(x);
  }
  auto cmp = [](int a, int b) { return (a > b) - (a < b); };
  SortList(list, 100, 2999, cmp);
  std::sort(model.begin() + 100, model.begin() + 3000);
  for (int k = 0; k < list.Count(); ++k) ASSERT_EQ(list.Get(k), model[U(k)]);
  SortList(list, cmp);
  std::sort(model.begin(), model.end());
  for (int k = 0; k < list.Count(); ++k) ASSERT_EQ(list.Get(k), model[U(k)]);

  TzamList<int> empty;
  SortList(empty, cmp);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_THROW(SortList(list, 0, 5000, cmp), ERangeError);
}

TEST(SortList, FailingCompareLeavesListUnchanged) {
  TzamList<int> list;
  for (int k = 10; k > 0; --k) list.Add(k);
  auto failing = [](int a, int b) -> int {
    if (a == 1 || b == 1) throw EMemTableInvalidLocale("Invalid locale.");
    return (a > b) - (a < b);
  };
  EXPECT_THROW(SortList(list, failing), EMemTableInvalidLocale);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(list.Get(k), 10 - k);
}

}  // namespace
}  // namespace zam
