#pragma once
// TzamRecordPool: the memory of a storage's records.
//
// All records of one layout have the same size, so they are carved out of
// slabs (large blocks, each holding many records) instead of taking one
// heap allocation each: no per-record heap header, no allocator search, and
// the records of a table lie next to each other. A released record goes on
// its size class's free list and is reused last in, first out; Trim gives
// whole slabs back once no record of their class is left (after a clear).
//
// A record remembers its size class in its header (PoolClass), so records
// of an earlier layout that are still alive (a buffer, a row being loaded)
// go back to the class they came from. Records too large for a slab, and
// records allocated while every class number is taken, come from the heap
// one by one (PoolClass 0).
//
// Under AddressSanitizer every byte of a slab that is not a live record is
// poisoned, so a use after release or an overrun into the next record is
// still reported.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "memtable/zam_record.h"

namespace zam {

class TzamRecordPool {
 public:
  TzamRecordPool() = default;
  ~TzamRecordPool();
  TzamRecordPool(const TzamRecordPool&) = delete;
  TzamRecordPool& operator=(const TzamRecordPool&) = delete;

  // The size of the records Allocate hands out from now on.
  void SetRecordSize(std::size_t size);
  std::size_t RecordSize() const noexcept { return FRecordSize; }
  // An uninitialised record of RecordSize() bytes (header PoolClass set);
  // std::bad_alloc when memory runs out.
  PzamRecord Allocate();
  void Release(PzamRecord rec) noexcept;
  // Frees the slabs of every class without live records.
  void Trim() noexcept;

  // Live records of all classes (for tests and diagnostics).
  std::size_t LiveCount() const noexcept;
  std::size_t SlabCount() const noexcept;

  // Records larger than this come from the heap one by one.
  static constexpr std::size_t kMaxPooledSize = 16 * 1024;

 private:
  struct Slab {
    std::uint8_t* Memory;
    std::size_t Bytes;
  };
  struct SizeClass {
    std::size_t SlotSize = 0;    // record size rounded up to the alignment
    std::size_t RecordSize = 0;  // the bytes a record of this class uses
    std::vector<Slab> Slabs;
    void* FreeList = nullptr;      // released slots, linked through their first bytes
    std::uint8_t* Bump = nullptr;  // unused rest of the newest slab
    std::uint8_t* BumpEnd = nullptr;
    std::size_t Live = 0;
    std::size_t NextSlabBytes = 0;
  };

  PzamRecord AllocateFrom(SizeClass& c, std::uint16_t tag);
  void NewSlab(SizeClass& c);
  static void FreeSlabs(SizeClass& c) noexcept;
  // The class for FRecordSize: one of the same size, else an empty one,
  // else a new one; 0 when none can be had.
  std::uint16_t ClassFor(std::size_t size);

  std::vector<std::unique_ptr<SizeClass>> FClasses;  // class number - 1
  std::size_t FRecordSize = 0;
  std::uint16_t FCurrent = 0;  // class of FRecordSize; 0: heap
};

}  // namespace zam
