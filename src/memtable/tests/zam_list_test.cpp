/*
 * Tests the chunked list template. Items are held in chunks whose capacity grows in steps of 100
 * up to 1000 and then jumps to 2000; a full chunk is split where an item is inserted, and emptied
 * chunks are freed. Helpers read the items back through iteration and the per-chunk counts through
 * Core(), so each test can check both the contents and the chunk layout. A randomized test mirrors
 * every operation on a std::vector.
 */
#include "memtable/zam_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/exceptions.h"

namespace zam {
namespace {

using IntList = TzamList<std::int32_t>;

void Fill(IntList& list, int n, int first = 0) {
  for (int k = 0; k < n; ++k) list.Add(first + k);
}

std::vector<std::int32_t> Items(const IntList& list) {
  std::vector<std::int32_t> v;
  for (std::int32_t x : list) v.push_back(x);
  return v;
}

// One entry per chunk, giving the layout that split and delete tests compare against.
std::vector<int> ChunkCounts(const IntList& list) {
  std::vector<int> v;
  for (int c = 0; c < list.Core().ChunkCount(); ++c) v.push_back(list.Core().ChunkItemCount(c));
  return v;
}

TEST(TzamList, CapacityGrowsByHundredsThenToTwoThousand) {
  IntList list;
  std::vector<int> capacities;
  for (int k = 0; k < 2000; ++k) {
    list.Add(k);
    const int cap = list.Core().ChunkCapacity(0);
    // Only changes are recorded, so the vector lists each capacity the first chunk goes through.
    if (capacities.empty() || capacities.back() != cap) capacities.push_back(cap);
  }
  EXPECT_EQ(capacities, (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000}));
  EXPECT_EQ(list.Core().ChunkCount(), 1);
}

TEST(TzamList, ItemTwoThousandAndOneStartsSecondChunk) {
  IntList list;
  Fill(list, 2000);
  EXPECT_EQ(ChunkCounts(list), (std::vector<int>{2000}));
  list.Add(2000);
  EXPECT_EQ(ChunkCounts(list), (std::vector<int>{2000, 1}));
  // The new chunk starts at the small capacity of 100, not at the 2000 limit.
  EXPECT_EQ(list.Core().ChunkCapacity(1), 100);
  // Lookups from the front (below half) and from the back agree.
  for (int k = 0; k < list.Count(); ++k) ASSERT_EQ(list.Get(k), k);
  for (int k = list.Count() - 1; k >= 0; --k) ASSERT_EQ(list.Get(k), k);
  EXPECT_EQ(list.Get(1999), 1999);
  EXPECT_EQ(list.Get(2000), 2000);
  EXPECT_EQ(list.Last(), 2000);
}

TEST(TzamList, InsertIntoFullChunkSplitsAtThePosition) {
  struct Case {
    int at;
    std::vector<int> chunks;
  };
  // Splitting keeps the items before the position plus the new one, then the rest: inserting at
  // 1000 into 2000 items gives 1000 + 1 = 1001 and 1000. At 2000 the item goes to the start of the
  // second chunk, which has room.
  const Case cases[] = {
      {1000, {1001, 1000, 1}},  // middle of the first full chunk
      {0, {1, 2000, 1}},        // its first item
      {1999, {2000, 1, 1}},     // its last item
      {2000, {2000, 2}},        // first item of the second chunk: no split
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    IntList list;
    Fill(list, 2001);
    list.Insert(c.at, -1);
    EXPECT_EQ(ChunkCounts(list), c.chunks);
    std::vector<std::int32_t> expect(2001);
    for (int k = 0; k < 2001; ++k) expect[static_cast<std::size_t>(k)] = k;
    expect.insert(expect.begin() + c.at, -1);
    EXPECT_EQ(Items(list), expect);
    for (int k = 0; k < list.Count(); ++k) ASSERT_EQ(list.Get(k), expect[static_cast<std::size_t>(k)]);
  }
}

TEST(TzamList, InsertIntoChunkBelowLimitGrowsIt) {
  IntList list;
  Fill(list, 100);
  EXPECT_EQ(list.Core().ChunkCapacity(0), 100);
  // With 100 items the chunk is full at capacity 100 but below the limit of 2000, so it grows to
  // 200 instead of splitting.
  list.Insert(50, -1);
  EXPECT_EQ(ChunkCounts(list), (std::vector<int>{101}));
  EXPECT_EQ(list.Core().ChunkCapacity(0), 200);
  EXPECT_EQ(list.Get(50), -1);
  EXPECT_EQ(list.Get(51), 50);
}

TEST(TzamList, DeleteFreesEmptiedChunks) {
  IntList list;
  Fill(list, 4001);  // chunks 2000, 2000, 1
  // Position 3000 is item 1000 of the second chunk, so that chunk splits into 1001 and 1000.
  list.Insert(3000, -1);
  EXPECT_EQ(ChunkCounts(list), (std::vector<int>{2000, 1001, 1000, 1}));
  // With 4002 items, position 4001 is the last one, alone in its chunk.
  list.Delete(4001);  // the last chunk's only item
  EXPECT_EQ(ChunkCounts(list), (std::vector<int>{2000, 1001, 1000}));
  for (int k = 0; k < 1001; ++k) list.Delete(2000);  // empty the second chunk
  EXPECT_EQ(ChunkCounts(list), (std::vector<int>{2000, 1000}));
  // Positions 2000 to 3000 held values 2000..2999 and the inserted -1; once they are gone, value
  // 3000 moves up to position 2000.
  EXPECT_EQ(list.Get(2000), 3000);
  EXPECT_EQ(list.Get(1999), 1999);
  while (list.Count() > 0) list.Delete(0);
  EXPECT_EQ(list.Core().ChunkCount(), 0);
  list.Add(7);  // usable again after being emptied
  EXPECT_EQ(Items(list), (std::vector<std::int32_t>{7}));
}

TEST(TzamList, OutOfRangePositionsRaiseRangeError) {
  IntList list;
  Fill(list, 3);
  const int bad[] = {-1, 3, 100};
  for (int i : bad) {
    SCOPED_TRACE(i);
    EXPECT_THROW(list.Get(i), ERangeError);
    EXPECT_THROW(list.Put(i, 0), ERangeError);
    EXPECT_THROW(list.Delete(i), ERangeError);
  }
  // Insert accepts 0..Count, one more than Get, Put and Delete.
  EXPECT_THROW(list.Insert(-1, 0), ERangeError);
  EXPECT_THROW(list.Insert(4, 0), ERangeError);
  list.Insert(3, 9);  // at Count: appends
  EXPECT_EQ(Items(list), (std::vector<std::int32_t>{0, 1, 2, 9}));
  try {
    list.Get(7);
    FAIL();
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
  IntList empty;
  EXPECT_THROW(empty.Last(), ERangeError);
  EXPECT_THROW(empty.Get(0), ERangeError);
  EXPECT_EQ(Items(list).size(), 4u);
}

TEST(TzamList, PointerItemsAndIndexOf) {
  int values[3] = {};
  TzamList<int*> list;
  for (int& v : values) list.Add(&v);
  EXPECT_EQ(list.IndexOf(&values[2]), 2);
  // IndexOf returns -1 when no item matches, and after the Put the null item at position 1 is
  // found.
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_EQ(list.Get(1), &values[1]);
  list.Put(1, nullptr);  // an emptied slot
  EXPECT_EQ(list.IndexOf(nullptr), 1);
  // TzamList with no template argument stores untyped pointers.
  TzamList<> raw;
  raw.Add(&values[0]);
  EXPECT_EQ(raw.Get(0), static_cast<void*>(&values[0]));
}

TEST(TzamList, CopyAndMoveKeepItems) {
  IntList list;
  Fill(list, 2500);
  IntList copy(list);
  IntList moved(std::move(list));
  // Moving leaves the source empty.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Items(copy), Items(moved));
  EXPECT_EQ(moved.Count(), 2500);
  // After copy assignment the two lists hold separate items: deleting from copy leaves moved
  // unchanged.
  copy = moved;
  copy.Delete(0);
  EXPECT_EQ(moved.Get(0), 0);
  EXPECT_EQ(copy.Get(0), 1);
}

// Random operations mirrored on a std::vector, with positions chosen both
// near each other (the remembered chunk) and anywhere.
TEST(TzamList, RandomOperationsMatchVector) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    IntList list;
    std::vector<std::int32_t> model;
    int next = 0;
    int cursor = 0;
    for (int op = 0; op < 6000; ++op) {
      const int n = static_cast<int>(model.size());
      const int kind = static_cast<int>(rng() % 100);
      // Half the time the cursor jumps anywhere; otherwise it moves one step on, clamped to the
      // last position.
      if (rng() % 2 == 0 || n == 0) {
        cursor = n == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n));
      } else {
        cursor = std::min(n - 1, cursor + 1);
      }
      if (kind < 35) {  // runs of appends make several chunks
        for (int k = 0, m = static_cast<int>(rng() % 300); k < m; ++k) {
          list.Add(next);
          model.push_back(next++);
        }
      } else if (kind < 60) {
        // at can equal n, so inserts at the end are tested too.
        const int at = n == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n + 1));
        list.Insert(at, next);
        model.insert(model.begin() + at, next++);
      } else if (kind < 80) {
        if (n == 0) continue;
        for (int k = 0, m = static_cast<int>(rng() % 200) + 1; k < m && !model.empty(); ++k) {
          // Each delete in a run uses the same cursor, clamped as the list shrinks, so runs empty
          // stretches around one place.
          const int at = std::min(cursor, static_cast<int>(model.size()) - 1);
          list.Delete(at);
          model.erase(model.begin() + at);
        }
      } else if (kind < 90) {
        if (n == 0) continue;
        // Values come from the ever-growing counter next, either as given or negated, so no value
        // repeats and IndexOf must return exactly the cursor.
        list.Put(cursor, -next);
        model[static_cast<std::size_t>(cursor)] = -next++;
      } else if (kind < 99) {
        if (n == 0) continue;
        ASSERT_EQ(list.Get(cursor), model[static_cast<std::size_t>(cursor)]);
        ASSERT_EQ(list.IndexOf(model[static_cast<std::size_t>(cursor)]), cursor);
      } else {
        list.Clear();
        model.clear();
      }
      ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
      // After every operation, no chunk is empty and none holds more than 2000 items.
      for (int c = 0; c < list.Core().ChunkCount(); ++c) {
        ASSERT_GT(list.Core().ChunkItemCount(c), 0);
        ASSERT_LE(list.Core().ChunkItemCount(c), 2000);
      }
      if (op % 97 == 0) {
        ASSERT_EQ(Items(list), model);
        for (int k = 0; k < list.Count(); ++k) ASSERT_EQ(list.Get(k), model[static_cast<std::size_t>(k)]);
        // A backward pass with a stride of 37 checks lookups that start from the back of the list.
        for (int k = list.Count() - 1; k >= 0; k -= 37) ASSERT_EQ(list.Get(k), model[static_cast<std::size_t>(k)]);
      }
    }
    EXPECT_EQ(Items(list), model);
  }
}

}  // namespace
}  // namespace zam
