/*
 * Tests of the record storage layer run against TestOwner, a minimal client that supplies field
 * definitions, a calculated-area size and an optional setup hook. Each fixture test adds
 * definitions to the owner, then calls Layout, which picks a performance mode and lays records out
 * from those definitions. The tests then check offsets, flags and error texts, or allocate
 * records, write natives and append them. The StorageFixture members share one owner and one
 * storage, and a later Layout call lays the same storage out again. SlotText has no fixture and
 * checks EncodeSlotText on its own.
 */
#include "memtable/zam_common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "dataset/tests/message_of.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// The owner side of a storage: field definitions and an OnSetupField hook.
class TestOwner : public TzamStorageClient {
 public:
  // Definitions the storage lays out; tests clear and refill them between layouts of the same
  // storage.
  TFieldDefs defs;
  // Size reported for the calculated area; left at zero, so CalcStart and BookmarkStart coincide
  // in the layout test.
  int calcSize = 0;
  // When set, ClientSetupField passes each offered field number, definition and flag byte to it,
  // so a test can record the offers or change the flags in place.
  std::function<void(int, const TFieldDef&, std::uint8_t&)> setup;

  // The storage reads its definitions through this call rather than holding its own copy.
  const TFieldDefs& ClientFieldDefs() const override { return defs; }
  int ClientCalcAreaSize() const override { return calcSize; }
  void ClientSetupField(int no, const TFieldDef& def, std::uint8_t& flags) override {
    if (setup) setup(no, def, flags);
  }
  // The owner reports itself closed and has no indexes, so the storage has no open dataset or
  // index to consult.
  bool ClientIsOpen() const override { return false; }
  void ClientClose() override {}
  TzamIndexes* ClientIndexes() override { return nullptr; }
  void ClientRefresh() override {}
};

using test_support::MessageOf;

struct StorageFixture : ::testing::Test {
  TestOwner owner;
  // Declared after owner, so owner is already constructed when the storage receives its address;
  // members are initialized in declaration order.
  TzamCommon storage{&owner};

  // Sets the mode before laying out, because the mode decides whether a field is fixed or
  // variable; calling this again lays the same storage out anew.
  void Layout(TzamPerformance p = mtpfFast) {
    storage.SetPerformance(p);
    storage.LayoutRecords(owner.defs.Count());
  }
  // Assumes field 1 is a four-byte integer; the value is written before the append, and the record
  // is returned so tests can read its Slot and UniqueId.
  PzamRecord Stored(std::int32_t value) {
    PzamRecord rec = storage.AllocateRecord();
    storage.WriteNative(rec, 1, &value, sizeof value);
    storage.AppendStoredRecord(rec);
    return rec;
  }
};

TEST_F(StorageFixture, StringOfTwentyIsFixedInFastAndVariableInBalanced) {
  owner.defs.Add("NAME", ftString, 20);
  Layout(mtpfFast);
  // In fast mode the 20-character text gets a fixed slot of 22 bytes (one null flag, 20
  // characters, a terminating zero). With no calculated area, the 8 bookmark bytes follow at 22,
  // and the variable part starts at 30.
  EXPECT_EQ(storage.FieldOffset(1), 0);
  EXPECT_FALSE(storage.IsVarField(1));
  EXPECT_EQ(storage.CalcStart(), 22);
  EXPECT_EQ(storage.BookmarkStart(), 22);
  EXPECT_EQ(storage.VarStart(), 30);
  EXPECT_EQ(storage.DataAreaSize(), 1 + 21 + 8);
  EXPECT_EQ(storage.AllocSize(), kRecordHeaderSize + 30);

  // In balanced mode the same text is variable, so the fixed part holds only the 8 bookmark bytes
  // and the field's entry starts at 8; the 5 further bytes are its share of the data area.
  Layout(mtpfBalanced);
  EXPECT_TRUE(storage.IsVarField(1));
  EXPECT_FALSE(storage.FieldFlags(1) & ffCompressed);
  EXPECT_EQ(storage.VarStart(), 8);
  EXPECT_EQ(storage.FieldOffset(1), 8);
  EXPECT_EQ(storage.VarCount(), 1);
  EXPECT_EQ(storage.DataAreaSize(), 8 + 5);

  Layout(mtpfSmall);
  EXPECT_TRUE(storage.FieldFlags(1) & ffCompressed);
}

TEST_F(StorageFixture, SlotSizesFollowTheTypes) {
  struct Case {
    TFieldType type;
    int size;
    // Each slot value is the second field's offset, which equals the first field's total slot
    // because the first field starts at 0.
    int slot;  // null flag + data bytes
  } cases[] = {
      {ftString, 10, 12}, {ftFixedChar, 3, 5},  {ftSmallint, 0, 3},    {ftWord, 0, 3},    {ftBoolean, 0, 3},
      {ftInteger, 0, 5},  {ftDate, 0, 5},       {ftTime, 0, 5},        {ftAutoInc, 0, 5}, {ftFloat, 0, 9},
      {ftCurrency, 0, 9}, {ftDateTime, 0, 9},   {ftLargeint, 0, 9},    {ftBCD, 4, 35},    {ftFMTBcd, 8, 35},
      {ftBytes, 16, 17},  {ftVarBytes, 16, 19}, {ftWideString, 5, 15}, {ftGuid, 38, 40},  {ftTimeStamp, 0, 17},
  };
  for (const Case& c : cases) {
    owner.defs.Clear();
    owner.defs.Add("F", c.type, c.size);
    owner.defs.Add("G", ftInteger);
    Layout(mtpfFast);
    EXPECT_EQ(storage.FieldOffset(2), c.slot) << FieldTypeText[c.type];
  }
  // Blob types take no room in the fixed part, in any mode.
  owner.defs.Clear();
  owner.defs.Add("B", ftMemo);
  owner.defs.Add("I", ftInteger);
  Layout(mtpfFast);
  EXPECT_TRUE(storage.IsVarField(1));
  EXPECT_EQ(storage.FieldOffset(2), 0);
  EXPECT_EQ(storage.FieldOffset(1), 5 + 8);
}

TEST_F(StorageFixture, RefusedTypesAndEmptyDefinitions) {
  EXPECT_EQ(MessageOf<EMemTableError>([&] { Layout(); }), "There must be at least one field");
  owner.defs.Add("A", ftInteger);
  owner.defs.AddFieldDef();
  owner.defs[1].SetName("CUR");
  owner.defs[1].SetDataType(ftCursor);
  EXPECT_EQ(MessageOf<EMemTableError>([&] { Layout(); }), "Fielddef CUR (CUR) Datatype 22 not supported.");
  owner.defs[1].SetDataType(ftVariant);
  EXPECT_EQ(MessageOf<EMemTableError>([&] { Layout(); }), "Fielddef CUR (CUR) Datatype 32 not supported.");
  // A failed layout leaves the storage not laid out, so no record can be allocated against
  // half-computed offsets.
  EXPECT_FALSE(storage.LaidOut());
}

TEST_F(StorageFixture, MoreThan256FieldNumbersAreRefused) {
  // Exactly 256 fields are accepted; the 257th is refused.
  for (int i = 0; i < 256; ++i) owner.defs.Add("F" + std::to_string(i), ftSmallint);
  Layout();
  EXPECT_EQ(storage.LayoutFieldCount(), 256);
  owner.defs.Add("ONE_TOO_MANY", ftSmallint);
  EXPECT_EQ(MessageOf<EMemTableError>([&] { Layout(); }), "Too many fielddefs. Please raise ZAM_MAX_FIELDS value.");
  // Child definitions count too: an array of 300 integers.
  owner.defs.Clear();
  TFieldDef& array = owner.defs.Add("ARR", ftArray, 300);
  array.ChildDefs().Add("E", ftInteger);
  EXPECT_THROW(Layout(), EMemTableError);
}

TEST_F(StorageFixture, ClearingModifiedFlagsKeepsTheOtherFlagsOfEveryField) {
  // Counts below, at and past the eight flags cleared at a time; every
  // third field a variable-length text, so that other flag bits are set.
  for (const int count : {1, 7, 8, 9, 16, 17, 255, 256}) {
    SCOPED_TRACE(count);
    owner.defs.Clear();
    for (int i = 0; i < count; ++i) {
      owner.defs.Add("F" + std::to_string(i), i % 3 == 0 ? ftString : ftSmallint, i % 3 == 0 ? 30 : 0);
    }
    Layout(mtpfBalanced);
    std::string before;
    // The flags are recorded before any modified bit is set, so equality afterwards shows that
    // clearing took away only what SetFieldModified added.
    for (int no = 1; no <= count; ++no) before.push_back(static_cast<char>(storage.FieldFlags(no)));
    for (int no = 1; no <= count; ++no) storage.SetFieldModified(no, true);
    EXPECT_TRUE(storage.AnyFieldModified());
    storage.ClearModifiedFlags();
    EXPECT_FALSE(storage.AnyFieldModified());
    std::string after;
    for (int no = 1; no <= count; ++no) after.push_back(static_cast<char>(storage.FieldFlags(no)));
    EXPECT_EQ(after, before);
    // Only the highest field number is set here, so AnyFieldModified must look at the last field
    // as well; with counts such as 9 or 17 that field sits alone past a full step of eight.
    storage.SetFieldModified(count, true);
    EXPECT_TRUE(storage.AnyFieldModified());
    storage.ClearModifiedFlags();
    EXPECT_FALSE(storage.AnyFieldModified());
  }
}

// A text slot's bytes against the rule they follow: at most maxChars bytes
// and one less than the slot, cut at the first zero byte, the rest zero;
// nothing written past the slot. Zero bytes at every place of texts that
// end inside and past the word steps.
TEST(SlotText, EncodedAsCutAtTheFirstZeroAndZeroFilled) {
  // Letters, and bytes next to the zero-byte test's edges (0x01, 0x80, 0xFF).
  const auto letter = [](std::size_t i) { return static_cast<char>('A' + i % 26); };
  const auto edge = [](std::size_t i) { return "\x01\x80\xFF\x7F\xA4"[i % 5]; };
  // dataBytes starts at 1, where the slot only has room for its terminating zero and every
  // expected slot is all zeros.
  for (std::size_t dataBytes : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 24u, 25u, 41u}) {
    for (std::size_t maxChars : {0u, 3u, 4u, 7u, 8u, 9u, 16u, 40u}) {
      for (std::size_t size = 0; size <= 45; ++size) {
        for (std::size_t zeroAt = 0; zeroAt <= size; ++zeroAt) {
          for (const auto& fill : {std::function<char(std::size_t)>(letter), std::function<char(std::size_t)>(edge)}) {
            std::string text(size, 'a');
            for (std::size_t i = 0; i < size; ++i) text[i] = fill(i);
            if (zeroAt < size) text[zeroAt] = '\0';
            // Expected bytes traced: with dataBytes 4, maxChars 8 and text "ABCDE" with a zero at
            // index 1, the cut is min(5, 8, 3) = 3 bytes "A\0C". The zero shortens that to "A",
            // and padding gives "A\0\0\0".
            std::string expected(text.substr(0, std::min({size, maxChars, dataBytes - 1})));
            expected.resize(std::min(expected.size(), expected.find('\0')));
            expected.resize(dataBytes, '\0');
            // Eight guard bytes beyond the slot must come back unchanged, proving the encoder
            // never writes past dataBytes.
            std::string slot(dataBytes + 8, '\x5A');
            EncodeSlotText(reinterpret_cast<std::uint8_t*>(slot.data()), text.data(), size, maxChars, dataBytes);
            ASSERT_EQ(slot, expected + std::string(8, '\x5A'))
                << "slot " << dataBytes << ", max " << maxChars << ", size " << size << ", zero at " << zeroAt;
          }
        }
      }
    }
  }
}

TEST_F(StorageFixture, HugeFixedSlotIsRefused) {
  // A fixed slot of about two billion bytes is refused at layout time with the size message, not
  // at allocation.
  owner.defs.Add("S", ftString, 2000000000);
  EXPECT_EQ(MessageOf<EMemTableError>([&] { Layout(); }), "Record size too large.");
}

TEST_F(StorageFixture, SetupFieldMayMakeAFieldFixedAgain) {
  owner.defs.Add("A", ftString, 40);
  owner.defs.Add("B", ftString, 40);
  owner.defs.Add("M", ftMemo);
  std::set<int> offered;
  // The hook clears ffVarLength on A only, so A returns to a fixed slot while B stays variable.
  owner.setup = [&](int no, const TFieldDef& def, std::uint8_t& flags) {
    offered.insert(no);
    if (def.Name() == "A") flags = static_cast<std::uint8_t>(flags & ~ffVarLength);
  };
  Layout(mtpfBalanced);
  EXPECT_EQ(offered, (std::set<int>{1, 2}));  // blobs are not offered
  EXPECT_FALSE(storage.IsVarField(1));
  EXPECT_TRUE(storage.IsVarField(2));
  // Two variable fields remain: B and the memo. Blobs are variable without being offered to the
  // hook.
  EXPECT_EQ(storage.VarCount(), 2);
}

TEST_F(StorageFixture, FreedSlotsAreReusedLastInFirstOut) {
  owner.defs.Add("I", ftInteger);
  Layout();
  PzamRecord r0 = Stored(0);
  PzamRecord r1 = Stored(1);
  PzamRecord r2 = Stored(2);
  EXPECT_EQ(r2->Slot, 2);
  ASSERT_TRUE(storage.RemoveStoredRecord(r1));
  // Removing and releasing r1 puts slot 1 on the free list.
  storage.ReleaseRecord(r1, true, true);
  PzamRecord r3 = Stored(3);
  EXPECT_EQ(r3->Slot, 1);
  // Unique ids are not reused with slots: after ids 0, 1 and 2 the next one is 3, even in a reused
  // slot.
  EXPECT_EQ(r3->UniqueId, 3u);
  EXPECT_EQ(storage.RecordCount(), 3);

  ASSERT_TRUE(storage.RemoveStoredRecord(r0));
  ASSERT_TRUE(storage.RemoveStoredRecord(r2));
  // Slots 0 and then 2 are freed, so the last freed (2) is taken first, then 0, and only after
  // both does a new slot 3 open.
  storage.ReleaseRecord(r0, true, true);
  storage.ReleaseRecord(r2, true, true);
  EXPECT_EQ(storage.RecordCount(), 3);  // emptied slots still count
  EXPECT_EQ(storage.StoredRecord(0), nullptr);
  EXPECT_EQ(Stored(4)->Slot, 2);
  EXPECT_EQ(Stored(5)->Slot, 0);
  EXPECT_EQ(Stored(6)->Slot, 3);
  EXPECT_EQ(storage.FindByUniqueId(5)->Slot, 0);
  // Id 1 belonged to the released r1, so the lookup finds nothing.
  EXPECT_EQ(storage.FindByUniqueId(1), nullptr);
}

TEST_F(StorageFixture, ClearStorageRestartsCountersWithANewStamp) {
  owner.defs.Add("I", ftInteger);
  Layout();
  Stored(1);
  Stored(2);
  storage.SetDeletedRows(4);
  const std::uint32_t stamp = storage.StorageStamp();
  // The stamp stays within 2^30; clearing must give a different one.
  EXPECT_LE(stamp, 1u << 30);
  storage.ClearStorage();
  EXPECT_NE(storage.StorageStamp(), stamp);
  EXPECT_EQ(storage.RecordCount(), 0);
  // The deleted-rows counter survives ClearStorage, while slot numbering and unique ids both
  // restart at 0.
  EXPECT_EQ(storage.DeletedRows(), 4);
  PzamRecord rec = Stored(3);
  EXPECT_EQ(rec->Slot, 0);
  EXPECT_EQ(rec->UniqueId, 0u);
}

TEST_F(StorageFixture, UniqueCounterLimitFailsButKeepsTheRecord) {
  owner.defs.Add("I", ftInteger);
  Layout();
  // The counter is set close enough to its limit that the next append fails.
  storage.SetNextUniqueId(2147483599);
  PzamRecord rec = storage.AllocateRecord();
  try {
    storage.AppendStoredRecord(rec);
    FAIL() << "expected EMemTableFatalError";
  } catch (const EMemTableFatalError& e) {
    EXPECT_STREQ(e.what(), "Bookmark counter is out of range. Please close and reopen table.");
  }
  // The failed append still leaves the record in slot 0, so the caller keeps a reference it can
  // release.
  EXPECT_EQ(storage.StoredRecord(0), rec);
}

TEST_F(StorageFixture, ValuesRoundTripFixedAndVariable) {
  owner.defs.Add("S", ftString, 20);
  owner.defs.Add("W", ftWideString, 3);
  owner.defs.Add("V", ftVarBytes, 4);
  owner.defs.Add("B", ftBlob);
  owner.defs.Add("I", ftInteger);
  // The same writes run in all three modes, relaying out each time, so fixed, variable and
  // compressed slots all show the same cuts.
  for (TzamPerformance p : {mtpfFast, mtpfBalanced, mtpfSmall}) {
    Layout(p);
    PzamRecord rec = storage.AllocateRecord();
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";   // cut to 20
    const std::u16string wide = u"\u4e2d\u6587xy";           // cut to 3 units
    const std::string bytes("\x01\x00\x02\x03\x04\x05", 6);  // cut to 4
    const std::string blob(100000, 'z');
    storage.WriteNative(rec, 1, text.data(), text.size());
    storage.WriteNative(rec, 2, wide.data(), wide.size() * 2);
    storage.WriteNative(rec, 3, bytes.data(), bytes.size());
    storage.WriteNative(rec, 4, blob.data(), blob.size());
    std::string native;
    ASSERT_TRUE(storage.ReadNative(rec, 1, native));
    EXPECT_EQ(native, text.substr(0, 20));
    ASSERT_TRUE(storage.ReadNative(rec, 2, native));
    EXPECT_EQ(native, std::string(reinterpret_cast<const char*>(wide.data()), 6));
    ASSERT_TRUE(storage.ReadNative(rec, 3, native));
    EXPECT_EQ(native, bytes.substr(0, 4));
    ASSERT_TRUE(storage.ReadNative(rec, 4, native));
    EXPECT_EQ(native, blob);
    // Field 5 was never written in this record and reads as null.
    EXPECT_FALSE(storage.ReadNative(rec, 5, native));
    storage.WriteNull(rec, 1);
    EXPECT_FALSE(storage.ReadNative(rec, 1, native));
    storage.ReleaseRecord(rec, true, false);
  }
  // Every record is released at the end of each loop, so no block taken for the variable values or
  // the 100000-byte blob is left.
  EXPECT_EQ(storage.BlockCount(), 0u);
}

TEST_F(StorageFixture, CompressedStringsAreTrimmed) {
  owner.defs.Add("S", ftString, 100);
  Layout(mtpfSmall);
  PzamRecord rec = storage.AllocateRecord();
  storage.WriteNative(rec, 1, "abc", 3);
  TzamValueView view;
  ASSERT_TRUE(storage.GetFieldView(rec, 1, view));
  // In small mode a 100-character field holding "abc" stores only the 3 characters and the
  // terminating zero, not the full 101 bytes.
  EXPECT_EQ(view.Size, 4u);  // the characters and the terminating zero
  storage.ReleaseRecord(rec, true, false);
}

TEST_F(StorageFixture, BufferReadsFallThroughToItsStoredRecord) {
  owner.defs.Add("S", ftString, 30);
  Layout(mtpfBalanced);
  PzamRecord stored = storage.AllocateRecord();
  storage.WriteNative(stored, 1, "shared value", 12);
  storage.AppendStoredRecord(stored);
  PzamRecord buffer = storage.AllocateRecord();
  // The copied buffer has the flags but no blocks, so its read of S goes to the stored record
  // through the buffer's Slot.
  storage.CopyRecord(stored, buffer, false);  // a fetch: flags, no blocks
  std::string native;
  ASSERT_TRUE(storage.ReadNative(buffer, 1, native));
  EXPECT_EQ(native, "shared value");
  // With Slot -1 the buffer no longer points at a stored record, so the same read fails with
  // EMemTableInvalidRecord instead of reading another row.
  buffer->Slot = -1;
  try {
    storage.ReadNative(buffer, 1, native);
    FAIL() << "expected EMemTableInvalidRecord";
  } catch (const EMemTableInvalidRecord& e) {
    EXPECT_STREQ(e.what(), "Invalid record ");
  }
  storage.ReleaseRecord(buffer, true, false);
}

TEST_F(StorageFixture, VersionsFollowTheMode) {
  owner.defs.Add("I", ftInteger);
  Layout();
  // With versioning on, a newly stored row is marked rsInserted rather than rsUnchanged.
  storage.SetEnableVersioning(true);
  PzamRecord stored = Stored(1);
  EXPECT_EQ(stored->RowStatus, rsInserted);
  PzamRecord buffer = storage.NewRecordFrom(stored, false);
  std::int32_t v = 2;
  storage.WriteNative(buffer, 1, &v, 4);

  // With the last argument false PostEdit returns false and no older version is made.
  EXPECT_FALSE(storage.PostEdit(buffer, stored, false));  // nothing written
  EXPECT_EQ(stored->OlderVersion, nullptr);
  EXPECT_TRUE(storage.PostEdit(buffer, stored, true));
  EXPECT_EQ(stored->RowStatus, rsModified);
  ASSERT_NE(stored->OlderVersion, nullptr);
  EXPECT_EQ(stored->OlderVersion->RowStatus, rsInserted);
  EXPECT_TRUE(stored->OlderVersion->IsStored());
  // One version since the check point: a second edit keeps the first copy.
  PzamRecord first = stored->OlderVersion;
  storage.PostEdit(buffer, stored, true);
  EXPECT_EQ(stored->OlderVersion, first);
  // All versions: every edit adds one.
  storage.SetVersioningMode(mtvmAllSinceCheckPoint);
  storage.PostEdit(buffer, stored, true);
  EXPECT_NE(stored->OlderVersion, first);
  EXPECT_EQ(stored->OlderVersion->OlderVersion, first);
  EXPECT_EQ(TzamCommon::OldestVersion(stored), first);

  // A versioned delete returns false: the row stays in its slot marked rsDeleted and is counted in
  // DeletedRows.
  EXPECT_FALSE(storage.DeleteStored(stored));
  EXPECT_EQ(stored->RowStatus, rsDeleted);
  EXPECT_EQ(storage.DeletedRows(), 1);
  EXPECT_EQ(storage.StoredRecord(0), stored);
  storage.ReleaseRecord(buffer, true, false);

  // Without versioning a stored row starts as rsUnchanged, and the delete returns true, so its
  // slot can be released and reads back empty.
  storage.SetEnableVersioning(false);
  PzamRecord plain = Stored(5);
  EXPECT_EQ(plain->RowStatus, rsUnchanged);
  EXPECT_TRUE(storage.DeleteStored(plain));
  storage.ReleaseRecord(plain, true, true);
  EXPECT_EQ(storage.StoredRecord(1), nullptr);
  EXPECT_TRUE(storage.DataChanged());
}

TEST_F(StorageFixture, MovingValuesHandsBlocksToTheStoredRecord) {
  owner.defs.Add("S", ftString, 30);
  owner.defs.Add("T", ftString, 30);
  Layout(mtpfBalanced);
  PzamRecord stored = storage.AllocateRecord();
  storage.WriteNative(stored, 1, "old one", 7);
  storage.WriteNative(stored, 2, "kept", 4);
  storage.AppendStoredRecord(stored);
  PzamRecord buffer = storage.AllocateRecord();
  storage.CopyRecord(stored, buffer, false);
  storage.WriteNative(buffer, 1, "new one", 7);
  const std::size_t blocks = storage.BlockCount();
  // Moving the buffer's values replaces S's old block in the stored record, so one block fewer
  // remains, while T keeps its value.
  storage.MoveValues(buffer, stored);
  EXPECT_EQ(storage.BlockCount(), blocks - 1);  // the old block was freed
  std::string native;
  storage.ReadNative(stored, 1, native);
  EXPECT_EQ(native, "new one");
  storage.ReadNative(stored, 2, native);
  EXPECT_EQ(native, "kept");
  storage.ReleaseRecord(buffer, true, false);
}

TEST_F(StorageFixture, CountersLocaleAndSharing) {
  EXPECT_EQ(storage.LocaleID(), 1024);
  EXPECT_EQ(storage.LanguageID(), 0);
  EXPECT_EQ(storage.SubLanguageID(), 1);
  EXPECT_EQ(storage.SortID(), 0);
  // 0x30404 has 0x404 in its low 16 bits: 4 in the low ten bits is the language, 1 above them the
  // sublanguage, and 3 above bit 16 the sort id. Sort 0 then gives 0x404, which is 1028.
  storage.SetLocaleID(0x30404);
  EXPECT_EQ(storage.LanguageID(), 4);
  EXPECT_EQ(storage.SubLanguageID(), 1);
  EXPECT_EQ(storage.SortID(), 3);
  storage.SetSortID(0);
  EXPECT_EQ(storage.LocaleID(), 1028);
  // The sublanguage 64 shifted by ten is 65536, which the 16-bit cut drops to 0, leaving only
  // language 4.
  storage.SetSubLanguageID(64);  // composition cuts to 16 bits
  EXPECT_EQ(storage.LocaleID(), 4);

  EXPECT_EQ(storage.AutoIncLast(), 0);
  storage.SetAutoIncMinValue(100);
  EXPECT_EQ(storage.AutoIncLast(), 99);
  // Lowering the minimum does not move AutoIncLast back down from 99.
  storage.SetAutoIncMinValue(5);
  EXPECT_EQ(storage.AutoIncLast(), 99);

  EXPECT_EQ(storage.AttachMaxCount(), 1);
  EXPECT_THROW(storage.SetAttachMaxCount(0), ERangeError);
  EXPECT_EQ(MessageOf<ERangeError>([&] { storage.SetAttachMaxCount(-1); }), "Invalid argument.");
  // Registration hands out the lowest free index and raises AttachMaxCount as needed, and an
  // unregistered owner gets index 0 again.
  EXPECT_EQ(storage.RegisterClient(&owner), 0);
  TestOwner other;
  EXPECT_EQ(storage.RegisterClient(&other), 1);
  EXPECT_EQ(storage.AttachMaxCount(), 2);
  storage.UnregisterClient(&owner);
  EXPECT_EQ(storage.RegisterClient(&owner), 0);
}

}  // namespace
}  // namespace zam
