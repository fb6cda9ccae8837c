#include "tablefile/writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "stream_bytes.h"

namespace zam {
namespace {

using test::Contents;
using test::Hex;
using test::ToHex;

template <typename F>
std::string Written(F&& put, std::int32_t bufferSize = 16384) {
  TMemoryStream m;
  {
    TWriter w(m, bufferSize);
    put(w);
    w.FlushOut();
  }
  return Contents(m);
}

TEST(Writer, SeventeenByteStream) {
  const std::string bytes = Written([](TWriter& w) {
    w.PutSignature();
    w.PutInteger(251);
    w.PutString("Data");
    w.PutListStart();
    w.PutBoolean(true);
    w.PutBoolean(false);
    w.PutListEnd();
  });
  EXPECT_EQ(ToHex(bytes), "54 50 46 30 03 FB 00 06 04 44 61 74 61 01 09 08 00");
}

TEST(Writer, IntegerWidths) {
  struct Case {
    std::int32_t value;
    const char* hex;
  } cases[] = {
      {0, "02 00"},
      {-128, "02 80"},
      {127, "02 7F"},
      {128, "03 80 00"},
      {-129, "03 7F FF"},
      {32767, "03 FF 7F"},
      {-32768, "03 00 80"},
      {32768, "04 00 80 00 00"},
      {-32769, "04 FF 7F FF FF"},
      {2147483647, "04 FF FF FF 7F"},
      {-2147483647 - 1, "04 00 00 00 80"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHex(Written([&](TWriter& w) { w.PutInteger(c.value); })), c.hex) << c.value;
}

TEST(Writer, StringForms) {
  const std::string s255(255, 'x'), s256(256, 'y');
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", Hex("06 00")},
      {s255, Hex("06 FF") + s255},
      {s256, Hex("0C 00 01 00 00") + s256},
      {"\xAF\xC5\xB6\x5A", Hex("14 06 00 00 00 E7 B4 9A E8 B7 9D")},  // 級距
      {"\xFA\x40", Hex("14 03 00 00 00 EE 80 80")},                   // user-defined area, U+E000
      {"\x80", Hex("14 02 00 00 00 C2 80")},                          // U+0080
      {"a\x81", Hex("14 02 00 00 00 61 3F")},                         // a lone lead byte is '?'
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToHex(Written([&](TWriter& w) { w.PutString(c.text); })), ToHex(c.expected)) << c.text.size();
}

TEST(Writer, Float) {
  EXPECT_EQ(ToHex(Written([](TWriter& w) { w.PutFloat(ExtendedFromDouble(12.5)); })),
            "05 00 00 00 00 00 00 00 C8 02 40");
}

// Values are written as whole words where the buffer has room: wherever
// the buffer's end falls, through the writer's own buffer or a window lent
// by the stream, the bytes are the same and nothing past the last value
// reaches the stream.
TEST(Writer, EveryBufferSizeWritesTheSameBytesAndNoMore) {
  const auto mix = [](TWriter& w) {
    for (int round = 0; round < 3; ++round) {
      w.PutListStart();
      for (std::int32_t v : {0, -128, 127, 128, -32768, 32767, 32768, -2147483647 - 1, 2147483647}) w.PutInteger(v);
      w.PutFloat(ExtendedFromDouble(-12.5 * round));
      w.PutString("Data");
      w.PutString("Grade 17 of 48");
      w.PutString(std::string(40, 'L'));
      w.PutString("\xAF\xC5\xB6\x5A");
      w.PutBoolean(round % 2 == 0);
      w.PutListEnd();
    }
  };
  const std::string expected = Written(mix);
  for (std::int32_t size = 1; size <= 40; ++size) {
    EXPECT_EQ(ToHex(Written(mix, size)), ToHex(expected)) << "window of " << size;
    // Over bytes already in the stream: the writer's own buffer.
    TMemoryStream m;
    const std::string before(expected.size() + 64, '\xEE');
    m.WriteBuffer(before.data(), static_cast<std::int32_t>(before.size()));
    m.SetPosition(0);
    {
      TWriter w(m, size);
      mix(w);
      w.FlushOut();
    }
    EXPECT_EQ(ToHex(Contents(m)), ToHex(expected + before.substr(expected.size()))) << "buffer of " << size;
  }
}

TEST(Writer, StartsAtStreamPositionAndHandsOverOnlyWhenNeeded) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  m.SetPosition(2);
  {
    TWriter w(m, 4);
    EXPECT_EQ(m.Size(), 6);  // nothing written at creation
    w.PutSignature();        // fills the buffer exactly
    EXPECT_EQ(Contents(m), "abcdef");
    w.PutBoolean(true);  // a byte more: the full buffer goes out first
    EXPECT_EQ(Contents(m), "abTPF0");
    EXPECT_EQ(w.Position(), 7);
    w.PutString("hello");  // straddles two hand-overs
  }                        // destruction hands over the rest
  EXPECT_EQ(Contents(m), "abTPF0" + Hex("09 06 05") + "hello");
}

TEST(Writer, StreamThatTakesFewerBytesFails) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("zam_writer_test_" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << "x";
  {
    TFileStream readOnly(path.string(), fmOpenRead | fmShareDenyWrite);
    TWriter w(readOnly, 16384);
    w.PutSignature();
    try {
      w.FlushOut();
      FAIL() << "a stream that takes nothing was accepted";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "Stream write error");
    }
  }
  fs::remove(path);
}

}  // namespace
}  // namespace zam
