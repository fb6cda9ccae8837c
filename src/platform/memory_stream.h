#pragma once
// A stream over a growable block of memory.

#include <cstdint>

#include "platform/stream.h"

namespace zam {

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }
  // Grows (new bytes undefined) or cuts the data; a position past the new
  // end moves to the end.
  void SetSize(std::int64_t newSize) override;

  // The data: Size() bytes; the pointer is valid until the size grows.
  void* Memory() noexcept { return memory_; }
  const void* Memory() const noexcept { return memory_; }

  // Replaces the data by the whole of `source`, read from its beginning;
  // the position becomes 0.
  void LoadFromStream(TStream& source);
  // Writes the whole data to `target` at its current position.
  void SaveToStream(TStream& target);
  // Releases the memory: size and position 0.
  void Clear();

  // Lending the storage: a reader or writer of typed values may work in a
  // window of the storage itself instead of copying through a buffer of its
  // own. The stream's size and position move as that buffer's reads and
  // writes would move them. Any other call that could change the storage
  // or the size, or set the position (a read only moves it over bytes that
  // no write window holds), first has the borrower take its window back
  // into a buffer of its own (TBorrower::ReturnWindow), so the stream sees
  // exactly the calls the buffer would have made. One borrower at a time.
  class TBorrower {
   public:
    // The window is no longer valid after this call; it must not throw.
    virtual void ReturnWindow() noexcept = 0;

   protected:
    ~TBorrower() = default;
  };
  // The bytes that Read(count) would deliver, in place: their count in `n`
  // (0 when a read would deliver none), the position moved over them.
  const std::uint8_t* LendForReading(TBorrower& borrower, std::int64_t count, std::int64_t& n);
  // Room for `count` bytes at the position, for bytes that become the
  // stream's only through CommitWindow; null (nothing lent) unless the
  // position is at or past the end (the window must hold none of the
  // stream's bytes) and the room can be had.
  std::uint8_t* LendForWriting(TBorrower& borrower, std::int64_t count) noexcept;
  // Takes the first `count` bytes of the write window as Write would take
  // them (count > 0, at most the room lent), and ends the loan.
  void CommitWindow(std::int64_t count) noexcept;
  // Ends the loan of `borrower`, if it holds one.
  void EndLoan(const TBorrower& borrower) noexcept {
    if (borrower_ == &borrower) borrower_ = nullptr;
  }

 private:
  void Reserve(std::int64_t capacity);
  void Reclaim() noexcept {
    if (TBorrower* b = borrower_) {
      borrower_ = nullptr;
      b->ReturnWindow();
    }
  }

  TBorrower* borrower_ = nullptr;

  char* memory_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace zam
