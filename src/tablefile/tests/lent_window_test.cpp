// A plain memory stream lends its storage to the reader and writer; a
// stream derived from it does not, so they copy through their own buffers.
// Both must see the same calls: the same bytes, sizes, positions and
// failures, also when the stream is used by others between two values.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "stream_bytes.h"
#include "tablefile/reader.h"
#include "tablefile/writer.h"

namespace zam {
namespace {

using test::Contents;

class CopyingStream : public TMemoryStream {};

// Uses of the stream by others, each changing its storage, size or position.
const std::vector<std::pair<const char*, std::function<void(TMemoryStream&)>>>& ForeignUses() {
  static const std::vector<std::pair<const char*, std::function<void(TMemoryStream&)>>> uses = {
      {"write", [](TMemoryStream& m) { m.WriteBuffer("XYZ", 3); }},
      {"seek back", [](TMemoryStream& m) { m.Seek(-3, soFromCurrent); }},
      {"seek to start", [](TMemoryStream& m) { m.SetPosition(0); }},
      {"seek past end", [](TMemoryStream& m) { m.Seek(5, soFromEnd); }},
      {"shrink", [](TMemoryStream& m) { m.SetSize(m.Size() / 2); }},
      {"grow",
       [](TMemoryStream& m) {
         // The new bytes are undefined: set them, so that the bytes compare.
         const std::int64_t old = m.Size();
         m.SetSize(old + 1000);
         std::memset(static_cast<char*>(m.Memory()) + old, '.', 1000);
       }},
      {"read",
       [](TMemoryStream& m) {
         char c[2];
         m.Read(c, 2);
       }},
      {"clear", [](TMemoryStream& m) { m.Clear(); }},
      {"none", [](TMemoryStream&) {}},
  };
  return uses;
}

std::string Outcome(const std::function<void(std::string&)>& run) {
  std::string log;
  try {
    run(log);
  } catch (const EReadError& e) {
    log += std::string("EReadError: ") + e.what();
  } catch (const EStreamError& e) {
    log += std::string("EStreamError: ") + e.what();
  }
  return log;
}

template <typename S>
std::string WriteWithForeignUse(const std::function<void(TMemoryStream&)>& use, int at, bool appending) {
  S m;
  m.WriteBuffer("head", 4);
  if (!appending) m.SetPosition(1);  // over the stream's own bytes
  std::string log = Outcome([&](std::string& out) {
    TWriter w(m, 16);
    for (int i = 0; i < 40; ++i) {
      w.PutInteger(i * 997);
      w.PutString(i % 3 ? "text" : "\xAF\xC5 wide");
      if (i == at) use(m);
      if (i % 7 == 0) w.FlushOut();
      out += std::to_string(w.Position()) + "/" + std::to_string(m.Size()) + " ";
    }
  });
  return log + "|" + test::ToHex(Contents(m)) + "|" + std::to_string(m.Position());
}

template <typename S>
std::string ReadWithForeignUse(const std::function<void(TMemoryStream&)>& use, int at) {
  S m;
  {
    TWriter w(m, 64);
    for (int i = 0; i < 40; ++i) {
      w.PutInteger(i * 997);
      w.PutString(i % 3 ? "text" : "\xAF\xC5 wide");
    }
  }
  m.SetPosition(0);
  std::string log = Outcome([&](std::string& out) {
    TReader r(m, 16);
    for (int i = 0; i < 40; ++i) {
      out += std::to_string(r.GetInteger()) + r.GetString() + " ";
      if (i == at) use(m);
      out += std::to_string(r.Position()) + " ";
    }
  });
  return log + "|" + std::to_string(m.Position()) + "/" + std::to_string(m.Size());
}

TEST(LentWindow, WriterSeesTheCallsOfACopyingBuffer) {
  for (const auto& [name, use] : ForeignUses()) {
    for (int at : {0, 1, 5, 6, 7, 20, 39}) {
      for (bool appending : {true, false}) {
        EXPECT_EQ((WriteWithForeignUse<TMemoryStream>(use, at, appending)),
                  (WriteWithForeignUse<CopyingStream>(use, at, appending)))
            << name << " after value " << at << (appending ? " appending" : " overwriting");
      }
    }
  }
}

TEST(LentWindow, ReaderSeesTheCallsOfACopyingBuffer) {
  for (const auto& [name, use] : ForeignUses()) {
    for (int at : {0, 1, 2, 5, 20, 38, 39}) {
      EXPECT_EQ(ReadWithForeignUse<TMemoryStream>(use, at), ReadWithForeignUse<CopyingStream>(use, at))
          << name << " after value " << at;
    }
  }
}

}  // namespace
}  // namespace zam
