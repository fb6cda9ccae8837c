#pragma once
// TzamCommon: the record storage of in-memory tables.
//
// The storage keeps one fixed-size record per row (zam_record.h) in a
// chunked list indexed by slot number; slots emptied by deletes are reused
// last in, first out. Long values (blobs, and outside mtpfFast strings and
// byte values longer than 12 bytes) live in value blocks reached through
// 32-bit handles: a block is a 32-bit little-endian byte count followed by
// the bytes.
//
// Every operation on the record list, the counters, the layout, the locale
// or the list of sharing tables takes the storage's re-entrant lock unless
// Standalone is set. Allocating, clearing and releasing single records take
// no lock: their callers hold it.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/field_defs.h"
#include "dataset/field_types.h"
#include "memtable/mem_table_types.h"
#include "memtable/zam_list.h"
#include "memtable/zam_lock.h"
#include "memtable/zam_record.h"
#include "memtable/zam_record_pool.h"

namespace zam {

class TzamIndexes;
class TField;

inline constexpr int ZAM_MAX_FIELDS = 256;

// FFieldFlags bits.
inline constexpr std::uint8_t ffVarLength = 0x01;
inline constexpr std::uint8_t ffCompressed = 0x02;
inline constexpr std::uint8_t ffModified = 0x04;

// What the storage, and the indexes over it, need from a table using it.
class TzamStorageClient {
 public:
  virtual ~TzamStorageClient() = default;
  // The definitions that drive the layout (the owner's).
  virtual const TFieldDefs& ClientFieldDefs() const = 0;
  // Bytes the dataset reserves for calculated and lookup fields.
  virtual int ClientCalcAreaSize() const = 0;
  // OnSetupField: offered the flags of a variable-length, non-blob field
  // whose field object exists.
  virtual void ClientSetupField(int fieldNo, const TFieldDef& def, std::uint8_t& flags) = 0;
  virtual bool ClientIsOpen() const = 0;
  virtual void ClientClose() = 0;
  virtual TzamIndexes* ClientIndexes() = 0;
  // Re-reads the table's buffers after the storage changed underneath.
  virtual void ClientRefresh() = 0;
};

// A field's value bytes inside a record (or a value block): the type's
// data bytes as laid out in the slot.
struct TzamValueView {
  const std::uint8_t* Data = nullptr;
  std::uint32_t Size = 0;
};

class TzamCommon {
 public:
  explicit TzamCommon(TzamStorageClient* owner);
  ~TzamCommon();
  TzamCommon(const TzamCommon&) = delete;
  TzamCommon& operator=(const TzamCommon&) = delete;

  // --- lock ---
  void Lock() {
    if (!FStandalone) FMutex.lock();
  }
  void Unlock() {
    if (!FStandalone) FMutex.unlock();
  }
  // Takes the lock only when it is free or held by this thread.
  bool TryLock() { return FStandalone || FMutex.try_lock(); }
  bool Standalone() const { return FStandalone; }
  void SetStandalone(bool on) { FStandalone = on; }
  bool ThreadProtected() const { return FThreadProtected; }
  void SetThreadProtected(bool on) { FThreadProtected = on; }

  // --- layout ---
  // Lays records out from the owner's field definitions. Fails with
  // "There must be at least one field", the unsupported-type message, or
  // "Too many fielddefs. Please raise ZAM_MAX_FIELDS value." when the
  // definitions need more than 256 field numbers.
  void LayoutRecords(int fieldCount);
  int FieldCount() const { return FFieldCount; }
  int LayoutFieldCount() const { return FLayoutCount; }  // field numbers used
  int FieldOffset(int fieldNo) const { return FFieldOffsets[fieldNo - 1]; }
  std::uint8_t FieldFlags(int fieldNo) const { return FFieldFlags[fieldNo - 1]; }
  void SetFieldModified(int fieldNo, bool on) {
    if (fieldNo < 1 || fieldNo > ZAM_MAX_FIELDS) return;
    std::uint8_t& f = FFieldFlags[fieldNo - 1];
    f = static_cast<std::uint8_t>(on ? (f | ffModified) : (f & ~ffModified));
    if (on) FModifiedSet = true;
  }
  void ClearModifiedFlags() {
    if (FModifiedSet) ClearModifiedFlagsAll();
  }
  bool AnyFieldModified() const;
  TFieldType FieldType(int fieldNo) const { return FFieldTypes[fieldNo - 1]; }
  int FieldSize(int fieldNo) const { return FFieldSizes[fieldNo - 1]; }
  std::uint32_t FieldDataSize(int fieldNo) const { return FFieldDataSizes[fieldNo - 1]; }
  bool IsVarField(int fieldNo) const { return (FFieldFlags[fieldNo - 1] & ffVarLength) != 0; }

  int FixedSize() const { return FFixedSize; }
  int CalcStart() const { return FCalcStart; }
  int CalcSize() const { return FCalcSize; }
  int BookmarkStart() const { return FBookmarkStart; }
  int BookmarkSize() const { return FBookmarkSize; }
  // A record's bookmark entry for a sharing table.
  std::uint8_t* BookmarkEntry(PzamRecord rec, int tableNo) const noexcept {
    return rec->DataArea() + FBookmarkStart + BookmarkEntryOffset(tableNo);
  }
  int VarStart() const { return FVarStart; }
  int VarCount() const { return FVarCount; }
  int DataAreaSize() const { return FDataAreaSize; }
  int AllocSize() const { return FAllocSize; }
  bool LaidOut() const { return FAllocSize > 0; }

  TzamPerformance Performance() const { return FPerformance; }
  void SetPerformance(TzamPerformance p) { FPerformance = p; }

  // --- records (no lock) ---
  // A cleared record of the current layout, from the storage's record
  // pool: for stored records and their versions.
  PzamRecord AllocateRecord();
  // The same as a heap block of its own: for a table's long-lived buffer,
  // so that clearing the storage can give all the pool's slabs back.
  PzamRecord AllocateBuffer();
  // A stored record made from buffer src by MoveValues, from the pool:
  // only the variable-length entries are cleared first, the move writes
  // every other byte.
  PzamRecord NewRecordMovingValues(PzamRecord src);
  void ClearRecord(PzamRecord rec) noexcept;
  void ReleaseRecord(PzamRecord rec, bool withValues, bool withVersions) noexcept;
  // Header values (not RecFlags), fixed part and the variable-length null
  // flags; with withValues the value blocks are copied too.
  void CopyRecord(const TzamRecord* src, PzamRecord dst, bool withValues);
  PzamRecord NewRecordFrom(const TzamRecord* src, bool withValues);
  // Moves the value blocks of buffer src into stored record dst, then
  // copies src into dst without values.
  void MoveValues(PzamRecord src, PzamRecord dst);
  // Frees a record's own value blocks, making those fields null.
  void FreeValues(PzamRecord rec) noexcept;

  // --- field values of a record ---
  bool IsFieldNull(const TzamRecord* rec, int fieldNo) const;
  // False when null. A buffer whose variable-length value lives in its
  // stored record follows Slot; without one: EMemTableInvalidRecord.
  bool GetFieldView(const TzamRecord* rec, int fieldNo, TzamValueView& view) const;
  // The native value of field.h's form (false when null).
  bool ReadNative(const TzamRecord* rec, int fieldNo, std::string& native) const {
    if (!FFieldFixedText[fieldNo - 1]) return ReadNativeSlow(rec, fieldNo, native);
    // A fixed text slot: the text up to its first zero byte, at most the
    // field's size (SlotText in line).
    const std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
    if (p[0] == kSlotNull) return false;
    const int fsize = FFieldSizes[fieldNo - 1];
    std::size_t n = FFieldDataSizes[fieldNo - 1];
    if (fsize <= 0) n = 0;
    if (static_cast<std::size_t>(fsize) < n) n = static_cast<std::size_t>(fsize);
    if (const void* zero = std::memchr(p + 1, 0, n))
      n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (p + 1));
    // Copied over a string of the same length (a text read into the string
    // of the previous row's value) without a general replace.
    if (native.size() == n) {
      if (n) std::memcpy(native.data(), p + 1, n);
    } else {
      native.assign(reinterpret_cast<const char*>(p + 1), n);
    }
    return true;
  }
  // The same value as a view of the record's bytes (false when null),
  // valid until the record or its value blocks change.
  bool ReadNativeView(const TzamRecord* rec, int fieldNo, TzamValueView& view) const {
    if (!FFieldPlain[fieldNo - 1]) return ReadNativeViewSlow(rec, fieldNo, view);
    const std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
    if (p[0] == kSlotNull) return false;
    view = TzamValueView{p + 1, FFieldDataSizes[fieldNo - 1]};
    return true;
  }
  // The same value's first bytes, at most size, into dest (false when null).
  bool ReadNativeBytes(const TzamRecord* rec, int fieldNo, void* dest, std::size_t size) const {
    if (!FFieldPlain[fieldNo - 1]) return ReadNativeBytesSlow(rec, fieldNo, dest, size);
    // A fixed slot whose native value is its data bytes.
    const std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
    if (p[0] == kSlotNull) return false;
    const std::size_t n = size < FFieldDataSizes[fieldNo - 1] ? size : FFieldDataSizes[fieldNo - 1];
    switch (n) {
      case 8:
        std::memcpy(dest, p + 1, 8);
        break;
      case 4:
        std::memcpy(dest, p + 1, 4);
        break;
      case 2:
        std::memcpy(dest, p + 1, 2);
        break;
      case 0:
        break;
      default:
        std::memcpy(dest, p + 1, n);
        break;
    }
    return true;
  }
  // Stores a native value (nullptr: null). Compressed values are trimmed.
  void WriteNative(PzamRecord rec, int fieldNo, const void* data, std::size_t size);
  // WriteNative for a value (data not null) into a fixed slot whose data
  // bytes are the native value or text: the same slot bytes, in line.
  // False (nothing written) for every other field or size.
  bool WriteFixedInline(PzamRecord rec, int fieldNo, const void* data, std::size_t size) const noexcept {
    std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
    const std::size_t n = FFieldDataSizes[fieldNo - 1];
    if (FFieldFixedText[fieldNo - 1]) {
      const int fsize = FFieldSizes[fieldNo - 1];
      EncodeSlotText(p + 1, data, size, fsize > 0 ? static_cast<std::size_t>(fsize) : 0, n);
    } else if (FFieldPlain[fieldNo - 1] && size >= n && (n == 8 || n == 4 || n == 2)) {
      if (n == 8) {
        std::memcpy(p + 1, data, 8);
      } else if (n == 4) {
        std::memcpy(p + 1, data, 4);
      } else {
        std::memcpy(p + 1, data, 2);
      }
    } else {
      return false;
    }
    p[0] = kSlotHasValue;
    return true;
  }
  void WriteNull(PzamRecord rec, int fieldNo);
  // Slot bytes of a native value (out holds dataBytes bytes) and back.
  static void EncodeValue(TFieldType type, int size, std::uint32_t dataBytes, const void* data, std::size_t length,
                          std::uint8_t* out);
  static void DecodeValue(TFieldType type, int size, const TzamValueView& v, std::string& native);
  // The part of a slot's value that is its native value (empty for none).
  static TzamValueView DecodeView(TFieldType type, int size, const TzamValueView& v) noexcept;
  // Logical text of a string-type slot (up to the zero, at most Size).
  static std::string_view SlotText(const TzamValueView& v, int size) noexcept;
  static std::u16string_view SlotWideText(const TzamValueView& v, int size, std::u16string& scratch);

  // --- value blocks ---
  std::uint32_t NewBlock(const void* data, std::uint32_t size, std::uint32_t allocSize);
  void FreeBlock(std::uint32_t handle) noexcept;
  TzamValueView BlockView(std::uint32_t handle) const noexcept;
  std::size_t BlockCount() const noexcept { return FBlocks.size() - FFreeBlocks.size(); }

  // --- stored records ---
  void AppendStoredRecord(PzamRecord rec);
  // Frees the record's slot; the caller releases the record. False when
  // the record is not the one stored in its slot.
  bool RemoveStoredRecord(PzamRecord rec);
  void ClearStorage();
  const TzamRecordPool& RecordPool() const noexcept { return FRecordPool; }
  int RecordCount() const { return FRecordList.Count(); }  // emptied slots included
  PzamRecord StoredRecord(int slot) const;                 // nullptr for an emptied slot
  TzamList<PzamRecord>& RecordList() { return FRecordList; }
  const TzamList<PzamRecord>& RecordList() const { return FRecordList; }
  const TzamList<std::int32_t>& FreeSlots() const { return FFreeSlots; }
  // The stored record with this unique number, or nullptr.
  PzamRecord FindByUniqueId(std::uint32_t uniqueId) const;

  std::int32_t NextSlot() const { return FNextSlot; }
  void SetNextSlot(std::int32_t v);
  std::uint32_t NextUniqueId() const { return FNextUniqueId; }
  void SetNextUniqueId(std::uint32_t v);
  std::int32_t DeletedRows() const { return FDeletedRows; }
  void SetDeletedRows(std::int32_t v);
  std::uint32_t StorageStamp() const { return FStorageStamp; }
  // Stores a record read by a load (which keeps its own row status) at the
  // next never-used slot with the next unique number, counting it when
  // its status is rsDeleted; no free slot is taken.
  void AppendLoadedRecord(PzamRecord rec);

  bool DataChanged() const { return FDataChanged; }
  void SetDataChanged(bool on) { FDataChanged = on; }

  std::int32_t AutoIncMinValue() const { return FAutoIncMinValue; }
  void SetAutoIncMinValue(std::int32_t v);
  std::int32_t AutoIncLast() const { return FAutoIncLast; }
  void SetAutoIncLast(std::int32_t v) { FAutoIncLast = v; }

  // --- versions ---
  bool EnableVersioning() const { return FEnableVersioning; }
  void SetEnableVersioning(bool on) { FEnableVersioning = on; }
  TzamVersioningMode VersioningMode() const { return FVersioningMode; }
  void SetVersioningMode(TzamVersioningMode m) { FVersioningMode = m; }
  std::int32_t TxDepth() const { return FTxDepth; }
  // Posting an edited buffer into its stored record (versions, status,
  // value blocks); returns false when no field was written.
  bool PostEdit(PzamRecord buffer, PzamRecord stored, bool anyFieldWritten);
  // A delete: under versioning the record stays with status rsDeleted and
  // returns false; otherwise it is removed from its slot and true is
  // returned (the caller releases it after the indexes dropped it).
  bool DeleteStored(PzamRecord stored);
  // The oldest version of a row (the record itself when it has none).
  static const TzamRecord* OldestVersion(const TzamRecord* rec) noexcept;

  // --- locale ---
  int LocaleID() const { return FLocaleID; }
  void SetLocaleID(int id);
  int LanguageID() const { return FLanguageID; }
  void SetLanguageID(int v);
  int SubLanguageID() const { return FSubLanguageID; }
  void SetSubLanguageID(int v);
  int SortID() const { return FSortID; }
  void SetSortID(int v);

  // --- sharing tables ---
  int AttachMaxCount() const { return FAttachMaxCount; }
  // "Invalid argument." (ERangeError) for 0 or less; "Table must be closed
  // for this operation." while a sharing table is open.
  void SetAttachMaxCount(int count);
  // Returns the table number.
  int RegisterClient(TzamStorageClient* client);
  void UnregisterClient(TzamStorageClient* client) noexcept;
  TzamStorageClient* Owner() const { return FOwner; }
  // Calls fn(client) for every open table sharing the storage other than
  // except (nullptr: every one), in table-number order.
  template <typename Fn>
  void ForEachOpenClient(const TzamStorageClient* except, Fn&& fn) const {
    // By index: fn may register a table, which can grow the list.
    for (std::size_t i = 0; i < FSharingTables.size(); ++i) {
      TzamStorageClient* c = FSharingTables[i];
      if (c && c != except && c->ClientIsOpen()) fn(*c);
    }
  }
  bool AnyClientOpen() const;
  void CloseClientsExcept(TzamStorageClient* keep);
  // In line: a post calls it for every row, nearly always with no other
  // table open on the storage.
  void RefreshClientsExcept(TzamStorageClient* keep) {
    ForEachOpenClient(keep, [](TzamStorageClient& c) { c.ClientRefresh(); });
  }
  void InvalidateIndexes();
  void ReloadIndexes();

 private:
  // Types whose slot holds text or bytes rather than the native value.
  static bool IsStringLike(TFieldType t) {
    return t == ftString || t == ftBytes || t == ftVarBytes || t == ftFixedChar || t == ftWideString;
  }
  static bool IsTextType(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftGuid; }
  void LayoutDefs(const TFieldDefs& defs, int& fieldNo);
  void LayoutOne(const TFieldDef& def, int& fieldNo);
  void NewStamp();
  // An uninitialised record of the current layout from the pool.
  PzamRecord PoolRecord();
  void ClearModifiedFlagsAll();
  std::uint8_t* VarEntry(PzamRecord rec, int fieldNo) const noexcept {
    return rec->DataArea() + FFieldOffsets[fieldNo - 1];
  }
  const std::uint8_t* VarEntry(const TzamRecord* rec, int fieldNo) const noexcept {
    return rec->DataArea() + FFieldOffsets[fieldNo - 1];
  }
  std::uint32_t VarHandle(const TzamRecord* rec, int fieldNo) const noexcept {
    return LoadAt<std::uint32_t>(VarEntry(rec, fieldNo) + 1);
  }
  void SetVarHandle(PzamRecord rec, int fieldNo, std::uint32_t h) noexcept {
    StoreAt<std::uint32_t>(VarEntry(rec, fieldNo) + 1, h);
  }
  bool ReadNativeBytesSlow(const TzamRecord* rec, int fieldNo, void* dest, std::size_t size) const;
  bool ReadNativeSlow(const TzamRecord* rec, int fieldNo, std::string& native) const;
  bool ReadNativeViewSlow(const TzamRecord* rec, int fieldNo, TzamValueView& view) const;
  // Converts a native value to slot bytes into `out` (size data bytes).
  void NativeToSlot(int fieldNo, const void* data, std::size_t size, std::uint8_t* out) const;

  TzamStorageClient* FOwner;
  TzamReentrantLock FMutex;
  bool FStandalone = false;
  bool FThreadProtected = false;

  TzamRecordPool FRecordPool;
  TzamList<PzamRecord> FRecordList;
  TzamList<std::int32_t> FFreeSlots;
  std::int32_t FNextSlot = 0;
  std::uint32_t FNextUniqueId = 0;
  std::uint32_t FStorageStamp = 0;
  std::int32_t FDeletedRows = 0;
  bool FDataChanged = false;
  std::int32_t FAutoIncMinValue = 0;
  std::int32_t FAutoIncLast = 0;

  // Layout, per field number 1..256 at index fieldNo - 1.
  int FFieldCount = 0;
  int FLayoutCount = 0;
  std::int32_t FFieldOffsets[ZAM_MAX_FIELDS] = {};
  std::uint8_t FFieldFlags[ZAM_MAX_FIELDS] = {};
  TFieldType FFieldTypes[ZAM_MAX_FIELDS] = {};
  std::int32_t FFieldSizes[ZAM_MAX_FIELDS] = {};
  std::uint32_t FFieldDataSizes[ZAM_MAX_FIELDS] = {};
  // Fixed slot whose native value is its data bytes unchanged (not text,
  // wide text or bytes): ReadNativeBytes copies it directly.
  bool FFieldPlain[ZAM_MAX_FIELDS] = {};
  bool FFieldFixedText[ZAM_MAX_FIELDS] = {};  // a text type in a fixed slot
  // Some modified bit may be set (cleared with them all).
  bool FModifiedSet = false;
  std::vector<int> FVarFields;  // field numbers of variable-length fields
  int FFixedSize = 0;
  int FCalcStart = 0;
  int FCalcSize = 0;
  int FBookmarkStart = 0;
  int FBookmarkSize = 0;
  int FVarStart = 0;
  int FVarCount = 0;
  int FDataAreaSize = 0;
  int FAllocSize = 0;
  std::int64_t FLayoutFixed = 0;  // running fixed size during a layout
  TzamPerformance FPerformance = mtpfFast;

  // Value blocks by handle - 1; freed handles are reused.
  std::vector<std::uint8_t*> FBlocks;
  std::vector<std::uint32_t> FFreeBlocks;

  bool FEnableVersioning = false;
  TzamVersioningMode FVersioningMode = mtvm1SinceCheckPoint;
  std::int32_t FTxDepth = 0;

  int FLocaleID = 1024;
  int FLanguageID = 0;
  int FSubLanguageID = 1;
  int FSortID = 0;

  int FAttachMaxCount = 1;
  std::vector<TzamStorageClient*> FSharingTables;
};

// Holds the storage lock for a scope.
class TzamStorageLock {
 public:
  explicit TzamStorageLock(TzamCommon& storage) : FStorage(storage) { FStorage.Lock(); }
  ~TzamStorageLock() { FStorage.Unlock(); }
  TzamStorageLock(const TzamStorageLock&) = delete;
  TzamStorageLock& operator=(const TzamStorageLock&) = delete;

 private:
  TzamCommon& FStorage;
};

}  // namespace zam
