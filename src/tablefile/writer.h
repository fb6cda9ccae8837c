#pragma once
// Appends typed values to a stream through the filer's buffer. Output
// begins at the stream's position when the writer is created; every value
// is in the stream after FlushOut or destruction.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/extended.h"
#include "platform/memory_stream.h"
#include "tablefile/filer.h"
#include "tablefile/value_tag.h"

namespace zam {

class TWriter : public TFiler, private TMemoryStream::TBorrower {
 public:
  TWriter(TStream& stream, std::int32_t bufferSize);
  // Hands the buffered bytes over as FlushOut does. A destructor cannot
  // report a failure: a save calls FlushOut first to see it.
  ~TWriter();

  void PutSignature();
  // The shortest of tagInt8, tagInt16, tagInt32 that holds the value.
  void PutInteger(std::int32_t value) {
    std::uint8_t* p = pos_;
    if (end_ - p >= 8) {
      pos_ = p + EncodeInteger(p, value);
    } else {
      std::uint8_t bytes[8];
      WriteSlow(bytes, EncodeInteger(bytes, value));
    }
  }
  // tagString or tagLString when the text is 7-bit, else tagUTF8String.
  void PutString(std::string_view ansiText) {
    if (!PutShortText(ansiText)) PutStringGeneral(ansiText);
  }
  void PutBoolean(bool value) { PutByte(value ? tagTrue : tagFalse); }
  void PutFloat(const Extended& value) {
    std::uint8_t* p = pos_;
    if (end_ - p >= 11) {
      // Two overlapping words: the tag with the first seven bytes, then
      // the last eight.
      StoreLittleEndian64(p, LoadLittleEndian64(value.bytes) << 8 | tagExtended);
      std::memcpy(p + 3, value.bytes + 2, 8);
      pos_ = p + 11;
    } else {
      PutFloatSlow(value);
    }
  }
  // tagWString: the UTF-16 code units as they stand, little-endian. Used
  // only for wide texts that the ANSI code page cannot carry.
  void PutWString(std::u16string_view wide);
  void PutListStart() { PutByte(tagList); }
  void PutListEnd() { PutByte(tagNull); }
  // Hands every buffered byte to the stream (EWriteError "Stream write
  // error" when it takes fewer) and empties the buffer.
  void FlushOut();

  // The stream position at which the next value will land.
  std::int64_t Position() const { return stream_->Position() + (pos_ - buffer_); }

 private:
  void Write(const void* data, std::int32_t count) {
    std::uint8_t* p = pos_;
    if (end_ - p >= count) {
      std::memcpy(p, data, static_cast<std::size_t>(count));
      pos_ = p + count;
    } else {
      WriteSlow(static_cast<const std::uint8_t*>(data), count);
    }
  }
  void WriteSlow(const std::uint8_t* data, std::int64_t count);
  // Takes the next window of a memory stream when it lends one, else the
  // own buffer.
  void OpenWindow() noexcept;
  bool InWindow() const noexcept { return buffer_ != ownBuffer_.get(); }
  void ReturnWindow() noexcept override;
  void PutFloatSlow(const Extended& value);
  void PutStringGeneral(std::string_view ansiText);
  void PutStringSlow(std::string_view ansiText);
  // Moves `n` bytes (one to two words) of 7-bit text as its first and its
  // last word, which overlap; false (nothing written) when a byte is not 7-bit.
  template <typename Word>
  static bool MoveAsciiEnds(const char* text, std::size_t n, std::uint8_t* out) {
    Word head, tail;
    std::memcpy(&head, text, sizeof(Word));
    std::memcpy(&tail, text + n - sizeof(Word), sizeof(Word));
    if ((head | tail) & static_cast<Word>(0x8080808080808080u)) return false;
    std::memcpy(out, &head, sizeof(Word));
    std::memcpy(out + n - sizeof(Word), &tail, sizeof(Word));
    return true;
  }
  // A 7-bit text of 4 to 16 bytes as tagString, moved as two overlapping
  // words when the buffer has room; false (nothing written) otherwise.
  bool PutShortText(std::string_view s) {
    const std::size_t n = s.size();
    std::uint8_t* p = pos_;
    if (n - 4 > 12 || end_ - p < 18) return false;
    const bool moved =
        n >= 8 ? MoveAsciiEnds<std::uint64_t>(s.data(), n, p + 2) : MoveAsciiEnds<std::uint32_t>(s.data(), n, p + 2);
    if (!moved) return false;
    StoreLittleEndian16(p, static_cast<std::uint16_t>(n << 8 | tagString));
    pos_ = p + n + 2;
    return true;
  }
  void PutByte(std::uint8_t b) {
    std::uint8_t* p = pos_;
    if (p < end_) {
      *p = b;
      pos_ = p + 1;
    } else {
      WriteSlow(&b, 1);
    }
  }
  void PutCountedBytes(ValueTag tag, std::string_view bytes);
  // Writes tag and payload of an integer to p as one word (8 bytes of
  // room; the bytes past the value are left for the next one to
  // overwrite); returns the value's byte count.
  static std::int32_t EncodeInteger(std::uint8_t* p, std::int32_t value) {
    const std::uint64_t payload = std::uint64_t{static_cast<std::uint32_t>(value)} << 8;
    std::int32_t count;
    std::uint8_t tag;
    if (value >= -128 && value <= 127) {
      tag = tagInt8;
      count = 2;
    } else if (value >= -32768 && value <= 32767) {
      tag = tagInt16;
      count = 3;
    } else {
      tag = tagInt32;
      count = 5;
    }
    StoreLittleEndian64(p, payload | tag);
    return count;
  }
};

}  // namespace zam
