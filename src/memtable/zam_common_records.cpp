// The record life cycle of the storage: records, value blocks and versions.

#include <algorithm>
#include <cstdlib>
#include <new>

#include "memtable/zam_common.h"
#include "memtable/zam_move.h"

namespace zam {

// --- records ---

PzamRecord TzamCommon::PoolRecord() {
  const std::size_t size = static_cast<std::size_t>(std::max(FAllocSize, kRecordHeaderSize));
  if (size != FRecordPool.RecordSize()) FRecordPool.SetRecordSize(size);
  return FRecordPool.Allocate();
}

// A pool record comes back uninitialised, so ClearRecord zeroes its whole data area, leaving every
// value handle 0, before it is handed out.
PzamRecord TzamCommon::AllocateRecord() {
  PzamRecord rec = PoolRecord();
  ClearRecord(rec);
  return rec;
}

PzamRecord TzamCommon::NewRecordMovingValues(PzamRecord src) {
  PzamRecord rec = PoolRecord();
  // CopyRecord writes every header value but RecFlags, the data area up
  // to the variable-length entries and their null flags; MoveValues reads
  // the handles of the new record, which must be 0.
  rec->RecFlags = 0;
  // The zeroing runs from FVarStart to the end of the data area, so every variable-length handle
  // of the new record is 0 and MoveValues' FreeBlock calls on it return at once instead of freeing
  // blocks owned by someone else.
  ZeroBlock(rec->DataArea() + FVarStart, static_cast<std::size_t>(FDataAreaSize - FVarStart));
  MoveValues(src, rec);
  return rec;
}

PzamRecord TzamCommon::AllocateBuffer() {
  const std::size_t size = static_cast<std::size_t>(std::max(FAllocSize, kRecordHeaderSize));
  // The size rule matches PoolRecord; a failed malloc is reported as std::bad_alloc, as an
  // allocation failure from new would be.
  auto* rec = static_cast<PzamRecord>(std::malloc(size));
  if (!rec) throw std::bad_alloc();
  rec->PoolClass = 0;  // released with free
  ClearRecord(rec);
  return rec;
}

// Slot -1 marks a record that is in no slot, which GetFieldView relies on. The data area is
// overwritten without freeing any blocks, so a record that still holds handles must go through
// FreeValues first.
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

// Only variable-length entries can hold blocks. A zero handle is skipped, whether the field is
// null or it is a buffer entry that still shows its stored record's value, so such an entry keeps
// its flag.
void TzamCommon::FreeValues(PzamRecord rec) noexcept {
  for (int no : FVarFields) {
    const std::uint32_t h = VarHandle(rec, no);
    if (h) {
      FreeBlock(h);
      SetVarHandle(rec, no, 0);
      VarEntry(rec, no)[0] = kSlotNull;
    }
  }
}

void TzamCommon::ReleaseRecord(PzamRecord rec, bool withValues, bool withVersions) noexcept {
  while (rec) {
    if (withValues) FreeValues(rec);
    // A buffer's OlderVersion is copied from its stored record by CopyRecord, so it is followed
    // only for stored records and only with withVersions; otherwise releasing a buffer would free
    // the stored record's versions.
    PzamRecord older = (rec->IsStored() && withVersions) ? rec->OlderVersion : nullptr;
    FRecordPool.Release(rec);
    rec = older;
    // Each version owns its blocks, so every older record is released with its values, whatever
    // withValues was for the first.
    withValues = true;
  }
}

// dst keeps its own RecFlags, which is why PostEdit and DeleteStored add rfStored to a copy that
// becomes a version.
void TzamCommon::CopyRecord(const TzamRecord* src, PzamRecord dst, bool withValues) {
  dst->IndexPos = src->IndexPos;
  dst->Slot = src->Slot;
  dst->UniqueId = src->UniqueId;
  dst->RowStatus = src->RowStatus;
  dst->OlderVersion = src->OlderVersion;
  dst->TxLevel = src->TxLevel;
  dst->UserTag = src->UserTag;
  CopyBlock(src->DataArea(), dst->DataArea(), static_cast<std::size_t>(FFixedSize));
  // Only the flag byte of each variable-length entry is copied. Without values dst keeps its own
  // handles, so a buffer copied from a stored record has handle 0 and reads through it.
  for (int no : FVarFields) VarEntry(dst, no)[0] = VarEntry(src, no)[0];
  if (!withValues) return;
  // With values, dst first frees the blocks it holds. Each non-zero source handle then gets a
  // fresh block with the same byte count, so the two records never share a block.
  for (int no : FVarFields) {
    const std::uint32_t own = VarHandle(dst, no);
    if (own) {
      FreeBlock(own);
      SetVarHandle(dst, no, 0);
      VarEntry(dst, no)[0] = kSlotNull;
    }
    const std::uint32_t h = VarHandle(src, no);
    if (h) {
      const TzamValueView v = BlockView(h);
      SetVarHandle(dst, no, NewBlock(v.Data, v.Size, v.Size));
      VarEntry(dst, no)[0] = kSlotHasValue;
    }
  }
}

PzamRecord TzamCommon::NewRecordFrom(const TzamRecord* src, bool withValues) {
  PzamRecord rec = AllocateRecord();
  try {
    // If a NewBlock throws partway, the record is released with the blocks it already got.
    // withVersions is false because the copied OlderVersion belongs to src.
    CopyRecord(src, rec, withValues);
  } catch (...) {
    ReleaseRecord(rec, true, false);
    throw;
  }
  return rec;
}

// Each non-zero handle of buffer src passes to dst, which frees its previous block, and src's
// handle is zeroed so that the block has one owner. A null src entry frees dst's block. A non-null
// src entry with handle 0 leaves dst's block in place, so an unedited field keeps its stored
// value.
void TzamCommon::MoveValues(PzamRecord src, PzamRecord dst) {
  for (int no : FVarFields) {
    const std::uint32_t h = VarHandle(src, no);
    if (h) {
      FreeBlock(VarHandle(dst, no));
      SetVarHandle(dst, no, h);
      SetVarHandle(src, no, 0);
    } else if (VarEntry(src, no)[0] == kSlotNull) {
      FreeBlock(VarHandle(dst, no));
      SetVarHandle(dst, no, 0);
    }
  }
  CopyRecord(src, dst, false);
}

// --- value blocks ---

std::uint32_t TzamCommon::NewBlock(const void* data, std::uint32_t size, std::uint32_t allocSize) {
  // calloc zeroes the block, so with data nullptr and size 0 (as WriteNative calls it) the block
  // is an all-zero area to encode into. For example, allocSize 20 gives 24 bytes whose count is
  // 20. The count stored is allocSize, not size.
  auto* block = static_cast<std::uint8_t*>(std::calloc(1, std::size_t{4} + allocSize));
  if (!block) throw std::bad_alloc();
  StoreAt<std::uint32_t>(block, allocSize);
  CopyBlock(data, block + 4, std::min(size, allocSize));
  // A freed handle is reused, last freed first. A fresh handle equals the new vector size, so
  // handles start at 1 and 0 always means no block.
  if (!FFreeBlocks.empty()) {
    const std::uint32_t h = FFreeBlocks.back();
    FFreeBlocks.pop_back();
    FBlocks[h - 1] = block;
    return h;
  }
  try {
    FBlocks.push_back(block);
  } catch (...) {
    // If the vector cannot grow, the block is freed before the exception passes on, so it is not
    // lost.
    std::free(block);
    throw;
  }
  return static_cast<std::uint32_t>(FBlocks.size());
}

void TzamCommon::FreeBlock(std::uint32_t handle) noexcept {
  // Handle 0, an out-of-range handle or an already emptied entry is ignored, so callers pass a
  // record's handle without checking it first.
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
  // An invalid handle gives an empty view with Data nullptr. The size is the byte count in the
  // block's first four bytes.
  if (handle == 0 || handle > FBlocks.size() || !FBlocks[handle - 1]) return {};
  const std::uint8_t* block = FBlocks[handle - 1];
  return TzamValueView{block + 4, LoadAt<std::uint32_t>(block)};
}

// --- versions ---

bool TzamCommon::PostEdit(PzamRecord buffer, PzamRecord stored, bool anyFieldWritten) {
  TzamStorageLock lock(*this);
  // The check runs under the lock. With no field written, nothing changes, not even RowStatus or
  // FDataChanged.
  if (!anyFieldWritten) return false;
  PzamRecord older = stored->OlderVersion;
  // mtvmAllSinceCheckPoint keeps a version for every post. mtvm1SinceCheckPoint keeps one only
  // when the record has none yet, so later edits keep the state from before the first edit.
  if (FEnableVersioning &&
      (FVersioningMode == mtvmAllSinceCheckPoint || (FVersioningMode == mtvm1SinceCheckPoint && !older))) {
    // The version needs its own copies of the value blocks because MoveValues below frees the
    // stored blocks that the buffer replaces.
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
  // Unlike PostEdit, a delete under versioning always copies the record, whatever the mode. The
  // row keeps its slot and is counted in FDeletedRows.
  if (FEnableVersioning) {
    PzamRecord copy = NewRecordFrom(stored, true);
    copy->RecFlags |= rfStored;
    stored->OlderVersion = copy;
    stored->RowStatus = rsDeleted;
    stored->TxLevel = FTxDepth;
    ++FDeletedRows;
    return false;
  }
  // The slot is freed here, but the record and its value blocks remain for the caller to release.
  return RemoveStoredRecord(stored);
}

const TzamRecord* TzamCommon::OldestVersion(const TzamRecord* rec) noexcept {
  while (rec && rec->OlderVersion) rec = rec->OlderVersion;
  return rec;
}

}  // namespace zam
