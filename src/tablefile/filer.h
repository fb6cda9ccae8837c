#pragma once
// The common part of the typed value stream's writer and reader: the stream
// (referred to, not owned) and a buffer of fixed size through which every
// byte passes.

#include <cstdint>
#include <memory>

#include "platform/stream.h"

namespace zam {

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
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::int32_t bufferSize_;
  std::int32_t bufferPos_ = 0;  // next byte to write or to read
  std::int32_t bufferEnd_ = 0;  // reader: bytes the last refill delivered
};

}  // namespace zam
