#include "tablefile/filer.h"

#include <typeinfo>

#include "platform/memory_stream.h"

namespace zam {

TFiler::TFiler(TStream& stream, std::int32_t bufferSize)
    : stream_(&stream),
      // A buffer needs room for at least one byte; the table file format
      // never passes less than 16384.
      bufferSize_(bufferSize < 1 ? 1 : bufferSize) {
  // Only the plain class: a derived stream may read and write its own way.
  if (typeid(stream) == typeid(TMemoryStream)) memory_ = static_cast<TMemoryStream*>(&stream);
  // Allocated in any case: a window given back moves into it.
  ownBuffer_.reset(new std::uint8_t[static_cast<std::size_t>(bufferSize_)]);
  buffer_ = ownBuffer_.get();
  pos_ = end_ = buffer_;
}

TFiler::~TFiler() = default;

}  // namespace zam
