#pragma once
// Reads typed values from a stream through the filer's buffer. Input begins
// at the stream's position when the reader is created; at destruction the
// stream is moved back over the bytes read ahead, so it stands just after
// the last byte consumed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
  std::string GetString() {
    const std::uint8_t* p = pos_;
    // A short buffered text is copied as its 15 bytes (a fixed copy, into
    // the string's own room) and cut to its length.
    if (end_ - p >= 2 + kShortCopy && p[0] == tagString && p[1] <= kShortCopy) return TakeShortString();
    return GetStringGeneral();
  }
  // The same into `out`, reusing its storage.
  void GetString(std::string& out) {
    const std::uint8_t* p = pos_;
    if (end_ - p >= 2 && p[0] == tagString) {
      const std::size_t n = p[1];
      // Into the string's present length, without a call of memcpy.
      if (n <= 16 && n <= out.size() && end_ - p >= static_cast<std::ptrdiff_t>(n) + 2) {
        out.erase(n);
        CopyShort(out.data(), p + 2, n);
        pos_ = const_cast<std::uint8_t*>(p) + 2 + n;
        return;
      }
    }
    GetStringGeneral(out);
  }
  // The text GetString gives, as a view: of the buffered bytes themselves
  // when the value is a tagString or tagLString held whole in the buffer,
  // else of `scratch`, which receives the text. A view of the buffer is
  // valid until the reader's next call.
  std::string_view GetStringView(std::string& scratch) {
    std::string_view text;
    return TakeBufferedString(text) ? text : GetStringViewGeneral(scratch);
  }
  // A value held whole in the buffer that is a tagString, or a
  // tagUTF8String of at most `room` bytes: its ANSI text (as GetString
  // gives it) in `text`, the value consumed. The text is a view of the
  // buffer (a tagString's, valid until the reader's next call) or of
  // `out`, where the UTF-8 bytes are converted. False, with nothing
  // consumed, for every other value; `out` may have been written to.
  bool GetBufferedText(char* out, std::size_t room, std::string_view& text) {
    return TakeBufferedString(text) || GetBufferedUtf8Text(out, room, text);
  }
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
  // A tagString held whole in the buffer: its text (a view of the buffer)
  // in `text`, the value consumed. False, nothing consumed, otherwise.
  bool TakeBufferedString(std::string_view& text) {
    const std::uint8_t* p = pos_;
    if (end_ - p < 2 || p[0] != tagString || end_ - p < p[1] + 2) return false;
    pos_ += 2 + p[1];
    text = {reinterpret_cast<const char*>(p + 2), p[1]};
    return true;
  }
  static constexpr std::int32_t kShortCopy = 15;  // a std::string's own room
  // Copies n (at most 16) bytes as two words (or bytes) that overlap.
  static void CopyShort(char* out, const std::uint8_t* in, std::size_t n) {
    if (n >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, in, 8);
      std::memcpy(&tail, in + n - 8, 8);
      std::memcpy(out, &head, 8);
      std::memcpy(out + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, in, 4);
      std::memcpy(&tail, in + n - 4, 4);
      std::memcpy(out, &head, 4);
      std::memcpy(out + n - 4, &tail, 4);
    } else if (n > 0) {
      out[0] = static_cast<char>(in[0]);
      out[n / 2] = static_cast<char>(in[n / 2]);
      out[n - 1] = static_cast<char>(in[n - 1]);
    }
  }
  // The buffered tagString of at most kShortCopy bytes at pos_, with at
  // least kShortCopy bytes after its length byte.
  std::string TakeShortString() {
    const std::size_t n = pos_[1];
    std::string s(reinterpret_cast<const char*>(pos_ + 2), kShortCopy);
    s.erase(n);
    pos_ += 2 + n;
    return s;  // one named result: built in place of the caller's
  }
  bool GetBufferedUtf8Text(char* out, std::size_t room, std::string_view& text);
  std::string GetStringGeneral();
  void GetStringGeneral(std::string& out);
  std::string_view GetStringViewGeneral(std::string& scratch);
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
