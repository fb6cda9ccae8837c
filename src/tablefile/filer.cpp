#include "tablefile/filer.h"

namespace zam {

TFiler::TFiler(TStream& stream, std::int32_t bufferSize)
    : stream_(&stream),
      // A buffer needs room for at least one byte; the table file format
      // never passes less than 16384.
      bufferSize_(bufferSize < 1 ? 1 : bufferSize) {
  buffer_.reset(new std::uint8_t[static_cast<std::size_t>(bufferSize_)]);
}

TFiler::~TFiler() = default;

}  // namespace zam
