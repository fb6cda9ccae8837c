/*
 * Holds the stream's bytes in one realloc'd block: size_ bytes of data within capacity_ bytes of
 * room, and a position that may lie past the end or below zero. Calls that change the storage or
 * the size, or set the position, first call Reclaim, so a borrower copies its window out before
 * that window goes stale. Read and Write copy through the caller's buffer. The Lend calls instead
 * hand out a pointer into the block, and a write loan ends through CommitWindow, EndLoan or
 * Reclaim.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/exceptions.h"

namespace zam {

// Reclaim comes before free, so a borrower still holding a window can copy it out while the block
// still exists.
TMemoryStream::~TMemoryStream() {
  Reclaim();
  std::free(memory_);
}

// The new room is at least 1.5 times the old, rounded up to a multiple of 4096: from 8192, asking
// for 9000 gives 12288; from 0, asking for 10 gives 4096. If that larger block cannot be had,
// exactly `capacity` is tried before throwing; a failed realloc leaves the old block in place.
void TMemoryStream::Reserve(std::int64_t capacity) {
  if (capacity <= capacity_) return;
  // Geometric growth keeps a run of small writes linear in total.
  std::int64_t grown = std::max<std::int64_t>(capacity, capacity_ + capacity_ / 2);
  grown = (grown + 4095) & ~std::int64_t{4095};
  void* p = std::realloc(memory_, static_cast<std::size_t>(grown));
  if (!p) {
    p = std::realloc(memory_, static_cast<std::size_t>(capacity));
    if (!p) throw EStreamError("Out of memory while expanding memory stream");
    grown = capacity;
  }
  memory_ = static_cast<char*>(p);
  capacity_ = grown;
}

// A read changes neither the storage nor the size, and a write window is
// lent only at or past the end, where a read finds nothing: a loan stands.
std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  const std::int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

// Example: with size 10 and position 15, writing 3 bytes zeroes bytes 10 to 14 and leaves both
// size and position at 18. A negative position writes nothing and returns 0.
std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  Reclaim();
  if (count <= 0 || position_ < 0) return 0;
  const std::int64_t end = position_ + count;
  if (end > capacity_) Reserve(end);
  if (position_ > size_) std::memset(memory_ + size_, 0, static_cast<std::size_t>(position_ - size_));
  std::memcpy(memory_ + position_, buffer, static_cast<std::size_t>(count));
  if (end > size_) size_ = end;
  position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Asking for the position changes nothing.
  if (offset != 0 || origin != soFromCurrent) Reclaim();
  // No bounds are checked here: the position may go negative or past the end. Read then returns 0,
  // and Write either returns 0 or zero-fills the gap.
  switch (origin) {
    case soFromBeginning:
      position_ = offset;
      break;
    case soFromCurrent:
      position_ += offset;
      break;
    case soFromEnd:
      position_ = size_ + offset;
      break;
  }
  return position_;
}

// Shrinking keeps the block at its current capacity, since Reserve only ever grows it.
void TMemoryStream::SetSize(std::int64_t newSize) {
  Reclaim();
  if (newSize < 0) throw EStreamError("Invalid stream size");
  Reserve(newSize);
  size_ = newSize;
  if (position_ > newSize) position_ = newSize;
}

// The source is read straight into the block after SetSize, so it must deliver exactly its Size()
// bytes or ReadBuffer throws.
void TMemoryStream::LoadFromStream(TStream& source) {
  Reclaim();
  source.SetPosition(0);
  const std::int64_t count = source.Size();
  SetSize(count);
  if (count != 0) source.ReadBuffer(memory_, count);
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) {
  if (size_ != 0) target.WriteBuffer(memory_, size_);
}

void TMemoryStream::Clear() {
  Reclaim();
  std::free(memory_);
  memory_ = nullptr;
  size_ = capacity_ = position_ = 0;
}

// A loan already held by this same borrower is simply dropped, not returned, because the new
// window replaces it; another borrower's loan is reclaimed. Example: with size 10, position 7 and
// count 5, n is 3 and the position becomes 10.
const std::uint8_t* TMemoryStream::LendForReading(TBorrower& borrower, std::int64_t count, std::int64_t& n) {
  if (borrower_ != &borrower) Reclaim();
  borrower_ = nullptr;
  n = count <= 0 || position_ < 0 || position_ >= size_ ? 0 : std::min(count, size_ - position_);
  if (n == 0) return nullptr;
  const char* window = memory_ + position_;
  position_ += n;
  borrower_ = &borrower;
  return reinterpret_cast<const std::uint8_t*>(window);
}

// Reserve can throw, so the throw is caught here to keep the method noexcept. On null, the
// borrower falls back to Write.
std::uint8_t* TMemoryStream::LendForWriting(TBorrower& borrower, std::int64_t count) noexcept {
  if (borrower_ != &borrower) Reclaim();
  borrower_ = nullptr;
  if (position_ < size_ || count <= 0) return nullptr;
  try {
    Reserve(position_ + count);
  } catch (...) {
    return nullptr;  // the borrower writes through a buffer, and Write reports the failure
  }
  borrower_ = &borrower;
  return reinterpret_cast<std::uint8_t*>(memory_ + position_);
}

// Works like Write without the copy, because the bytes are already in place. With size 4, position
// 6 and count 3, bytes 4 and 5 are zeroed, and size and position both become 9.
void TMemoryStream::CommitWindow(std::int64_t count) noexcept {
  borrower_ = nullptr;
  const std::int64_t end = position_ + count;
  if (position_ > size_) std::memset(memory_ + size_, 0, static_cast<std::size_t>(position_ - size_));
  if (end > size_) size_ = end;
  position_ = end;
}

}  // namespace zam
