#include "tablefile/writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ansi.h"
#include "platform/code_page_cache.h"
#include "platform/exceptions.h"
#include "tablefile/utf8_code_units.h"

namespace zam {

TWriter::TWriter(TStream& stream, std::int32_t bufferSize) : TFiler(stream, bufferSize) {
  end_ = buffer_ + bufferSize_;
  if (memory_) OpenWindow();
}

TWriter::~TWriter() {
  // The last bytes, without taking another window.
  if (InWindow()) {
    if (pos_ != buffer_) memory_->CommitWindow(pos_ - buffer_);
    memory_->EndLoan(*this);
    return;
  }
  try {
    if (pos_ != buffer_) stream_->WriteBuffer(buffer_, pos_ - buffer_);
  } catch (...) {
    // Nothing can be reported from here; FlushOut before destruction does.
  }
}

void TWriter::OpenWindow() noexcept {
  if (std::uint8_t* window = memory_->LendForWriting(*this, bufferSize_)) {
    buffer_ = pos_ = window;
    end_ = window + bufferSize_;
    return;
  }
  buffer_ = pos_ = ownBuffer_.get();
  end_ = buffer_ + bufferSize_;
}

void TWriter::ReturnWindow() noexcept {
  const std::int64_t count = pos_ - buffer_;
  std::memcpy(ownBuffer_.get(), buffer_, static_cast<std::size_t>(count));
  buffer_ = ownBuffer_.get();
  pos_ = buffer_ + count;
  end_ = buffer_ + bufferSize_;
  memory_ = nullptr;
}

void TWriter::FlushOut() {
  if (pos_ == buffer_) return;
  const std::int64_t count = pos_ - buffer_;
  pos_ = buffer_;
  if (InWindow()) {
    // The window's bytes become the stream's as a write of them would.
    memory_->CommitWindow(count);
  } else {
    stream_->WriteBuffer(buffer_, count);
  }
  if (memory_) OpenWindow();
}

void TWriter::WriteSlow(const std::uint8_t* data, std::int64_t count) {
  while (count > 0) {
    if (pos_ == end_) FlushOut();
    const std::int64_t n = std::min<std::int64_t>(count, end_ - pos_);
    std::memcpy(pos_, data, static_cast<std::size_t>(n));
    pos_ += n;
    data += n;
    count -= n;
  }
}

void TWriter::PutSignature() { Write("TPF0", 4); }

void TWriter::PutCountedBytes(ValueTag tag, std::string_view bytes) {
  // The count is a signed 32-bit field.
  if (bytes.size() > 0x7FFFFFFF) throw EWriteError("Text too long for stream");
  const auto n = static_cast<std::uint32_t>(bytes.size());
  const std::uint8_t head[5] = {tag, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  Write(head, 5);
  if (!bytes.empty()) {
    if (end_ - pos_ >= static_cast<std::int64_t>(bytes.size()))
      Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    else
      WriteSlow(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
  }
}

void TWriter::PutWString(std::u16string_view wide) {
  if (wide.size() > 0x3FFFFFFF) throw EWriteError("Text too long for stream");
  std::string bytes(wide.size() * 2, '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  const auto n = static_cast<std::uint32_t>(wide.size());
  const std::uint8_t head[5] = {tagWString, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  Write(head, 5);
  if (!bytes.empty())
    WriteSlow(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
}

// Short 7-bit text that fits the buffer is the common case: it is handled
// before the other forms, which need a frame of their own.
void TWriter::PutStringGeneral(std::string_view s) {
  const auto n = static_cast<std::int64_t>(s.size());
  std::uint8_t* p = pos_;
  if (n <= 255 && end_ - p >= n + 2 && IsSevenBit(s)) {
    p[0] = tagString;
    p[1] = static_cast<std::uint8_t>(n);
    std::memcpy(p + 2, s.data(), static_cast<std::size_t>(n));
    pos_ = p + n + 2;
    return;
  }
  PutStringSlow(s);
}

void TWriter::PutStringSlow(std::string_view s) {
  // 7-bit text converts to itself (code page 950 keeps ASCII as it is), so
  // only text with a byte of 0x80 or above needs the UTF-8 comparison.
  if (!IsSevenBit(s)) {
    const std::string utf8 = CodeUnitsToUtf8Bytes(CachedAnsiToWide(s));
    if (utf8 != s) {
      PutCountedBytes(tagUTF8String, utf8);
      return;
    }
  }
  if (s.size() <= 255) {
    const auto n = static_cast<std::int32_t>(s.size());
    const std::uint8_t head[2] = {tagString, static_cast<std::uint8_t>(n)};
    Write(head, 2);
    Write(s.data(), n);
  } else {
    PutCountedBytes(tagLString, s);
  }
}

void TWriter::PutFloatSlow(const Extended& value) {
  std::uint8_t bytes[11];
  bytes[0] = tagExtended;
  std::memcpy(bytes + 1, value.bytes, 10);
  Write(bytes, 11);
}

}  // namespace zam
