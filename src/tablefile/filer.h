#pragma once
// The common part of the typed value stream's writer and reader: the stream
// (referred to, not owned) and a buffer of fixed size through which every
// byte passes. On a plain memory stream the buffer is a window of the
// stream's own storage, lent by the stream (TMemoryStream::LendForReading,
// LendForWriting), which the stream sees used exactly as a copying buffer
// would be; when the stream is used by anyone else meanwhile, the filer
// moves the window's bytes into its own buffer and goes on with that.

#include <cstdint>
#include <memory>

#include "platform/stream.h"

namespace zam {

class TMemoryStream;

class TFiler {
 public:
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  TStream& Stream() const noexcept { return *stream_; }
  std::int32_t BufferSize() const noexcept { return bufferSize_; }

 protected:
  TFiler(TStream& stream, std::int32_t bufferSize);
  ~TFiler();

  TStream* stream_;
  TMemoryStream* memory_ = nullptr;  // the stream, while its storage is lent
  std::unique_ptr<std::uint8_t[]> ownBuffer_;
  std::uint8_t* buffer_ = nullptr;  // the filer's own buffer or the window
  std::int32_t bufferSize_;
  std::uint8_t* pos_ = nullptr;  // next byte to write or to read
  std::uint8_t* end_ = nullptr;  // reader: after the bytes of the last refill; writer: after the buffer
};

}  // namespace zam
