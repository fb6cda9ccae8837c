#include "memtable/zam_common.h"

#include <algorithm>
#include <cstdlib>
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

bool IsStringLike(TFieldType t) {
  return t == ftString || t == ftBytes || t == ftVarBytes || t == ftFixedChar || t == ftWideString;
}

bool IsTextType(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftGuid; }

std::uint32_t RandomStamp() {
  static std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> dist(0, 1u << 30);
  return dist(engine);
}

}  // namespace

TzamCommon::TzamCommon(TzamStorageClient* owner) : FOwner(owner), FSharingTables(1, nullptr) {
  FStorageStamp = RandomStamp();
}

TzamCommon::~TzamCommon() {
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
  FBookmarkSize = FAttachMaxCount * 8;
  FLayoutFixed = 0;
  FFieldCount = fieldCount;
  FVarFields.clear();
  std::fill(std::begin(FFieldOffsets), std::end(FFieldOffsets), -1);
  std::fill(std::begin(FFieldFlags), std::end(FFieldFlags), std::uint8_t{0});
  std::fill(std::begin(FFieldPlain), std::end(FFieldPlain), false);
  int fieldNo = 1;
  LayoutDefs(defs, fieldNo, false);
  FLayoutCount = fieldNo - 1;
  FFixedSize = static_cast<int>(FLayoutFixed);
  FCalcSize = std::max(0, FOwner->ClientCalcAreaSize());
  FCalcStart = FFixedSize;
  FBookmarkStart = FCalcStart + FCalcSize;
  FVarStart = FBookmarkStart + FBookmarkSize;
  FVarCount = 0;
  for (int no = 1; no <= FLayoutCount; ++no) {
    if (!(FFieldFlags[no - 1] & ffVarLength)) continue;
    if (FPerformance == mtpfSmall) FFieldFlags[no - 1] |= ffCompressed;
    FFieldOffsets[no - 1] = FVarStart + 5 * FVarCount;
    ++FVarCount;
    FVarFields.push_back(no);
  }
  const std::int64_t dataArea = static_cast<std::int64_t>(FVarStart) + 5 * static_cast<std::int64_t>(FVarCount);
  if (dataArea > kMaxDataArea) throw EMemTableError("Record size too large.");
  FFixedSize = FVarStart;
  FDataAreaSize = static_cast<int>(dataArea);
  FAllocSize = kRecordHeaderSize + FDataAreaSize;
  FDataChanged = false;
  for (auto& f : FFieldFlags) f = static_cast<std::uint8_t>(f & ~ffModified);
}

void TzamCommon::LayoutDefs(const TFieldDefs& defs, int& fieldNo, bool varPass) {
  for (int i = 0; i < defs.Count(); ++i) LayoutOne(defs[i], fieldNo, varPass);
}

void TzamCommon::LayoutOne(const TFieldDef& def, int& fieldNo, bool varPass) {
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
  if (blob || (IsStringLike(type) && def.Size() > 12 && FPerformance != mtpfFast)) flags |= ffVarLength;
  if ((flags & ffVarLength) && !blob) FOwner->ClientSetupField(no, def, flags);
  if (blob) flags |= ffVarLength;
  flags = static_cast<std::uint8_t>(flags & (ffVarLength | ffCompressed));
  FFieldFlags[no - 1] = flags;
  if (!(flags & ffVarLength)) {
    FFieldPlain[no - 1] = !IsStringLike(type) && !IsTextType(type);
    FFieldOffsets[no - 1] = static_cast<std::int32_t>(FLayoutFixed);
    FLayoutFixed += 1 + dataBytes;
    if (FLayoutFixed > kMaxDataArea) throw EMemTableError("Record size too large.");
  }
  if (def.HasChildDefs()) {
    const TFieldDefs& children = const_cast<TFieldDef&>(def).ChildDefs();
    if (children.Count() > 0) {
      const int repeat = type == ftArray ? def.Size() : (type == ftADT ? 1 : 0);
      for (int r = 0; r < repeat; ++r) LayoutDefs(children, fieldNo, varPass);
    }
  }
}

void TzamCommon::ClearModifiedFlagsAll() {
  for (int i = 0; i < FLayoutCount; ++i) FFieldFlags[i] = static_cast<std::uint8_t>(FFieldFlags[i] & ~ffModified);
  FModifiedSet = false;
}

bool TzamCommon::AnyFieldModified() const {
  for (int no = 1; no <= FLayoutCount; ++no) {
    if (FFieldFlags[no - 1] & ffModified) return true;
  }
  return false;
}

// --- records ---

PzamRecord TzamCommon::AllocateRecord() {
  const std::size_t size = static_cast<std::size_t>(std::max(FAllocSize, kRecordHeaderSize));
  if (size != FRecordPool.RecordSize()) FRecordPool.SetRecordSize(size);
  PzamRecord rec = FRecordPool.Allocate();
  ClearRecord(rec);
  return rec;
}

PzamRecord TzamCommon::AllocateBuffer() {
  const std::size_t size = static_cast<std::size_t>(std::max(FAllocSize, kRecordHeaderSize));
  auto* rec = static_cast<PzamRecord>(std::malloc(size));
  if (!rec) throw std::bad_alloc();
  rec->PoolClass = 0;  // released with free
  ClearRecord(rec);
  return rec;
}

void TzamCommon::ClearRecord(PzamRecord rec) noexcept {
  rec->IndexPos = -1;
  rec->Slot = -1;
  rec->UniqueId = kNoUniqueId;
  rec->RecFlags = 0;
  rec->RowStatus = rsUnchanged;
  rec->TxLevel = -1;
  rec->UserTag = 0;
  rec->OlderVersion = nullptr;
  ZeroBlock(rec->DataArea(), static_cast<std::size_t>(FDataAreaSize));
}

void TzamCommon::FreeValues(PzamRecord rec) noexcept {
  for (int no : FVarFields) {
    const std::uint32_t h = VarHandle(rec, no);
    if (h) {
      FreeBlock(h);
      SetVarHandle(rec, no, 0);
      VarEntry(rec, no)[0] = 0;
    }
  }
}

void TzamCommon::ReleaseRecord(PzamRecord rec, bool withValues, bool withVersions) noexcept {
  while (rec) {
    if (withValues) FreeValues(rec);
    PzamRecord older = (rec->IsStored() && withVersions) ? rec->OlderVersion : nullptr;
    FRecordPool.Release(rec);
    rec = older;
    withValues = true;
  }
}

void TzamCommon::CopyRecord(const TzamRecord* src, PzamRecord dst, bool withValues) {
  dst->IndexPos = src->IndexPos;
  dst->Slot = src->Slot;
  dst->UniqueId = src->UniqueId;
  dst->RowStatus = src->RowStatus;
  dst->OlderVersion = src->OlderVersion;
  dst->TxLevel = src->TxLevel;
  dst->UserTag = src->UserTag;
  CopyBlock(src->DataArea(), dst->DataArea(), static_cast<std::size_t>(FFixedSize));
  for (int no : FVarFields) VarEntry(dst, no)[0] = VarEntry(src, no)[0];
  if (!withValues) return;
  for (int no : FVarFields) {
    const std::uint32_t own = VarHandle(dst, no);
    if (own) {
      FreeBlock(own);
      SetVarHandle(dst, no, 0);
      VarEntry(dst, no)[0] = 0;
    }
    const std::uint32_t h = VarHandle(src, no);
    if (h) {
      const TzamValueView v = BlockView(h);
      SetVarHandle(dst, no, NewBlock(v.Data, v.Size, v.Size));
      VarEntry(dst, no)[0] = 2;
    }
  }
}

PzamRecord TzamCommon::NewRecordFrom(const TzamRecord* src, bool withValues) {
  PzamRecord rec = AllocateRecord();
  try {
    CopyRecord(src, rec, withValues);
  } catch (...) {
    ReleaseRecord(rec, true, false);
    throw;
  }
  return rec;
}

void TzamCommon::MoveValues(PzamRecord src, PzamRecord dst) {
  for (int no : FVarFields) {
    const std::uint32_t h = VarHandle(src, no);
    if (h) {
      FreeBlock(VarHandle(dst, no));
      SetVarHandle(dst, no, h);
      SetVarHandle(src, no, 0);
    } else if (VarEntry(src, no)[0] == 0) {
      FreeBlock(VarHandle(dst, no));
      SetVarHandle(dst, no, 0);
    }
  }
  CopyRecord(src, dst, false);
}

// --- field values ---

bool TzamCommon::IsFieldNull(const TzamRecord* rec, int fieldNo) const {
  return rec->DataArea()[FFieldOffsets[fieldNo - 1]] == 0;
}

bool TzamCommon::GetFieldView(const TzamRecord* rec, int fieldNo, TzamValueView& view) const {
  const std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
  if (p[0] == 0) return false;
  if (!(FFieldFlags[fieldNo - 1] & ffVarLength)) {
    view.Data = p + 1;
    view.Size = FFieldDataSizes[fieldNo - 1];
    return true;
  }
  const std::uint32_t h = LoadAt<std::uint32_t>(p + 1);
  if (h) {
    view = BlockView(h);
    return true;
  }
  if (rec->IsStored()) {
    view = TzamValueView{};
    return true;
  }
  // A buffer shares the value of the stored record it shows.
  const PzamRecord stored = rec->Slot >= 0 ? StoredRecord(rec->Slot) : nullptr;
  if (!stored || stored->UniqueId != rec->UniqueId) throw EMemTableInvalidRecord("Invalid record ");
  return GetFieldView(stored, fieldNo, view);
}

std::string_view TzamCommon::SlotText(const TzamValueView& v, int size) noexcept {
  if (!v.Data) return {};
  std::size_t n = std::min<std::size_t>(v.Size, size > 0 ? static_cast<std::size_t>(size) : 0);
  const void* zero = std::memchr(v.Data, 0, n);
  if (zero) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - v.Data);
  return {reinterpret_cast<const char*>(v.Data), n};
}

std::u16string_view TzamCommon::SlotWideText(const TzamValueView& v, int size, std::u16string& scratch) {
  if (!v.Data || v.Size < 4) return {};
  std::size_t bytes = LoadAt<std::uint32_t>(v.Data);
  bytes = std::min<std::size_t>(bytes, v.Size - 4);
  bytes = std::min<std::size_t>(bytes, 2 * static_cast<std::size_t>(std::max(size, 0)));
  scratch.resize(bytes / 2);
  CopyBlock(v.Data + 4, scratch.data(), (bytes / 2) * 2);
  return scratch;
}

bool TzamCommon::ReadNative(const TzamRecord* rec, int fieldNo, std::string& native) const {
  TzamValueView v;
  if (!GetFieldView(rec, fieldNo, v)) return false;
  DecodeValue(FFieldTypes[fieldNo - 1], FFieldSizes[fieldNo - 1], v, native);
  return true;
}

bool TzamCommon::ReadNativeBytesSlow(const TzamRecord* rec, int fieldNo, void* dest, std::size_t size) const {
  TzamValueView v;
  if (!GetFieldView(rec, fieldNo, v)) return false;
  if (size == 0 || !v.Data) return true;
  const TFieldType type = FFieldTypes[fieldNo - 1];
  if (IsStringLike(type) || IsTextType(type)) {
    std::string native;
    DecodeValue(type, FFieldSizes[fieldNo - 1], v, native);
    CopyBlock(native.data(), dest, std::min(size, native.size()));
  } else {
    // Every other type's native value is its data bytes as they are.
    CopyBlock(v.Data, dest, std::min<std::size_t>(size, v.Size));
  }
  return true;
}

void TzamCommon::DecodeValue(TFieldType type, int size, const TzamValueView& v, std::string& native) {
  if (!v.Data) {
    native.clear();
    return;
  }
  const std::size_t fsize = static_cast<std::size_t>(std::max(size, 0));
  if (IsTextType(type)) {
    const std::string_view text = SlotText(v, size);
    native.assign(text.data(), text.size());
  } else if (type == ftWideString) {
    std::size_t bytes = v.Size >= 4 ? LoadAt<std::uint32_t>(v.Data) : 0;
    bytes = std::min<std::size_t>({bytes, v.Size >= 4 ? v.Size - 4u : 0u, 2 * fsize});
    native.assign(reinterpret_cast<const char*>(v.Data + 4), bytes & ~std::size_t{1});
  } else if (type == ftVarBytes) {
    std::size_t len = v.Size >= 2 ? LoadAt<std::uint16_t>(v.Data) : 0;
    len = std::min<std::size_t>({len, v.Size >= 2 ? v.Size - 2u : 0u, fsize});
    native.assign(reinterpret_cast<const char*>(v.Data + 2), len);
  } else if (type == ftBytes) {
    native.assign(reinterpret_cast<const char*>(v.Data), std::min<std::size_t>(v.Size, fsize));
  } else {
    native.assign(reinterpret_cast<const char*>(v.Data), v.Size);
  }
}

void TzamCommon::NativeToSlot(int fieldNo, const void* data, std::size_t size, std::uint8_t* out) const {
  EncodeValue(FFieldTypes[fieldNo - 1], FFieldSizes[fieldNo - 1], FFieldDataSizes[fieldNo - 1], data, size, out);
}

void TzamCommon::EncodeValue(TFieldType type, int fieldSize, std::uint32_t dataBytesIn, const void* data,
                             std::size_t size, std::uint8_t* out) {
  const std::size_t fsize = static_cast<std::size_t>(std::max(fieldSize, 0));
  const std::size_t dataBytes = dataBytesIn;
  const auto* src = static_cast<const std::uint8_t*>(data);
  ZeroBlock(out, dataBytes);
  if (IsTextType(type)) {
    std::size_t n = std::min({size, fsize, dataBytes ? dataBytes - 1 : 0});
    const void* zero = n ? std::memchr(src, 0, n) : nullptr;
    if (zero) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - src);
    CopyBlock(src, out, n);
  } else if (type == ftWideString) {
    if (dataBytes < 4) return;
    const std::size_t units = std::min({size / 2, fsize, (dataBytes - 4) / 2});
    StoreAt<std::uint32_t>(out, static_cast<std::uint32_t>(units * 2));
    CopyBlock(src, out + 4, units * 2);
  } else if (type == ftVarBytes) {
    if (dataBytes < 2) return;
    const std::size_t n = std::min({size, fsize, dataBytes - 2, std::size_t{0xFFFF}});
    StoreAt<std::uint16_t>(out, static_cast<std::uint16_t>(n));
    CopyBlock(src, out + 2, n);
  } else {
    CopyBlock(src, out, std::min(size, dataBytes));
  }
}

void TzamCommon::WriteNative(PzamRecord rec, int fieldNo, const void* data, std::size_t size) {
  if (!data) {
    WriteNull(rec, fieldNo);
    return;
  }
  std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
  if (FFieldPlain[fieldNo - 1]) {
    // The data bytes are the native value, zero-filled when it is shorter.
    const std::size_t n = FFieldDataSizes[fieldNo - 1];
    if (size >= n) {
      switch (n) {
        case 8:
          std::memcpy(p + 1, data, 8);
          break;
        case 4:
          std::memcpy(p + 1, data, 4);
          break;
        case 2:
          std::memcpy(p + 1, data, 2);
          break;
        default:
          CopyBlock(data, p + 1, n);
          break;
      }
    } else {
      ZeroBlock(p + 1, n);
      CopyBlock(data, p + 1, size);
    }
    p[0] = 2;
    return;
  }
  const std::uint8_t flags = FFieldFlags[fieldNo - 1];
  if (!(flags & ffVarLength)) {
    NativeToSlot(fieldNo, data, size, p + 1);
    p[0] = 2;
    return;
  }
  const TFieldType type = FFieldTypes[fieldNo - 1];
  std::uint32_t h;
  if (IsBlobType(type)) {
    if (size > 0x7FFFFFF0u) throw EMemTableError("Record size too large.");
    h = NewBlock(data, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size));
  } else {
    std::uint32_t blockSize = FFieldDataSizes[fieldNo - 1];
    h = NewBlock(nullptr, 0, blockSize);
    std::uint8_t* block = FBlocks[h - 1] + 4;
    NativeToSlot(fieldNo, data, size, block);
    if (flags & ffCompressed) {
      // Without a compression handler the value is trimmed to its content.
      if (IsTextType(type)) {
        blockSize = static_cast<std::uint32_t>(std::strlen(reinterpret_cast<char*>(block)) + 1);
      } else if (type == ftWideString) {
        blockSize = 4 + LoadAt<std::uint32_t>(block);
      }
      StoreAt<std::uint32_t>(FBlocks[h - 1], blockSize);
    }
  }
  FreeBlock(LoadAt<std::uint32_t>(p + 1));
  StoreAt<std::uint32_t>(p + 1, h);
  p[0] = 2;
}

void TzamCommon::WriteNull(PzamRecord rec, int fieldNo) {
  std::uint8_t* p = rec->DataArea() + FFieldOffsets[fieldNo - 1];
  if (FFieldFlags[fieldNo - 1] & ffVarLength) {
    FreeBlock(LoadAt<std::uint32_t>(p + 1));
    StoreAt<std::uint32_t>(p + 1, 0);
    p[0] = 0;
  } else {
    ZeroBlock(p, 1 + static_cast<std::size_t>(FFieldDataSizes[fieldNo - 1]));
  }
}

// --- value blocks ---

std::uint32_t TzamCommon::NewBlock(const void* data, std::uint32_t size, std::uint32_t allocSize) {
  auto* block = static_cast<std::uint8_t*>(std::calloc(1, std::size_t{4} + allocSize));
  if (!block) throw std::bad_alloc();
  StoreAt<std::uint32_t>(block, allocSize);
  CopyBlock(data, block + 4, std::min(size, allocSize));
  if (!FFreeBlocks.empty()) {
    const std::uint32_t h = FFreeBlocks.back();
    FFreeBlocks.pop_back();
    FBlocks[h - 1] = block;
    return h;
  }
  try {
    FBlocks.push_back(block);
  } catch (...) {
    std::free(block);
    throw;
  }
  return static_cast<std::uint32_t>(FBlocks.size());
}

void TzamCommon::FreeBlock(std::uint32_t handle) noexcept {
  if (handle == 0 || handle > FBlocks.size() || !FBlocks[handle - 1]) return;
  std::free(FBlocks[handle - 1]);
  FBlocks[handle - 1] = nullptr;
  try {
    FFreeBlocks.push_back(handle);
  } catch (...) {
    // The handle is simply not reused.
  }
}

TzamValueView TzamCommon::BlockView(std::uint32_t handle) const noexcept {
  if (handle == 0 || handle > FBlocks.size() || !FBlocks[handle - 1]) return {};
  const std::uint8_t* block = FBlocks[handle - 1];
  return TzamValueView{block + 4, LoadAt<std::uint32_t>(block)};
}

// --- stored records ---

void TzamCommon::AppendStoredRecord(PzamRecord rec) {
  TzamStorageLock lock(*this);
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
  if (FNextUniqueId >= 2147483600u) {
    throw EMemTableFatalError("Bookmark counter is out of range. Please close and reopen table.");
  }
}

void TzamCommon::AppendLoadedRecord(PzamRecord rec) {
  TzamStorageLock lock(*this);
  rec->Slot = FNextSlot++;
  rec->UniqueId = FNextUniqueId++;
  rec->RecFlags = rfStored;
  FRecordList.Add(rec);
  if (rec->RowStatus == rsDeleted) ++FDeletedRows;
}

bool TzamCommon::RemoveStoredRecord(PzamRecord rec) {
  TzamStorageLock lock(*this);
  const std::int32_t slot = rec->Slot;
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
  FRecordPool.Trim();
  NewStamp();
}

void TzamCommon::NewStamp() {
  const std::uint32_t old = FStorageStamp;
  do {
    FStorageStamp = RandomStamp();
  } while (FStorageStamp == old);
}

PzamRecord TzamCommon::StoredRecord(int slot) const {
  if (slot < 0 || slot >= FRecordList.Count()) return nullptr;
  return FRecordList.Get(slot);
}

PzamRecord TzamCommon::FindByUniqueId(std::uint32_t uniqueId) const {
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
  if (v > FAutoIncLast) FAutoIncLast = v - 1;
}

// --- versions ---

bool TzamCommon::PostEdit(PzamRecord buffer, PzamRecord stored, bool anyFieldWritten) {
  TzamStorageLock lock(*this);
  if (!anyFieldWritten) return false;
  PzamRecord older = stored->OlderVersion;
  if (FEnableVersioning &&
      (FVersioningMode == mtvmAllSinceCheckPoint || (FVersioningMode == mtvm1SinceCheckPoint && !older))) {
    PzamRecord copy = NewRecordFrom(stored, true);
    copy->RecFlags |= rfStored;
    copy->OlderVersion = older;
    older = copy;
  }
  MoveValues(buffer, stored);
  stored->OlderVersion = older;
  stored->RowStatus = rsModified;
  stored->TxLevel = FTxDepth;
  stored->RecFlags |= rfStored;
  stored->IndexPos = -1;
  FDataChanged = true;
  return true;
}

bool TzamCommon::DeleteStored(PzamRecord stored) {
  TzamStorageLock lock(*this);
  FDataChanged = true;
  if (FEnableVersioning) {
    PzamRecord copy = NewRecordFrom(stored, true);
    copy->RecFlags |= rfStored;
    stored->OlderVersion = copy;
    stored->RowStatus = rsDeleted;
    stored->TxLevel = FTxDepth;
    ++FDeletedRows;
    return false;
  }
  return RemoveStoredRecord(stored);
}

const TzamRecord* TzamCommon::OldestVersion(const TzamRecord* rec) noexcept {
  while (rec && rec->OlderVersion) rec = rec->OlderVersion;
  return rec;
}

// --- locale ---

void TzamCommon::SetLocaleID(int id) {
  TzamStorageLock lock(*this);
  FLocaleID = id;
  FLanguageID = id & 0xFF;
  FSubLanguageID = (id >> 10) & 0x3F;
  FSortID = (id >> 16) & 0x0F;
}

namespace {
int ComposeLocale(int language, int subLanguage, int sort) {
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
  for (TzamStorageClient* c : FSharingTables) {
    if (c && c->ClientIsOpen()) return true;
  }
  return false;
}

void TzamCommon::SetAttachMaxCount(int count) {
  TzamStorageLock lock(*this);
  if (count == FAttachMaxCount) return;
  if (count <= 0) throw ERangeError("Invalid argument.");
  if (AnyClientOpen()) throw EMemTableError("Table must be closed for this operation.");
  FSharingTables.resize(static_cast<std::size_t>(count), nullptr);
  FAttachMaxCount = count;
}

int TzamCommon::RegisterClient(TzamStorageClient* client) {
  TzamStorageLock lock(*this);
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
  for (auto& c : FSharingTables) {
    if (c == client) c = nullptr;
  }
}

void TzamCommon::CloseClientsExcept(TzamStorageClient* keep) {
  for (std::size_t i = 0; i < FSharingTables.size(); ++i) {
    TzamStorageClient* c = FSharingTables[i];
    if (c && c != keep && c->ClientIsOpen()) c->ClientClose();
  }
}

void TzamCommon::RefreshClientsExcept(TzamStorageClient* keep) {
  for (std::size_t i = 0; i < FSharingTables.size(); ++i) {
    TzamStorageClient* c = FSharingTables[i];
    if (c && c != keep && c->ClientIsOpen()) c->ClientRefresh();
  }
}

void TzamCommon::InvalidateIndexes() {
  TzamStorageLock lock(*this);
  for (std::size_t i = 0; i < FSharingTables.size(); ++i) {
    TzamStorageClient* c = FSharingTables[i];
    if (c && c->ClientIsOpen() && c->ClientIndexes()) c->ClientIndexes()->InvalidateAll();
  }
}

void TzamCommon::ReloadIndexes() {
  TzamStorageLock lock(*this);
  for (std::size_t i = 0; i < FSharingTables.size(); ++i) {
    TzamStorageClient* c = FSharingTables[i];
    if (c && c->ClientIsOpen() && c->ClientIndexes()) c->ClientIndexes()->RebuildAll();
  }
}

}  // namespace zam
