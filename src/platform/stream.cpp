/*
 * Builds the non-virtual helpers on the virtual calls: Size comes from Seek, the Buffer calls come
 * from Read and Write with a count check, and CopyFrom comes from the Buffer calls.
 */
#include "platform/stream.h"

#include <algorithm>
#include <memory>

#include "platform/exceptions.h"

namespace zam {

// The position is restored afterwards, so the call leaves it where it was.
std::int64_t TStream::Size() {
  const std::int64_t position = Seek(0, soFromCurrent);
  const std::int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// Copies through one heap buffer of min(count, 61440) bytes, and at least 1 byte: a count of
// 100000 moves 61440 bytes and then 38560. A short read or write throws partway through, leaving
// the bytes already copied in place.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const std::int64_t result = count;
  constexpr std::int64_t kChunk = 61440;
  const auto chunk = std::min(count, kChunk);
  std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(std::max<std::int64_t>(chunk, 1))]);
  while (count > 0) {
    const std::int64_t n = std::min(count, kChunk);
    source.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    count -= n;
  }
  return result;
}

}  // namespace zam
