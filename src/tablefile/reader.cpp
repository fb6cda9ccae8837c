/*
 * Reads the typed value stream: tagged integers, floats and texts, taken from the buffer TFiler
 * sets up, which is refilled either from the stream or from a window lent by a memory stream.
 * Quick paths take a value that lies wholly in the buffer, and the Slow methods take the rest
 * through Refill, which throws EReadError once the stream gives no more bytes. ReadCount checks
 * every length against what the buffer and the stream still hold before anything is allocated. The
 * destructor ends the loan and seeks back over the unread buffered bytes, so the stream is left
 * just after the last value taken.
 */
#include "tablefile/reader.h"

#include <algorithm>

#include "platform/ansi.h"
#include "platform/code_page_cache.h"
#include "platform/exceptions.h"
#include "platform/memory_stream.h"
#include "tablefile/utf8_code_units.h"

namespace zam {
namespace {

[[noreturn]] void InvalidPropertyValue() { throw EReadError("Invalid property value"); }

// Little-endian. For example, bytes 01 00 00 80 give 0x80000001, which is a negative int32.
std::int32_t LoadInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

TReader::TReader(TStream& stream, std::int32_t bufferSize) : TFiler(stream, bufferSize) {}

// The loan ends first, because the seek must act on the stream's own position rather than on a
// lent window.
TReader::~TReader() {
  if (memory_) memory_->EndLoan(*this);
  const std::int64_t unread = end_ - pos_;
  if (unread > 0) {
    try {
      stream_->Seek(-unread, soFromCurrent);
    } catch (...) {
      // A stream that cannot move back stays where the buffer left it.
    }
  }
}

// Both branches set n to the bytes available. On failure the reader falls back to its own buffer,
// left empty, so a later read refills again and the destructor seeks nothing.
void TReader::Refill() {
  std::int64_t n;
  if (memory_) {
    // Never written through: the window is only read.
    buffer_ = const_cast<std::uint8_t*>(memory_->LendForReading(*this, bufferSize_, n));
  } else {
    buffer_ = ownBuffer_.get();
    n = stream_->Read(buffer_, bufferSize_);
  }
  if (n <= 0) {
    buffer_ = pos_ = end_ = ownBuffer_.get();
    throw EReadError("Stream read error");
  }
  pos_ = buffer_;
  end_ = buffer_ + n;
}

std::uint8_t TReader::ReadByteSlow() {
  Refill();
  return *pos_++;
}

// Copies the unread bytes of the lent window into the reader's own buffer and drops the stream
// link, so reading goes on at the same place without touching the stream's storage.
void TReader::ReturnWindow() noexcept {
  const std::int64_t unread = end_ - pos_;
  std::memcpy(ownBuffer_.get(), pos_, static_cast<std::size_t>(unread));
  buffer_ = pos_ = ownBuffer_.get();
  end_ = buffer_ + unread;
  memory_ = nullptr;
}

// Copies the data in chunks and refills whenever the buffer runs dry. If the stream ends midway,
// Refill throws and `data` is left partly filled.
void TReader::ReadSlow(std::uint8_t* data, std::int64_t count) {
  while (count > 0) {
    if (pos_ == end_) Refill();
    const std::int64_t n = std::min<std::int64_t>(count, end_ - pos_);
    std::memcpy(data, pos_, static_cast<std::size_t>(n));
    pos_ += n;
    data += n;
    count -= n;
  }
}

void TReader::Skip(std::int64_t count) {
  while (count > 0) {
    if (pos_ == end_) Refill();
    const std::int64_t n = std::min<std::int64_t>(count, end_ - pos_);
    pos_ += n;
    count -= n;
  }
}

// The count is signed 32-bit and the product is 64-bit, so it cannot overflow. For example, count
// 100 with unitSize 2 needs 200 bytes; with 50 buffered and 100 left in the stream only 150
// remain, so it throws.
std::int64_t TReader::ReadCount(int unitSize) {
  std::uint8_t bytes[4];
  Read(bytes, 4);
  const std::int64_t count = LoadInt32(bytes);
  const std::int64_t needed = count * unitSize;
  if (count < 0) throw EReadError("Invalid length in stream");
  const std::int64_t buffered = end_ - pos_;
  if (needed > buffered) {
    const std::int64_t remaining = buffered + stream_->Size() - stream_->Position();
    if (needed > remaining) throw EReadError("Invalid length in stream");
  }
  return count;
}

void TReader::GetSignature() {
  char signature[4];
  Read(signature, 4);
  if (std::memcmp(signature, "TPF0", 4) != 0) throw EReadError("Invalid stream format");
}

// Int8 and Int16 are sign-extended. Any other tag throws, with the tag byte already consumed.
std::int32_t TReader::GetIntegerSlow() {
  const std::uint8_t tag = ReadByte();
  switch (tag) {
    case tagInt8:
      return static_cast<std::int8_t>(ReadByte());
    case tagInt16: {
      std::uint8_t b[2];
      Read(b, 2);
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
    }
    case tagInt32: {
      std::uint8_t b[4];
      Read(b, 4);
      return LoadInt32(b);
    }
    default:
      InvalidPropertyValue();
  }
}

// When the tag is not Int64, it steps back over the tag byte just read, which is still in the
// buffer, so that GetInteger reads the tag again.
std::int64_t TReader::Int64Value() {
  if (ReadByte() == tagInt64) {
    std::uint8_t b[8];
    Read(b, 8);
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
    return static_cast<std::int64_t>(u);
  }
  --pos_;
  return GetInteger();
}

// The ten extended bytes are returned as stored. Any other tag is stepped back over and read as an
// integer value, then converted.
Extended TReader::GetFloatSlow() {
  if (ReadByte() == tagExtended) {
    Extended value;
    Read(value.bytes, 10);
    return value;
  }
  --pos_;
  return ExtendedFromInt64(Int64Value());
}

// A buffered tagString is the common case: it is handled before the other
// forms, which need a frame of their own.
std::string TReader::GetStringGeneral() {
  if (std::string_view text; TakeBufferedString(text)) return std::string(text);
  std::string s;
  GetStringSlow(s);
  return s;
}

void TReader::GetStringGeneral(std::string& out) {
  if (std::string_view text; TakeBufferedString(text)) {
    out.assign(text);
    return;
  }
  GetStringSlow(out);
}

// The returned view points into the buffer, so it holds only until the next read that refills.
// Otherwise the text goes into `scratch`.
std::string_view TReader::GetStringViewGeneral(std::string& scratch) {
  const std::uint8_t* p = pos_;
  const std::int64_t buffered = end_ - p;
  // A count within the buffer passes every check of ReadCount.
  if (buffered >= 5 && p[0] == tagLString) {
    const std::int32_t count = LoadInt32(p + 1);
    if (count >= 0 && buffered - 5 >= count) {
      pos_ += 5 + count;
      return {reinterpret_cast<const char*>(p + 5), static_cast<std::size_t>(count)};
    }
  }
  GetStringSlow(scratch);
  return scratch;
}

// Returns false with pos_ untouched whenever the text is not a buffered UTF-8 string of at most
// `room` bytes or fails to convert, so the caller can read it the slow way.
bool TReader::GetBufferedUtf8Text(char* out, std::size_t room, std::string_view& text) {
  const std::int64_t buffered = end_ - pos_;
  const std::uint8_t* p = pos_;
  // The checks of ReadCount all pass for a count within the buffer.
  if (buffered < 5 || p[0] != tagUTF8String) return false;
  const std::int32_t count = LoadInt32(p + 1);
  if (count < 0 || static_cast<std::size_t>(count) > room || buffered - 5 < count) return false;
  std::size_t length;
  if (!CachedUtf8ToAnsi(p + 5, static_cast<std::size_t>(count), out, length)) return false;
  pos_ += count + 5;
  text = {out, length};
  return true;
}

// tagString has a one-byte length, so it holds at most 255 bytes.
void TReader::GetStringSlow(std::string& out) {
  const std::uint8_t tag = ReadByte();
  switch (tag) {
    case tagString: {
      out.assign(ReadByte(), '\0');
      Read(out.data(), static_cast<std::int64_t>(out.size()));
      return;
    }
    case tagLString: {
      out.assign(static_cast<std::size_t>(ReadCount(1)), '\0');
      Read(out.data(), static_cast<std::int64_t>(out.size()));
      return;
    }
    // It converts straight from the buffer when the whole text is there. Otherwise the bytes go to
    // scratch: seven-bit bytes are copied as they are, and the rest go through code units to the
    // ANSI code page.
    case tagUTF8String: {
      // Scratch space kept per thread: texts are converted without
      // allocations of their own once it has grown.
      thread_local std::string bytes;
      thread_local std::u16string wide;
      const auto count = static_cast<std::size_t>(ReadCount(1));
      if (static_cast<std::size_t>(end_ - pos_) >= count && CachedUtf8ToAnsi(pos_, count, out)) {
        pos_ += count;
        return;
      }
      bytes.resize(count);
      Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      if (IsSevenBit(bytes)) {  // 7-bit UTF-8 is its own ANSI text
        out.assign(bytes);
        return;
      }
      Utf8BytesToCodeUnits(bytes, wide);
      CachedWideToAnsi(wide, out);
      return;
    }
    // The code units are stored little-endian, two bytes each.
    case tagWString: {
      const std::int64_t n = ReadCount(2);
      std::string bytes(static_cast<std::size_t>(n * 2), '\0');
      Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      std::u16string wide(static_cast<std::size_t>(n), u'\0');
      for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
      CachedWideToAnsi(wide, out);
      return;
    }
    default:
      InvalidPropertyValue();
  }
}

std::u16string TReader::GetWString() {
  if (ReadByte() != tagWString) InvalidPropertyValue();
  const std::int64_t n = ReadCount(2);
  std::string bytes(static_cast<std::size_t>(n * 2), '\0');
  Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return wide;
}

// On a mismatch it steps back and skips the whole value, so the stream stands past it when the
// error is thrown.
void TReader::ExpectTagSlow(ValueTag tag) {
  if (ReadByte() == tag) return;
  --pos_;
  SkipOneValue();
  InvalidPropertyValue();
}

void TReader::SkipName() { Skip(ReadByte()); }

// The tag's high bit is masked off before the switch. The depth bound stops runaway recursion on
// nested lists and collections.
void TReader::SkipValue(int depth) {
  if (depth >= kMaxNesting) throw EReadError("Values nested too deeply");
  const std::uint8_t tag = ReadByte() & 0x7F;
  switch (tag) {
    case tagList:
      while (!AtListEnd()) SkipValue(depth + 1);
      ReadByte();
      break;
    case tagInt8:
      Skip(1);
      break;
    case tagInt16:
      Skip(2);
      break;
    case tagInt32:
    case tagSingle:
      Skip(4);
      break;
    case tagExtended:
      Skip(10);
      break;
    case tagCurrency:
    case tagDate:
    case tagInt64:
      Skip(8);
      break;
    case tagString:
    case tagIdent:
      SkipName();
      break;
    case tagBinary:
    case tagLString:
    case tagUTF8String:
      Skip(ReadCount(1));
      break;
    case tagWString:
      Skip(ReadCount(2) * 2);
      break;
    case tagSet:
      for (std::uint8_t n = ReadByte(); n != 0; n = ReadByte()) Skip(n);
      break;
    // Each item may begin with an integer order value, followed by its list tag and then name and
    // value pairs up to the list end.
    case tagCollection:
      while (!AtListEnd()) {
        const ValueTag next = PeekTag();
        if (next == tagInt8 || next == tagInt16 || next == tagInt32) SkipValue(depth + 1);
        ReadByte();  // the item's list tag, taken as it stands
        while (!AtListEnd()) {
          SkipName();
          SkipValue(depth + 1);
        }
        ReadByte();
      }
      ReadByte();
      break;
    default:
      break;  // tagNull, tagFalse, tagTrue, tagNil and 0x15..0x7F: no payload
  }
}

}  // namespace zam
