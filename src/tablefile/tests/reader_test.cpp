/*
 * Exercises TReader, which decodes tagged values from a stream: integers, floats, strings in
 * several encodings, booleans and lists. It also covers signature checks, skipping values of every
 * tag, refusing bad lengths and excessive nesting, and refilling its buffer at any size down to
 * one byte. The fixture's Over fills a memory stream with the given bytes and puts a new reader
 * over it. Longer round trips write their data with TWriter first. The last test checks where a
 * file stream is left after a reader is destroyed.
 */
#include "tablefile/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "stream_bytes.h"
#include "tablefile/writer.h"

namespace zam {
namespace {

using test::Fill;
using test::Hex;

class ReaderTest : public ::testing::Test {
 protected:
  // The old reader is destroyed before the stream is refilled, because a reader's destructor moves
  // its stream's position (see DestructionStepsBackToLastConsumedByte). That move must act on the
  // old contents, not the new ones.
  TReader& Over(const std::string& bytes, std::int32_t bufferSize = 16384) {
    reader_.reset();
    Fill(stream_, bytes);
    reader_ = std::make_unique<TReader>(stream_, bufferSize);
    return *reader_;
  }
  // Runs `op` and returns the message of the EReadError it must raise.
  static std::string ReadErrorOf(const std::function<void()>& op) {
    try {
      op();
    } catch (const EReadError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // stream_ is declared before reader_, so reader_ is destroyed first and its destructor still has
  // a live stream.
  TMemoryStream stream_;
  std::unique_ptr<TReader> reader_;
};

TEST_F(ReaderTest, SeventeenByteStream) {
  TReader& r = Over(Hex("54 50 46 30 | 03 FB 00 | 06 04 44 61 74 61 | 01 09 08 00"));
  r.GetSignature();
  // The tag is followed by two little-endian bytes: 0x00FB is 251.
  EXPECT_EQ(r.GetInteger(), 251);
  EXPECT_EQ(r.GetString(), "Data");
  r.GetListStart();
  EXPECT_TRUE(r.GetBoolean());
  EXPECT_FALSE(r.AtListEnd());
  EXPECT_FALSE(r.GetBoolean());
  EXPECT_TRUE(r.AtListEnd());
  r.GetListEnd();
  // All 17 bytes are consumed, so even peeking at a tag past the end is a read error.
  EXPECT_EQ(r.Position(), 17);
  EXPECT_EQ(ReadErrorOf([&] { r.PeekTag(); }), "Stream read error");
}

// Tags 02, 03 and 04 carry one, two and four signed little-endian bytes. For example, "03 7F FF"
// is 0xFF7F, which is -129, and "03 80 00" is 128.
TEST_F(ReaderTest, Integers) {
  struct Case {
    const char* hex;
    std::int32_t value;
  } cases[] = {{"02 80", -128},
               {"02 7F", 127},
               {"03 80 00", 128},
               {"03 7F FF", -129},
               {"03 FF 7F", 32767},
               {"04 00 80 00 00", 32768},
               {"04 FF 7F FF FF", -32769},
               {"04 00 00 00 80", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(Over(Hex(c.hex)).GetInteger(), c.value) << c.hex;
  // A tag it does not take stays consumed; nothing after it is skipped.
  TReader& r = Over(Hex("06 01 41"));
  EXPECT_EQ(ReadErrorOf([&] { r.GetInteger(); }), "Invalid property value");
  EXPECT_EQ(r.PeekTag(), 0x01);
}

TEST_F(ReaderTest, Floats) {
  struct Case {
    std::string bytes;
    Extended expected;
  } cases[] = {
      {Hex("02 05"), ExtendedFromDouble(5.0)},
      {Hex("03 00 80"), ExtendedFromDouble(-32768.0)},
      {Hex("04 FF FF FF 7F"), ExtendedFromInt64(2147483647)},
      {Hex("05 00 00 00 00 00 00 00 C8 02 40"), ExtendedFromDouble(12.5)},
      {Hex("13 EF CD AB 89 67 45 23 81"), ExtendedFromInt64(static_cast<std::int64_t>(0x8123456789ABCDEF))},
  };
  // Integer tags are widened to Extended, tag 05 carries ten bytes, and tag 13 is taken as a
  // 64-bit integer.
  for (const auto& c : cases) EXPECT_EQ(Over(c.bytes).GetFloat(), c.expected) << test::ToHex(c.bytes);
  // Tags 0F, 10 and 11 have four- or eight-byte payloads (see SkipsEveryTag), yet GetFloat refuses
  // them just as it refuses a string.
  const char* refused[] = {"0F 00 00 80 3F", "10 00 00 00 00 00 00 00 00", "11 00 00 00 00 00 00 00 00", "06 00"};
  for (const char* hex : refused) {
    TReader& r = Over(Hex(hex));
    EXPECT_EQ(ReadErrorOf([&] { r.GetFloat(); }), "Invalid property value") << hex;
    EXPECT_EQ(r.Position(), 1) << hex;  // just after the offending tag
  }
}

// Tag 06 has a one-byte length, 0C and 14 have four-byte lengths, and 12 counts UTF-16 code units.
// Results come back as code-page bytes: malformed UTF-8 gives an empty string without error, and
// characters with no mapping give "?".
TEST_F(ReaderTest, Strings) {
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {Hex("06 00"), ""},
      {Hex("06 03 61 62 63"), "abc"},
      {Hex("0C 03 00 00 00 61 62 63"), "abc"},
      {Hex("14 06 00 00 00 E7 B4 9A E8 B7 9D"), "\xAF\xC5\xB6\x5A"},  // 級距
      {Hex("14 03 00 00 00 61 62 63"), "abc"},
      {Hex("14 02 00 00 00 E8 41"), ""},               // malformed sequence: empty, no error
      {Hex("14 03 00 00 00 61 E8 B7"), ""},            // cut inside a sequence
      {Hex("14 03 00 00 00 E0 B8 81"), "?"},           // Thai: no mapping in the code page
      {Hex("14 06 00 00 00 ED A0 BD ED B8 80"), "?"},  // a surrogate pair, one code unit each
      {Hex("12 02 00 00 00 1A 7D DD 8D"), "\xAF\xC5\xB6\x5A"},
      {Hex("12 00 00 00 00"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Over(c.bytes).GetString(), c.expected) << test::ToHex(c.bytes);
  TReader& r = Over(Hex("02 05"));
  // The refused integer tag is consumed but its payload is not, so 05 is read as the next tag.
  EXPECT_EQ(ReadErrorOf([&] { r.GetString(); }), "Invalid property value");
  EXPECT_EQ(r.PeekTag(), 0x05);
}

TEST_F(ReaderTest, BooleanAndListTagsOverOtherValues) {
  TReader& r = Over(Hex("02 05"));
  EXPECT_FALSE(r.GetBoolean());
  EXPECT_EQ(r.PeekTag(), tagExtended);  // the payload is taken for the next tag

  TReader& end = Over(Hex("02 05"));
  EXPECT_EQ(ReadErrorOf([&] { end.GetListEnd(); }), "Invalid property value");
  // Unlike GetBoolean, GetListEnd consumes the whole offending value, tag and payload.
  EXPECT_EQ(end.Position(), 2);  // the whole offending value is consumed

  TReader& start = Over(Hex("06 03 61 62 63 01 00"));
  EXPECT_EQ(ReadErrorOf([&] { start.GetListStart(); }), "Invalid property value");
  // The whole five-byte string is skipped, so the list start and list end that follow are read
  // normally.
  EXPECT_EQ(start.Position(), 5);
  start.GetListStart();
  EXPECT_TRUE(start.AtListEnd());
  start.GetListEnd();
}

TEST_F(ReaderTest, Signature) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"", "Stream read error"},         {"TPF", "Stream read error"}, {"TPF1", "Invalid stream format"},
      {"tpf0", "Invalid stream format"}, {"TPF0", "(no error)"},
  };
  // A stream shorter than four bytes is a read error, while four wrong bytes are a format error;
  // the match is case-sensitive.
  for (const auto& c : cases) {
    TReader& r = Over(c.bytes);
    EXPECT_EQ(ReadErrorOf([&] { r.GetSignature(); }), c.message) << c.bytes;
  }
}

TEST_F(ReaderTest, EndOfDataInsideValues) {
  const char* cut[] = {"02", "03 01", "04 01 02 03", "05 00 00", "06 05 61", "0C 05 00 00", "13 01", ""};
  for (const char* hex : cut) {
    TReader& r = Over(Hex(hex));
    const std::string message = ReadErrorOf([&] {
      // Strings must go through GetString, because GetFloat refuses their tags with "Invalid
      // property value" before reading any payload.
      if (std::string(hex).rfind("06", 0) == 0 || std::string(hex).rfind("0C", 0) == 0)
        r.GetString();
      else
        r.GetFloat();
    });
    EXPECT_EQ(message, "Stream read error") << hex;
  }
  // An empty stream has no tag at all, so these are read errors too.
  EXPECT_EQ(ReadErrorOf([&] { Over("").GetBoolean(); }), "Stream read error");
  EXPECT_EQ(ReadErrorOf([&] { Over("").AtListEnd(); }), "Stream read error");
}

TEST_F(ReaderTest, CorruptCountsAreRefused) {
  const char* bad[] = {
      "0C FF FF FF FF",                 // negative
      "0C 00 00 00 80",                 // most negative
      "0C 05 00 00 00 61 62 63 64",     // one byte more than there is
      "14 00 00 00 10 61",              // 256 MB announced
      "12 03 00 00 00 61 00 62 00 63",  // three code units, five bytes
      "12 00 00 00 40",                 // 2^30 code units: 2 GB
  };
  // A negative count, or one larger than the bytes left, is refused the same way by GetString and
  // SkipOneValue. For example, "12 03" asks for six bytes, but only five follow.
  for (const char* hex : bad) {
    TReader& r = Over(Hex(hex));
    EXPECT_EQ(ReadErrorOf([&] { r.GetString(); }), "Invalid length in stream") << hex;
    TReader& s = Over(Hex(hex));
    EXPECT_EQ(ReadErrorOf([&] { s.SkipOneValue(); }), "Invalid length in stream") << hex;
  }
  const char* binary[] = {"0A FF FF FF FF", "0A 10 00 00 00 01 02"};
  for (const char* hex : binary) {
    TReader& r = Over(Hex(hex));
    EXPECT_EQ(ReadErrorOf([&] { r.SkipOneValue(); }), "Invalid length in stream") << hex;
  }
  // A count that takes exactly what is left, read through small buffers.
  TReader& r = Over(Hex("0C 0A 00 00 00") + "0123456789", 3);
  EXPECT_EQ(r.GetString(), "0123456789");
}

TEST_F(ReaderTest, SkipsEveryTag) {
  const std::string values[] = {
      Hex("00"),
      Hex("01 00"),
      Hex("01 02 01 01 06 01 41 00 00"),
      Hex("02 FF"),
      Hex("03 01 02"),
      Hex("04 01 02 03 04"),
      Hex("05 00 00 00 00 00 00 00 C8 02 40"),
      Hex("06 02 00 00"),
      Hex("07 03 61 62 63"),
      Hex("08"),
      Hex("09"),
      Hex("0A 03 00 00 00 01 02 03"),
      Hex("0B 02 61 62 01 63 00"),
      Hex("0B 00"),
      Hex("0C 01 00 00 00 00"),
      Hex("0D"),
      // collection: an item with an index, an item without, each with name/value pairs
      Hex("0E 02 07 01 01 61 02 01 01 62 01 02 03 00 00 01 01 63 06 01 78 00 00"),
      Hex("0E 00"),
      Hex("0F 00 00 80 3F"),
      Hex("10 01 02 03 04 05 06 07 08"),
      Hex("11 01 02 03 04 05 06 07 08"),
      Hex("12 02 00 00 00 00 00 00 00"),
      Hex("13 01 02 03 04 05 06 07 08"),
      Hex("14 02 00 00 00 C2 80"),
      Hex("15"),
      Hex("7F"),
      Hex("80"),
      Hex("81 02 01 00"),
      Hex("86 01 00"),
      Hex("8A 01 00 00 00 00"),
      Hex("0C 2C 01 00 00") + std::string(300, 'z'),
  };
  // Each value is followed by "02 2A", the integer 42. After a skip, the position must equal the
  // value's length and 42 must read back, for buffer sizes of 16384, 1 and 7.
  for (const auto& v : values) {
    for (std::int32_t bufferSize : {16384, 1, 7}) {
      TReader& r = Over(v + Hex("02 2A"), bufferSize);
      r.SkipOneValue();
      EXPECT_EQ(r.Position(), static_cast<std::int64_t>(v.size())) << test::ToHex(v);
      EXPECT_EQ(r.GetInteger(), 42) << test::ToHex(v);
    }
  }
}

TEST_F(ReaderTest, DeepNestingFailsCleanly) {
  // 200000 nested list starts go past TReader::kMaxNesting; the skip must end in EReadError.
  const std::string lists(200000, '\x01');
  TReader& r = Over(lists);
  EXPECT_THROW(r.SkipOneValue(), EReadError);
  TReader& l = Over(Hex("06") + lists);  // GetListStart skips the offending value too
  EXPECT_THROW(l.GetListStart(), EReadError);
  const std::string collections = std::string(5000, '\x0E');
  EXPECT_THROW(Over(collections).SkipOneValue(), EReadError);
  // Nesting within the limit is walked.
  const int depth = TReader::kMaxNesting - 1;
  TReader& ok = Over(std::string(depth, '\x01') + std::string(depth, '\x00') + Hex("09"));
  ok.SkipOneValue();
  EXPECT_TRUE(ok.GetBoolean());
}

TEST_F(ReaderTest, TextAcrossBufferRefill) {
  TMemoryStream m;
  const std::string prefix(16380, 'p');
  std::string text;
  for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
  const std::string wide = "\xAF\xC5\xB6\x5A\xA4\xA4";  // 級距中 as UTF-8 crosses too
  {
    TWriter w(m, 16384);
    w.PutSignature();
    // The four-byte signature plus 1 + 4 + 16370 bytes ends at byte 16379, five bytes before the
    // first refill.
    w.PutString(prefix.substr(0, 16370));  // 0C + 4 + 16370 bytes: ends at 16379
    w.PutString(text);                     // starts at 16379, crosses 16384
    for (int i = 0; i < 3000; ++i) w.PutString(wide);
    w.FlushOut();
  }
  m.SetPosition(0);
  TReader r(m, 16384);
  r.GetSignature();
  EXPECT_EQ(r.GetString(), prefix.substr(0, 16370));
  EXPECT_EQ(r.GetString(), text);
  // Each three-character text is re-encoded as UTF-8 and written 3000 times, so some copies
  // straddle later buffer ends.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(r.GetString(), wide) << i;
}

TEST_F(ReaderTest, MixedValuesThroughTinyBuffers) {
  for (std::int32_t bufferSize : {1, 2, 5, 11, 64}) {
    TMemoryStream m;
    {
      TWriter w(m, bufferSize);
      w.PutSignature();
      // The range -70000..70000 reaches the one-, two- and four-byte integer forms, and i & 511
      // gives string lengths from 0 to 511 even for negative i.
      for (int i = -70000; i < 70000; i += 997) {
        w.PutListStart();
        w.PutInteger(i);
        w.PutString(std::string(static_cast<std::size_t>(i & 511), 'q'));
        w.PutFloat(ExtendedFromDouble(i / 8.0));
        w.PutBoolean(i % 2 != 0);
        w.PutListEnd();
      }
    }
    m.SetPosition(0);
    TReader r(m, bufferSize);
    r.GetSignature();
    for (int i = -70000; i < 70000; i += 997) {
      r.GetListStart();
      ASSERT_EQ(r.GetInteger(), i);
      ASSERT_EQ(r.GetString().size(), static_cast<std::size_t>(i & 511));
      ASSERT_EQ(ExtendedToDouble(r.GetFloat()), i / 8.0);
      ASSERT_EQ(r.GetBoolean(), i % 2 != 0);
      ASSERT_TRUE(r.AtListEnd());
      r.GetListEnd();
    }
    // The reader must have consumed the stream exactly, with no bytes left over.
    EXPECT_EQ(r.Position(), m.Size());
  }
}

TEST(ReaderFile, DestructionStepsBackToLastConsumedByte) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("zam_reader_test_" + std::to_string(::getpid()));
  {
    std::ofstream out(path, std::ios::binary);
    // 20000 bytes make the first 16384-byte fill a full one, so the reader's read-ahead is
    // visible.
    out << "TPF0" << std::string(20000 - 4, '\x09');
  }
  {
    TFileStream f(path.string(), fmOpenRead | fmShareDenyWrite);
    {
      TReader r(f, 16384);
      r.GetSignature();
      EXPECT_EQ(f.Position(), 16384);  // the buffer read ahead
    }
    // On destruction the reader steps the file back from 16384 to just after the four signature
    // bytes, the last byte it consumed.
    EXPECT_EQ(f.Position(), 4);
    {
      TReader r(f, 16384);  // a second reader continues where the first stopped
      EXPECT_TRUE(r.GetBoolean());
    }
    // The second reader consumed one boolean byte, so the file ends at position 5.
    EXPECT_EQ(f.Position(), 5);
  }
  fs::remove(path);
}

}  // namespace
}  // namespace zam
