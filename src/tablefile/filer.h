#pragma once
// The common part of the typed value stream's writer and reader: the stream
// (referred to, not owned) and a buffer of fixed size through which every
// byte passes. A reader of a plain memory stream takes its bytes in place:
// its buffer is then a window of the stream's own storage, moved along as
// a copying buffer would be.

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
  // `inPlace`: a plain memory stream lends its storage instead of a buffer
  // of the filer's own.
  TFiler(TStream& stream, std::int32_t bufferSize, bool inPlace);
  ~TFiler();

  TStream* stream_;
  TMemoryStream* memory_ = nullptr;  // the stream, when its storage is used in place
  std::unique_ptr<std::uint8_t[]> ownBuffer_;
  std::uint8_t* buffer_ = nullptr;  // the filer's own buffer or the window
  std::int32_t bufferSize_;
  std::uint8_t* pos_ = nullptr;  // next byte to write or to read
  std::uint8_t* end_ = nullptr;  // reader: after the bytes of the last refill; writer: after the buffer
};

}  // namespace zam
