#pragma once
// Reads typed values from a stream through the filer's buffer. Input begins
// at the stream's position when the reader is created; at destruction the
// stream is moved back over the bytes read ahead, so it stands just after
// the last byte consumed.

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/extended.h"
#include "platform/memory_stream.h"
#include "tablefile/filer.h"
#include "tablefile/value_tag.h"

namespace zam {

class TReader : public TFiler, private TMemoryStream::TBorrower {
 public:
  TReader(TStream& stream, std::int32_t bufferSize);
  ~TReader();

  // EReadError "Invalid stream format" unless the next four bytes are "TPF0".
  void GetSignature();
  // tagInt8/16/32; any other tag stays consumed and fails with EReadError
  // "Invalid property value".
  std::int32_t GetInteger() {
    if (end_ - pos_ >= 5) {
      std::uint8_t* p = pos_;
      switch (p[0]) {
        case tagInt8:
          pos_ = p + 2;
          return static_cast<std::int8_t>(p[1]);
        case tagInt16:
          pos_ = p + 3;
          return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[1] | p[2] << 8));
        case tagInt32:
          pos_ = p + 5;
          return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[1]) | static_cast<std::uint32_t>(p[2]) << 8 |
                                           static_cast<std::uint32_t>(p[3]) << 16 |
                                           static_cast<std::uint32_t>(p[4]) << 24);
        default:
          break;
      }
    }
    return GetIntegerSlow();
  }
  // tagExtended, tagInt64 or what GetInteger accepts.
  Extended GetFloat() {
    Extended value;
    std::uint8_t* p = pos_;
    if (end_ - p >= 11 && p[0] == tagExtended) {
      std::memcpy(value.bytes, p + 1, 10);
      pos_ = p + 11;
      return value;
    }
    return GetFloatSlow();
  }
  // tagString, tagLString, tagUTF8String or tagWString, as ANSI text.
  std::string GetString();
  // The same into `out`, reusing its storage.
  void GetString(std::string& out);
  // A tagString or tagUTF8String value whose bytes are buffered and number
  // at most `room`: its ANSI text (as GetString gives it) written to `out`,
  // its length in `length`, the value consumed. False, with nothing
  // consumed, for every other value; `out` may have been written to.
  bool GetBufferedText(char* out, std::size_t room, std::size_t& length);
  // tagWString only, as the UTF-16 code units it holds (no conversion);
  // any other tag stays consumed and fails with "Invalid property value".
  std::u16string GetWString();
  // Consumes one byte: true only for tagTrue.
  bool GetBoolean() { return ReadByte() == tagTrue; }
  void GetListStart() { ExpectTag(tagList); }
  void GetListEnd() { ExpectTag(tagNull); }
  bool AtListEnd() { return PeekTag() == tagNull; }
  ValueTag PeekTag() {
    const std::uint8_t b = ReadByte();
    --pos_;  // the byte just read is still in the buffer
    return static_cast<ValueTag>(b);
  }
  // Consumes one complete value of any tag. Nesting deeper than
  // kMaxNesting lists or collections fails with EReadError.
  void SkipOneValue() { SkipValue(0); }

  static constexpr int kMaxNesting = 1000;

  // The stream position of the next byte to be consumed.
  std::int64_t Position() const { return stream_->Position() - (end_ - pos_); }

 private:
  std::uint8_t ReadByte() {
    if (pos_ < end_) return *pos_++;
    return ReadByteSlow();
  }
  void Read(void* data, std::int64_t count) {
    if (end_ - pos_ >= count) {
      std::memcpy(data, pos_, static_cast<std::size_t>(count));
      pos_ += count;
    } else {
      ReadSlow(static_cast<std::uint8_t*>(data), count);
    }
  }
  std::int32_t GetIntegerSlow();
  Extended GetFloatSlow();
  // A tagString value whose length byte and text are buffered: its text,
  // or null (nothing consumed) when the next value is not such a one.
  const char* BufferedShortString(std::int32_t& length) {
    std::uint8_t* p = pos_;
    if (end_ - p < 2) return nullptr;
    length = p[1];
    if (p[0] != tagString || end_ - p < length + 2) return nullptr;
    pos_ = p + length + 2;
    return reinterpret_cast<const char*>(p + 2);
  }
  void GetStringSlow(std::string& out);
  void ReturnWindow() noexcept override;
  std::uint8_t ReadByteSlow();
  void ReadSlow(std::uint8_t* data, std::int64_t count);
  void Refill();
  void Skip(std::int64_t count);
  // A 4-byte count of `unitSize`-byte units, checked against the data left.
  std::int64_t ReadCount(int unitSize);
  std::int64_t Int64Value();
  void ExpectTag(ValueTag tag) {
    if (pos_ < end_ && *pos_ == tag) {
      ++pos_;
      return;
    }
    ExpectTagSlow(tag);
  }
  void ExpectTagSlow(ValueTag tag);
  void SkipValue(int depth);
  void SkipName();
};

}  // namespace zam
