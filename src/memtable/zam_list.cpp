/*
 * Implements the chunked list as a malloc'd array of chunks, each with its own malloc'd item
 * block, capacity and count, plus the total count, half of it, and a cached chunk with its start.
 * Locate maps a position to a chunk, first trying the cached chunk and its neighbours, then
 * walking from the nearer end. Get and Put use the cache inline and fall back here. Add and Insert
 * grow a chunk along the capacity ladder, and Insert splits a full 2000-item chunk. Delete frees a
 * chunk once it is empty, and each change leaves the cache either -1 or correct. An allocation
 * failure throws std::bad_alloc.
 */
#include "memtable/zam_list.h"

#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "memtable/zam_move.h"
#include "platform/exceptions.h"

namespace zam {

namespace {

// Capacity a chunk gets when it must take one more item: +100 below 1000,
// +1000 below 10000 (so 100, 200, ... 1000, 2000 under the 2000-item cap).
std::int32_t NextCapacity(std::int32_t capacity) noexcept { return capacity < 1000 ? capacity + 100 : capacity + 1000; }

// The smallest capacity of that ladder that holds n items.
std::int32_t CapacityFor(int n) noexcept {
  // For example, n = 1500 climbs 100, 200, ... 1000, and then NextCapacity(1000) = 2000 holds it.
  // n = 250 gives 300.
  std::int32_t capacity = 100;
  while (capacity < n) capacity = NextCapacity(capacity);
  return capacity;
}

void** AllocItems(std::int32_t capacity) {
  void* p = std::malloc(static_cast<std::size_t>(capacity) * sizeof(void*));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<void**>(p);
}

[[noreturn]] void IndexError(int index) {
  throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

TzamListCore::TzamListCore(const TzamListCore& other) {
  // Appending item by item gives the copy its own chunks, built along Add's ladder rather than the
  // source's layout.
  other.ForEach([this](void* item) { Add(item); });
}

TzamListCore& TzamListCore::operator=(const TzamListCore& other) {
  if (this != &other) {
    // Copying first and then moving leaves this list unchanged if the copy throws.
    TzamListCore copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TzamListCore::TzamListCore(TzamListCore&& other) noexcept
    : chunks_(std::exchange(other.chunks_, nullptr)),
      chunkCount_(std::exchange(other.chunkCount_, 0)),
      chunkAlloc_(std::exchange(other.chunkAlloc_, 0)),
      count_(std::exchange(other.count_, 0)),
      half_(std::exchange(other.half_, 0)) {
  // The source has no chunks now, so its cache must not point into them.
  other.cacheChunk_ = -1;
}

TzamListCore& TzamListCore::operator=(TzamListCore&& other) noexcept {
  if (this != &other) {
    // This list's own chunks are freed before it takes over the other's.
    Clear();
    chunks_ = std::exchange(other.chunks_, nullptr);
    chunkCount_ = std::exchange(other.chunkCount_, 0);
    chunkAlloc_ = std::exchange(other.chunkAlloc_, 0);
    count_ = std::exchange(other.count_, 0);
    half_ = std::exchange(other.half_, 0);
    other.cacheChunk_ = -1;
  }
  return *this;
}

TzamListCore::~TzamListCore() { Clear(); }

int TzamListCore::ChunkItemCount(int c) const noexcept { return c >= 0 && c < chunkCount_ ? chunks_[c].count : 0; }

int TzamListCore::ChunkCapacity(int c) const noexcept { return c >= 0 && c < chunkCount_ ? chunks_[c].capacity : 0; }

void TzamListCore::CheckIndex(int index, int limit) const {
  if (index < 0 || index > limit) IndexError(index);
}

// For example, if the cached chunk 3 starts at 4000 with 2000 items and chunk 4 has 2000 items,
// index 6100 moves the cache to chunk 4 starting at 6000.
void TzamListCore::Locate(int index, int& chunk, int& start) const noexcept {
  // Sequential access: the remembered chunk or one of its neighbours.
  if (cacheChunk_ >= 0 && cacheChunk_ < chunkCount_) {
    const int c = cacheChunk_;
    const int s = cacheStart_;
    const int n = chunks_[c].count;
    if (index >= s) {
      if (index < s + n) {
        chunk = c;
        start = s;
        return;
      }
      if (c + 1 < chunkCount_ && index < s + n + chunks_[c + 1].count) {
        chunk = cacheChunk_ = c + 1;
        start = cacheStart_ = s + n;
        return;
      }
    } else if (c > 0 && index >= s - chunks_[c - 1].count) {
      chunk = cacheChunk_ = c - 1;
      start = cacheStart_ = s - chunks_[c - 1].count;
      return;
    }
  }
  // For example, with count 10000, index 9500 is found by walking back from the last chunk. Both
  // loops end because index < count_.
  if (index < half_) {
    int s = 0;
    int c = 0;
    while (index >= s + chunks_[c].count) {
      s += chunks_[c].count;
      ++c;
    }
    chunk = c;
    start = s;
  } else {
    int end = count_;
    int c = chunkCount_ - 1;
    while (index < end - chunks_[c].count) {
      end -= chunks_[c].count;
      --c;
    }
    chunk = c;
    start = end - chunks_[c].count;
  }
  cacheChunk_ = chunk;
  cacheStart_ = start;
}

void TzamListCore::GrowChunk(Chunk& ch) {
  const std::int32_t capacity = NextCapacity(ch.capacity);
  // realloc of a null block acts as malloc, so a chunk made with capacity 0 gets 100 on its first
  // item. On failure the old block and ch stay as they were.
  void* p = std::realloc(ch.items, static_cast<std::size_t>(capacity) * sizeof(void*));
  if (p == nullptr) throw std::bad_alloc();
  ch.items = static_cast<void**>(p);
  ch.capacity = capacity;
}

void TzamListCore::InsertChunkAt(int at, int capacity) {
  if (chunkCount_ == chunkAlloc_) {
    // The chunk array doubles, 4, 8, 16 and so on, and realloc may move it. The item block is
    // allocated before the shift, so a throw there leaves the chunk count unchanged.
    const int alloc = chunkAlloc_ == 0 ? 4 : chunkAlloc_ * 2;
    void* p = std::realloc(chunks_, static_cast<std::size_t>(alloc) * sizeof(Chunk));
    if (p == nullptr) throw std::bad_alloc();
    chunks_ = static_cast<Chunk*>(p);
    chunkAlloc_ = alloc;
  }
  void** items = capacity > 0 ? AllocItems(capacity) : nullptr;
  MoveBlock(chunks_ + at, chunks_ + at + 1, static_cast<std::size_t>(chunkCount_ - at) * sizeof(Chunk));
  chunks_[at] = Chunk{items, capacity, 0};
  ++chunkCount_;
}

void TzamListCore::RemoveChunkAt(int at) noexcept {
  std::free(chunks_[at].items);
  MoveBlock(chunks_ + at + 1, chunks_ + at, static_cast<std::size_t>(chunkCount_ - at - 1) * sizeof(Chunk));
  --chunkCount_;
  // With no chunks left, the array is freed too, so an emptied list holds no memory, as after
  // Clear.
  if (chunkCount_ == 0) {
    std::free(chunks_);
    chunks_ = nullptr;
    chunkAlloc_ = 0;
  }
}

void* TzamListCore::GetLocated(int index) const {
  // The check comes first because Locate needs 0 <= index < count_.
  if (index < 0 || index >= count_) IndexError(index);
  int c, s;
  Locate(index, c, s);
  return chunks_[c].items[index - s];
}

void TzamListCore::PutLocated(int index, void* item) {
  if (index < 0 || index >= count_) IndexError(index);
  int c, s;
  Locate(index, c, s);
  chunks_[c].items[index - s] = item;
}

void* TzamListCore::Last() const {
  if (count_ == 0) IndexError(-1);
  // Every chunk holds at least one item, so the last chunk's count - 1 is a valid slot.
  const Chunk& ch = chunks_[chunkCount_ - 1];
  return ch.items[ch.count - 1];
}

int TzamListCore::AddSlow(void* item) {
  if (count_ == kMaxCount) {
    throw ERangeError("List capacity out of bounds (" + std::to_string(count_) + ")");
  }
  // A new chunk starts only when the last one is full at 2000. A full chunk below that grows
  // instead. For example, 1000/1000 grows to 2000, while 2000/2000 gets a new chunk that then
  // grows to 100.
  if (chunkCount_ == 0 || (chunks_[chunkCount_ - 1].count == chunks_[chunkCount_ - 1].capacity &&
                           chunks_[chunkCount_ - 1].count >= kMaxChunkCount)) {
    InsertChunkAt(chunkCount_, 0);
  }
  Chunk& ch = chunks_[chunkCount_ - 1];
  if (ch.count == ch.capacity) GrowChunk(ch);
  ch.items[ch.count++] = item;
  SetCount(count_ + 1);
  return count_ - 1;
}

void TzamListCore::Insert(int index, void* item) {
  CheckIndex(index, count_);
  // Appending goes through Add because Locate accepts only positions below count_.
  if (index == count_) {
    Add(item);
    return;
  }
  int c, s;
  Locate(index, c, s);
  const int local = index - s;
  if (chunks_[c].count == chunks_[c].capacity) {
    if (chunks_[c].count >= kMaxChunkCount) {
      // Split: a new chunk after this one takes the items from local on.
      const int tail = chunks_[c].count - local;
      // For example, a full chunk of 2000 split at local 500 moves a tail of 1500 to a new chunk
      // of capacity CapacityFor(1500) = 2000. The first chunk keeps 500 items plus the new one,
      // 501 in all, and still starts at s, so the cache stays on it.
      InsertChunkAt(c + 1, CapacityFor(tail));  // may move chunks_
      Chunk& first = chunks_[c];
      Chunk& second = chunks_[c + 1];
      CopyBlock(first.items + local, second.items, static_cast<std::size_t>(tail) * sizeof(void*));
      second.count = static_cast<std::uint16_t>(tail);
      first.items[local] = item;
      first.count = static_cast<std::uint16_t>(local + 1);
      SetCount(count_ + 1);
      cacheChunk_ = c;
      cacheStart_ = s;
      return;
    }
    // A full chunk below 2000 grows in place, so chunks split only at 2000.
    GrowChunk(chunks_[c]);
  }
  Chunk& ch = chunks_[c];
  // The cached chunk is c with start s, and inserting into c leaves its start unchanged, so the
  // cache stays true.
  MoveBlock(ch.items + local, ch.items + local + 1, static_cast<std::size_t>(ch.count - local) * sizeof(void*));
  ch.items[local] = item;
  ++ch.count;
  SetCount(count_ + 1);
}

void TzamListCore::Delete(int index) {
  if (index < 0 || index >= count_) IndexError(index);
  int c, s;
  Locate(index, c, s);
  Chunk& ch = chunks_[c];
  const int local = index - s;
  // Chunk c still starts at s, so the cache set by Locate stays true unless the chunk empties.
  MoveBlock(ch.items + local + 1, ch.items + local, static_cast<std::size_t>(ch.count - local - 1) * sizeof(void*));
  --ch.count;
  SetCount(count_ - 1);
  if (ch.count == 0) {
    RemoveChunkAt(c);
    // The chunk that followed now starts where the removed one did.
    cacheChunk_ = c < chunkCount_ ? c : -1;
    cacheStart_ = s;
  }
}

// Resets everything, so the list can be reused as if new.
void TzamListCore::Clear() noexcept {
  for (int c = 0; c < chunkCount_; ++c) std::free(chunks_[c].items);
  std::free(chunks_);
  chunks_ = nullptr;
  chunkCount_ = 0;
  chunkAlloc_ = 0;
  SetCount(0);
  cacheChunk_ = -1;
  cacheStart_ = 0;
}

// Scans from the front without the cache and returns the first match.
int TzamListCore::IndexOf(void* item) const noexcept {
  int pos = 0;
  for (int c = 0; c < chunkCount_; ++c) {
    const Chunk& ch = chunks_[c];
    for (int k = 0; k < ch.count; ++k, ++pos) {
      if (ch.items[k] == item) return pos;
    }
  }
  return -1;
}

}  // namespace zam
