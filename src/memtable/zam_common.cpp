/*
 * Shared storage behind one or more memory tables. LayoutRecords turns the owner's field
 * definitions into one record layout: fixed fields, then the calculated area, then one bookmark
 * entry per sharing client, then a 5-byte slot for each variable-length field. Stored records sit
 * in FRecordList by slot; freed slots are reused, while unique ids keep counting. ClearStorage
 * releases every record and draws a new random stamp. The setters and the client table take
 * TzamStorageLock. LayoutRecords must run before records are allocated, since it sets FAllocSize.
 */
#include "memtable/zam_common.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "memtable/zam_indexes.h"
#include "memtable/zam_move.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

// Largest data area a layout accepts: a record is one allocation, and a
// definition read from a damaged file must not make every row huge.
constexpr std::int64_t kMaxDataArea = 16 * 1024 * 1024;

std::uint32_t RandomStamp() {
  // The engine is seeded from std::random_device once, on the first call. Stamps lie in 0..2^30
  // inclusive.
  static std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> dist(0, 1u << 30);
  return dist(engine);
}

}  // namespace

TzamCommon::TzamCommon(TzamStorageClient* owner) : FOwner(owner), FSharingTables(1, nullptr) {
  FStorageStamp = RandomStamp();
}

TzamCommon::~TzamCommon() {
  // Each stored record goes back to the pool or heap before the list is cleared. The value blocks
  // in FBlocks are freed last.
  FRecordList.ForEach([this](PzamRecord rec) { ReleaseRecord(rec, true, true); });
  FRecordList.Clear();
  for (std::uint8_t* block : FBlocks) std::free(block);
}

// --- layout ---

void TzamCommon::LayoutRecords(int fieldCount) {
  TzamStorageLock lock(*this);
  const TFieldDefs& defs = FOwner->ClientFieldDefs();
  if (defs.Count() == 0) throw EMemTableError("There must be at least one field");
  FAllocSize = 0;
  // The bookmark area holds one entry per possible sharing client, so changing FAttachMaxCount
  // changes the layout.
  FBookmarkSize = FAttachMaxCount * kBookmarkEntrySize;
  FLayoutFixed = 0;
  FFieldCount = fieldCount;
  FVarFields.clear();
  std::fill(std::begin(FFieldOffsets), std::end(FFieldOffsets), -1);
  std::fill(std::begin(FFieldFlags), std::end(FFieldFlags), std::uint8_t{0});
  std::fill(std::begin(FFieldPlain), std::end(FFieldPlain), false);
  std::fill(std::begin(FFieldFixedText), std::end(FFieldFixedText), false);
  int fieldNo = 1;
  // LayoutDefs advances fieldNo past every field it lays out, repeated child fields included, so
  // fieldNo ends one past the last number.
  LayoutDefs(defs, fieldNo);
  FLayoutCount = fieldNo - 1;
  FFixedSize = static_cast<int>(FLayoutFixed);
  FCalcSize = std::max(0, FOwner->ClientCalcAreaSize());
  FCalcStart = FFixedSize;
  // Worked example: 10 fixed bytes, a calc size of 4 and 8 bookmark bytes put the calc area at 10,
  // the bookmarks at 14 and the variable slots at 22. Two variable fields then get offsets 22 and
  // 27, and the data area is 32.
  FBookmarkStart = FCalcStart + FCalcSize;
  FVarStart = FBookmarkStart + FBookmarkSize;
  FVarCount = 0;
  for (int no = 1; no <= FLayoutCount; ++no) {
    if (!(FFieldFlags[no - 1] & ffVarLength)) continue;
    // In mtpfSmall mode every variable-length field is also marked compressed.
    if (FPerformance == mtpfSmall) FFieldFlags[no - 1] |= ffCompressed;
    FFieldOffsets[no - 1] = FVarStart + 5 * FVarCount;
    ++FVarCount;
    FVarFields.push_back(no);
  }
  // The sum is taken in 64 bits so that the limit check runs before narrowing to int.
  const std::int64_t dataArea = static_cast<std::int64_t>(FVarStart) + 5 * static_cast<std::int64_t>(FVarCount);
  if (dataArea > kMaxDataArea) throw EMemTableError("Record size too large.");
  FFixedSize = FVarStart;
  FDataAreaSize = static_cast<int>(dataArea);
  FAllocSize = kRecordHeaderSize + FDataAreaSize;
  FDataChanged = false;
  for (auto& f : FFieldFlags) f = static_cast<std::uint8_t>(f & ~ffModified);
}

void TzamCommon::LayoutDefs(const TFieldDefs& defs, int& fieldNo) {
  for (int i = 0; i < defs.Count(); ++i) LayoutOne(defs[i], fieldNo);
}

void TzamCommon::LayoutOne(const TFieldDef& def, int& fieldNo) {
  // The check comes before a number is taken, so exactly ZAM_MAX_FIELDS fields fit.
  if (fieldNo > ZAM_MAX_FIELDS) throw EMemTableError("Too many fielddefs. Please raise ZAM_MAX_FIELDS value.");
  const TFieldType type = def.DataType();
  if (!MemTableAcceptsType(type)) {
    throw EMemTableError("Fielddef " + def.Name() + " (" + def.DisplayName() + ")" + " Datatype " +
                         std::to_string(static_cast<int>(type)) + " not supported.");
  }
  const std::int64_t dataBytes = ::zam::FieldDataSize(type, def.Size());
  if (dataBytes < 0 || dataBytes > kMaxDataArea) throw EMemTableError("Record size too large.");
  const int no = fieldNo++;
  FFieldTypes[no - 1] = type;
  FFieldSizes[no - 1] = def.Size();
  FFieldDataSizes[no - 1] = static_cast<std::uint32_t>(dataBytes);
  const bool blob = IsBlobType(type);
  std::uint8_t flags = 0;
  // Blobs are always variable-length. String-like fields wider than 12 are variable-length unless
  // the mode is mtpfFast.
  if (blob || (IsStringLike(type) && def.Size() > 12 && FPerformance != mtpfFast)) flags |= ffVarLength;
  // The client may rewrite the flags of a non-blob variable field. For a blob, the variable bit is
  // forced back afterwards, and the mask keeps only the variable and compressed bits.
  if ((flags & ffVarLength) && !blob) FOwner->ClientSetupField(no, def, flags);
  if (blob) flags |= ffVarLength;
  flags = static_cast<std::uint8_t>(flags & (ffVarLength | ffCompressed));
  FFieldFlags[no - 1] = flags;
  if (!(flags & ffVarLength)) {
    FFieldPlain[no - 1] = !IsStringLike(type) && !IsTextType(type);
    FFieldFixedText[no - 1] = IsTextType(type);
    FFieldOffsets[no - 1] = static_cast<std::int32_t>(FLayoutFixed);
    // Each fixed field takes one byte plus its data. The running total is checked after every
    // field.
    FLayoutFixed += 1 + dataBytes;
    if (FLayoutFixed > kMaxDataArea) throw EMemTableError("Record size too large.");
  }
  if (def.HasChildDefs()) {
    const TFieldDefs& children = const_cast<TFieldDef&>(def).ChildDefs();
    if (children.Count() > 0) {
      // Array children are laid out def.Size() times and ADT children once; children of other
      // types get no numbers.
      const int repeat = type == ftArray ? def.Size() : (type == ftADT ? 1 : 0);
      for (int r = 0; r < repeat; ++r) LayoutDefs(children, fieldNo);
    }
  }
}

void TzamCommon::ClearModifiedFlagsAll() {
  // Eight flag bytes at a time, then the rest one by one.
  constexpr std::uint64_t kKeep = ~(std::uint64_t{0x0101010101010101} * ffModified);
  const std::size_t count = FLayoutCount > 0 ? static_cast<std::size_t>(FLayoutCount) : 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, FFieldFlags + i, 8);
    word &= kKeep;
    std::memcpy(FFieldFlags + i, &word, 8);
  }
  for (; i < count; ++i) FFieldFlags[i] = static_cast<std::uint8_t>(FFieldFlags[i] & ~ffModified);
  FModifiedSet = false;
}

bool TzamCommon::AnyFieldModified() const {
  for (int no = 1; no <= FLayoutCount; ++no) {
    if (FFieldFlags[no - 1] & ffModified) return true;
  }
  return false;
}

// --- stored records ---

void TzamCommon::AppendStoredRecord(PzamRecord rec) {
  TzamStorageLock lock(*this);
  // The most recently freed slot is reused first. The record still gets a fresh unique id, so a
  // reused slot never repeats an id.
  if (!FFreeSlots.Empty()) {
    const std::int32_t slot = FFreeSlots.Last();
    FFreeSlots.Delete(FFreeSlots.Count() - 1);
    rec->Slot = slot;
    rec->UniqueId = FNextUniqueId++;
    rec->RecFlags |= rfStored;
    FRecordList.Put(slot, rec);
  } else {
    rec->Slot = FNextSlot;
    rec->UniqueId = FNextUniqueId;
    rec->RecFlags |= rfStored;
    FRecordList.Add(rec);
    ++FNextSlot;
    ++FNextUniqueId;
  }
  if (FEnableVersioning) rec->RowStatus = rsInserted;
  // The limit is checked after the record is already listed, so the record stays stored when the
  // error is thrown.
  if (FNextUniqueId >= 2147483600u) {
    throw EMemTableFatalError("Bookmark counter is out of range. Please close and reopen table.");
  }
}

void TzamCommon::AppendLoadedRecord(PzamRecord rec) {
  TzamStorageLock lock(*this);
  // Loaded records always go to new slots, ignoring free ones. Their flags are replaced, not
  // merged, and rows marked deleted are counted.
  rec->Slot = FNextSlot++;
  rec->UniqueId = FNextUniqueId++;
  rec->RecFlags = rfStored;
  FRecordList.Add(rec);
  if (rec->RowStatus == rsDeleted) ++FDeletedRows;
}

bool TzamCommon::RemoveStoredRecord(PzamRecord rec) {
  TzamStorageLock lock(*this);
  const std::int32_t slot = rec->Slot;
  // The record counts as stored only if its own slot still points back to it. Otherwise false is
  // returned and nothing changes.
  if (slot < 0 || slot >= FRecordList.Count() || FRecordList.Get(slot) != rec) return false;
  FFreeSlots.Add(slot);
  FRecordList.Put(slot, nullptr);
  return true;
}

void TzamCommon::ClearStorage() {
  TzamStorageLock lock(*this);
  FRecordList.ForEach([this](PzamRecord rec) { ReleaseRecord(rec, true, true); });
  FFreeSlots.Clear();
  FNextSlot = 0;
  FNextUniqueId = 0;
  FRecordList.Clear();
  // Trim runs after every record has been released, so emptied slabs can be given back.
  FRecordPool.Trim();
  NewStamp();
}

void TzamCommon::NewStamp() {
  const std::uint32_t old = FStorageStamp;
  // The loop guarantees the new stamp differs from the previous one.
  do {
    FStorageStamp = RandomStamp();
  } while (FStorageStamp == old);
}

PzamRecord TzamCommon::StoredRecord(int slot) const {
  if (slot < 0 || slot >= FRecordList.Count()) return nullptr;
  return FRecordList.Get(slot);
}

PzamRecord TzamCommon::FindByUniqueId(std::uint32_t uniqueId) const {
  // The unique id is first tried as a slot index, which matches as long as no freed slot has been
  // reused. Otherwise a linear scan runs, and nullptr is returned when nothing matches.
  if (uniqueId < static_cast<std::uint32_t>(FRecordList.Count())) {
    const PzamRecord rec = FRecordList.Get(static_cast<int>(uniqueId));
    if (rec && rec->UniqueId == uniqueId) return rec;
  }
  for (PzamRecord rec : FRecordList) {
    if (rec && rec->UniqueId == uniqueId) return rec;
  }
  return nullptr;
}

void TzamCommon::SetNextSlot(std::int32_t v) {
  TzamStorageLock lock(*this);
  FNextSlot = v;
}

void TzamCommon::SetNextUniqueId(std::uint32_t v) {
  TzamStorageLock lock(*this);
  FNextUniqueId = v;
}

void TzamCommon::SetDeletedRows(std::int32_t v) {
  TzamStorageLock lock(*this);
  FDeletedRows = v;
}

void TzamCommon::SetAutoIncMinValue(std::int32_t v) {
  TzamStorageLock lock(*this);
  FAutoIncMinValue = v;
  // Example: with a last value of 5, a minimum of 10 moves the last value to 9, while a minimum of
  // 6 leaves it at 5.
  if (v > FAutoIncLast) FAutoIncLast = v - 1;
}

// --- locale ---

void TzamCommon::SetLocaleID(int id) {
  TzamStorageLock lock(*this);
  FLocaleID = id;
  // Bits 0–7 give the language, bits 10–15 the sublanguage and bits 16–19 the sort. For example,
  // 0x0404 gives language 4 and sublanguage 1.
  FLanguageID = id & 0xFF;
  FSubLanguageID = (id >> 10) & 0x3F;
  FSortID = (id >> 16) & 0x0F;
}

namespace {
int ComposeLocale(int language, int subLanguage, int sort) {
  // This is the reverse of SetLocaleID: 4 + 1 * 1024 with sort 0 gives 0x0404.
  return ((language + subLanguage * 1024) & 0xFFFF) + sort * 65536;
}
}  // namespace

void TzamCommon::SetLanguageID(int v) {
  TzamStorageLock lock(*this);
  FLanguageID = v;
  FLocaleID = ComposeLocale(FLanguageID, FSubLanguageID, FSortID);
}

void TzamCommon::SetSubLanguageID(int v) {
  TzamStorageLock lock(*this);
  FSubLanguageID = v;
  FLocaleID = ComposeLocale(FLanguageID, FSubLanguageID, FSortID);
}

void TzamCommon::SetSortID(int v) {
  TzamStorageLock lock(*this);
  FSortID = v;
  FLocaleID = ComposeLocale(FLanguageID, FSubLanguageID, FSortID);
}

// --- sharing tables ---

bool TzamCommon::AnyClientOpen() const {
  bool any = false;
  ForEachOpenClient(nullptr, [&any](TzamStorageClient&) { any = true; });
  return any;
}

void TzamCommon::SetAttachMaxCount(int count) {
  TzamStorageLock lock(*this);
  // An unchanged count returns before any check, even while clients are open.
  if (count == FAttachMaxCount) return;
  if (count <= 0) throw ERangeError("Invalid argument.");
  if (AnyClientOpen()) throw EMemTableError("Table must be closed for this operation.");
  FSharingTables.resize(static_cast<std::size_t>(count), nullptr);
  FAttachMaxCount = count;
}

int TzamCommon::RegisterClient(TzamStorageClient* client) {
  TzamStorageLock lock(*this);
  // The first empty entry is reused. The table grows only when none is free, and only while no
  // client is open, because FAttachMaxCount sizes the bookmark area.
  for (std::size_t i = 0; i < FSharingTables.size(); ++i) {
    if (!FSharingTables[i]) {
      FSharingTables[i] = client;
      return static_cast<int>(i);
    }
  }
  if (AnyClientOpen()) throw EMemTableError("Table must be closed for this operation.");
  FSharingTables.push_back(client);
  FAttachMaxCount = static_cast<int>(FSharingTables.size());
  return FAttachMaxCount - 1;
}

void TzamCommon::UnregisterClient(TzamStorageClient* client) noexcept {
  // This takes no lock and clears every entry that matches.
  for (auto& c : FSharingTables) {
    if (c == client) c = nullptr;
  }
}

void TzamCommon::CloseClientsExcept(TzamStorageClient* keep) {
  ForEachOpenClient(keep, [](TzamStorageClient& c) { c.ClientClose(); });
}

void TzamCommon::InvalidateIndexes() {
  TzamStorageLock lock(*this);
  ForEachOpenClient(nullptr, [](TzamStorageClient& c) {
    // Clients without an index object are skipped.
    if (TzamIndexes* indexes = c.ClientIndexes()) indexes->InvalidateAll();
  });
}

void TzamCommon::ReloadIndexes() {
  TzamStorageLock lock(*this);
  ForEachOpenClient(nullptr, [](TzamStorageClient& c) {
    if (TzamIndexes* indexes = c.ClientIndexes()) indexes->RebuildAll();
  });
}

}  // namespace zam
