/*
 * Carves fixed-size records out of per-class slabs. SetRecordSize picks the current class through
 * ClassFor, and Allocate takes a slot from that class's free list or else from the bump range of
 * its newest slab. Release finds the class through the record's PoolClass tag and pushes the slot
 * back onto that class's free list. A class frees its slabs when its last record goes and it is
 * not the current class. Records of class 0 use malloc and free directly.
 */
#include "memtable/zam_record_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZAM_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAM_POOL_ASAN 1
#endif
#endif

#ifdef ZAM_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zam {
namespace {

constexpr std::size_t kAlign = alignof(TzamRecord);
// Slabs start small (a table of a few dozen rows keeps little memory) and
// double up to this size.
constexpr std::size_t kFirstSlabBytes = 4096;
constexpr std::size_t kMaxSlabBytes = 1024 * 1024;
constexpr std::size_t kMaxClasses = 0xFFFF;

void Poison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) noexcept {
#ifdef ZAM_POOL_ASAN
  __asan_poison_memory_region(p, n);
#endif
}

void Unpoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) noexcept {
#ifdef ZAM_POOL_ASAN
  __asan_unpoison_memory_region(p, n);
#endif
}

}  // namespace

TzamRecordPool::~TzamRecordPool() {
  for (auto& c : FClasses) FreeSlabs(*c);
}

void TzamRecordPool::SetRecordSize(std::size_t size) {
  // The same size is looked up again only when it was pooled-sized yet got no class, for example
  // the first call or a moment when every class number was taken.
  if (size == FRecordSize && (FCurrent != 0 || size > kMaxPooledSize)) return;
  const std::uint16_t previous = FCurrent;
  FRecordSize = size;
  FCurrent = size > kMaxPooledSize ? 0 : ClassFor(size);
  // A class left behind without records gives its slabs back at once.
  if (previous != 0 && previous != FCurrent && FClasses[previous - 1]->Live == 0) FreeSlabs(*FClasses[previous - 1]);
}

std::uint16_t TzamRecordPool::ClassFor(std::size_t size) {
  // A slot holds at least one pointer because the free list stores its link in a slot's first
  // bytes. With kAlign 8, a size of 45 rounds to 48 and a size of 3 to 8.
  const std::size_t slot = (std::max(size, sizeof(void*)) + kAlign - 1) / kAlign * kAlign;
  for (std::size_t i = 0; i < FClasses.size(); ++i) {
    if (FClasses[i]->RecordSize == size) return static_cast<std::uint16_t>(i + 1);
  }
  std::size_t found = FClasses.size();
  for (std::size_t i = 0; i < FClasses.size(); ++i) {
    if (FClasses[i]->Live == 0) {
      found = i;
      break;
    }
  }
  if (found == FClasses.size()) {
    // Class numbers must fit the 16-bit PoolClass, so once 65535 classes exist a new size gets 0
    // and its records come from the heap.
    if (FClasses.size() >= kMaxClasses) return 0;
    FClasses.push_back(std::make_unique<SizeClass>());
  }
  SizeClass& c = *FClasses[found];
  // A reused empty class may still hold slabs cut for another slot size, so they are dropped
  // before the new sizes are set.
  FreeSlabs(c);
  c.SlotSize = slot;
  c.RecordSize = size;
  return static_cast<std::uint16_t>(found + 1);
}

PzamRecord TzamRecordPool::Allocate() {
  if (FCurrent == 0) {
    // The block is never smaller than the header, so writing PoolClass stays inside it.
    auto* rec = static_cast<PzamRecord>(std::malloc(std::max(FRecordSize, sizeof(TzamRecord))));
    if (!rec) throw std::bad_alloc();
    rec->PoolClass = 0;
    return rec;
  }
  return AllocateFrom(*FClasses[FCurrent - 1], FCurrent);
}

PzamRecord TzamRecordPool::AllocateFrom(SizeClass& c, std::uint16_t tag) {
  void* p;
  if (c.FreeList) {
    p = c.FreeList;
    // Only RecordSize bytes are unpoisoned, so the slot's padding stays poisoned and an overrun
    // into it is reported. The link is read after unpoisoning.
    Unpoison(p, c.RecordSize);
    std::memcpy(&c.FreeList, p, sizeof(void*));
  } else {
    // The unused rest of the old slab, less than one slot, is left poisoned and is never handed
    // out.
    if (static_cast<std::size_t>(c.BumpEnd - c.Bump) < c.SlotSize) NewSlab(c);
    p = c.Bump;
    c.Bump += c.SlotSize;
    Unpoison(p, c.RecordSize);
  }
  ++c.Live;
  auto* rec = static_cast<PzamRecord>(p);
  rec->PoolClass = tag;
  return rec;
}

void TzamRecordPool::NewSlab(SizeClass& c) {
  const std::size_t want = std::max(c.NextSlabBytes, kFirstSlabBytes);
  // The slab is rounded down to whole slots, with at least one slot. For example, a slot of 48
  // with want 4096 gives 85 slots, 4080 bytes.
  const std::size_t bytes = std::max<std::size_t>(1, want / c.SlotSize) * c.SlotSize;
  // Reserving first means push_back cannot throw after malloc has succeeded, so the new slab
  // cannot be lost.
  c.Slabs.reserve(c.Slabs.size() + 1);
  auto* slab = static_cast<std::uint8_t*>(std::malloc(bytes));
  if (!slab) throw std::bad_alloc();
  c.Slabs.push_back(Slab{slab, bytes});
  Poison(slab, bytes);
  c.Bump = slab;
  c.BumpEnd = slab + bytes;
  c.NextSlabBytes = std::min(want * 2, kMaxSlabBytes);
}

void TzamRecordPool::Release(PzamRecord rec) noexcept {
  if (!rec) return;
  const std::uint16_t tag = rec->PoolClass;
  if (tag == 0 || tag > FClasses.size()) {
    std::free(rec);
    return;
  }
  SizeClass& c = *FClasses[tag - 1];
  // The link is written before the slot is poisoned. AllocateFrom unpoisons the slot again before
  // it reads the link.
  std::memcpy(static_cast<void*>(rec), &c.FreeList, sizeof(void*));
  c.FreeList = rec;
  Poison(rec, c.SlotSize);
  --c.Live;
  if (c.Live == 0 && tag != FCurrent) FreeSlabs(c);
}

void TzamRecordPool::FreeSlabs(SizeClass& c) noexcept {
  for (const Slab& slab : c.Slabs) {
    // The memory is unpoisoned before free, so the heap's later reuse of these bytes is not
    // reported.
    Unpoison(slab.Memory, slab.Bytes);
    std::free(slab.Memory);
  }
  c.Slabs.clear();
  c.Slabs.shrink_to_fit();
  c.FreeList = nullptr;
  c.Bump = c.BumpEnd = nullptr;
  // Resetting NextSlabBytes makes the class start again from a 4 KiB slab.
  c.NextSlabBytes = 0;
}

void TzamRecordPool::Trim() noexcept {
  for (auto& c : FClasses) {
    if (c->Live == 0) FreeSlabs(*c);
  }
}

std::size_t TzamRecordPool::LiveCount() const noexcept {
  std::size_t n = 0;
  for (const auto& c : FClasses) n += c->Live;
  return n;
}

std::size_t TzamRecordPool::SlabCount() const noexcept {
  std::size_t n = 0;
  for (const auto& c : FClasses) n += c->Slabs.size();
  return n;
}

}  // namespace zam
