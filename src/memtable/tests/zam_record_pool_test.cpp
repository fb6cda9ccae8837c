#include "memtable/zam_record_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "memtable/zam_common.h"

namespace zam {
namespace {

TEST(RecordPool, RecordsAreAlignedDistinctAndReusedLastInFirstOut) {
  TzamRecordPool pool;
  pool.SetRecordSize(kRecordHeaderSize + 98);  // 130: not a multiple of the alignment
  std::vector<PzamRecord> recs;
  std::set<std::uintptr_t> seen;
  for (int i = 0; i < 5000; ++i) {  // several slabs
    PzamRecord rec = pool.Allocate();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(rec) % alignof(TzamRecord), 0u);
    ASSERT_NE(rec->PoolClass, 0);
    std::memset(rec->DataArea(), i & 0xFF, 98);  // the whole record is usable
    ASSERT_TRUE(seen.insert(reinterpret_cast<std::uintptr_t>(rec)).second);
    recs.push_back(rec);
  }
  // No record overlaps the next one's bytes.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(recs[static_cast<std::size_t>(i)]->DataArea()[97], i & 0xFF);
  EXPECT_EQ(pool.LiveCount(), 5000u);
  EXPECT_GT(pool.SlabCount(), 1u);
  PzamRecord a = recs[10];
  PzamRecord b = recs[20];
  pool.Release(a);
  pool.Release(b);
  EXPECT_EQ(pool.Allocate(), b);
  EXPECT_EQ(pool.Allocate(), a);
  for (PzamRecord rec : recs) pool.Release(rec);
  EXPECT_EQ(pool.LiveCount(), 0u);
  pool.Trim();
  EXPECT_EQ(pool.SlabCount(), 0u);
}

TEST(RecordPool, RecordsOfAnEarlierSizeGoBackToTheirOwnSlabs) {
  TzamRecordPool pool;
  pool.SetRecordSize(64);
  PzamRecord old1 = pool.Allocate();
  PzamRecord old2 = pool.Allocate();
  pool.SetRecordSize(200);
  PzamRecord wide = pool.Allocate();
  EXPECT_NE(wide->PoolClass, old1->PoolClass);
  std::memset(wide->DataArea(), 0x5A, 200 - sizeof(TzamRecord));
  pool.Release(old1);
  EXPECT_EQ(pool.SlabCount(), 2u);
  pool.Release(old2);  // the last of its size: the slab goes
  EXPECT_EQ(pool.SlabCount(), 1u);
  EXPECT_EQ(pool.LiveCount(), 1u);
  EXPECT_EQ(wide->DataArea()[200 - sizeof(TzamRecord) - 1], 0x5A);
  pool.Release(wide);
}

TEST(RecordPool, OversizedRecordsAreHeapBlocks) {
  TzamRecordPool pool;
  pool.SetRecordSize(TzamRecordPool::kMaxPooledSize + 8);
  PzamRecord rec = pool.Allocate();
  EXPECT_EQ(rec->PoolClass, 0);
  std::memset(rec->DataArea(), 1, TzamRecordPool::kMaxPooledSize + 8 - sizeof(TzamRecord));
  EXPECT_EQ(pool.SlabCount(), 0u);
  pool.Release(rec);
}

#if defined(__SANITIZE_ADDRESS__)
// Slab memory that is no live record stays poisoned: reading a released
// record, or past a record's end, is reported.
TEST(RecordPoolDeathTest, ReleasedAndOverrunBytesAreReported) {
  TzamRecordPool pool;
  pool.SetRecordSize(kRecordHeaderSize + 98);
  PzamRecord rec = pool.Allocate();
  PzamRecord keep = pool.Allocate();
  const std::uint8_t* past = keep->DataArea() + 98;
  EXPECT_DEATH({ [[maybe_unused]] volatile std::uint8_t b = *past; }, "use-after-poison");
  pool.Release(rec);
  EXPECT_DEATH({ [[maybe_unused]] volatile std::uint8_t b = rec->DataArea()[3]; }, "use-after-poison");
  pool.Release(keep);
}
#endif

class PoolOwner : public TzamStorageClient {
 public:
  TFieldDefs defs;
  const TFieldDefs& ClientFieldDefs() const override { return defs; }
  int ClientCalcAreaSize() const override { return 0; }
  void ClientSetupField(int, const TFieldDef&, std::uint8_t&) override {}
  bool ClientIsOpen() const override { return false; }
  void ClientClose() override {}
  TzamIndexes* ClientIndexes() override { return nullptr; }
  void ClientRefresh() override {}
};

// Stored rows with versions and value blocks all come back to the pool on
// a clear, which then holds no slab; a buffer is a heap block of its own
// and survives the clear.
TEST(RecordPool, ClearStorageGivesEverySlabBack) {
  PoolOwner owner;
  owner.defs.Add("I", ftInteger);
  owner.defs.Add("M", ftMemo);
  TzamCommon storage(&owner);
  storage.LayoutRecords(owner.defs.Count());
  storage.SetEnableVersioning(true);
  PzamRecord buffer = storage.AllocateBuffer();
  EXPECT_EQ(buffer->PoolClass, 0);
  for (std::int32_t i = 0; i < 3000; ++i) {
    PzamRecord rec = storage.AllocateRecord();
    storage.WriteNative(rec, 1, &i, sizeof i);
    storage.WriteNative(rec, 2, "memo", 4);
    storage.AppendStoredRecord(rec);
    if (i % 3 == 0) {
      EXPECT_FALSE(storage.DeleteStored(rec));  // keeps an older version
    }
  }
  EXPECT_EQ(storage.RecordPool().LiveCount(), 4000u);
  storage.ClearStorage();
  EXPECT_EQ(storage.RecordPool().LiveCount(), 0u);
  EXPECT_EQ(storage.RecordPool().SlabCount(), 0u);
  EXPECT_EQ(storage.BlockCount(), 0u);
  std::int32_t v = 7;
  storage.WriteNative(buffer, 1, &v, sizeof v);
  EXPECT_EQ(LoadAt<std::int32_t>(buffer->DataArea() + storage.FieldOffset(1) + 1), 7);
  storage.ReleaseRecord(buffer, true, false);
}

}  // namespace
}  // namespace zam
