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

 private:
  void Reserve(std::int64_t capacity);

  char* memory_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace zam
