/*
 * Feeds truncated, corrupted, oversized and randomly mutated table-file bytes to memory tables.
 * Each load must either succeed or raise one of the system's exception classes, usually with an
 * exact message. LoadOutcome is the common path. It names the table "mt1" and can open it with two
 * fields first. It turns any failure into "<class>: <message>" text through test::Failure, then
 * checks that the table is back to idle and reads every field of every row it holds. The
 * record-memory tests change a process-wide limit through a scoped helper, so that limit is
 * restored when each test ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "memtable/mem_table.h"
#include "table_fixtures.h"
#include "table_helpers.h"

namespace zam {
namespace {

using test::Failure;
using test::Hex;
using test::LoadBytes;

// Loads bytes into a fresh table; any failure must be one of the system's
// exceptions, and the table must come back idle.
std::string LoadOutcome(const std::string& bytes, bool intoOpenTable = false) {
  TzamMemTable t;
  t.SetName("mt1");
  // An already open table changes which error surfaces; EarlyFailureIntoAClosedTable shows both
  // outcomes.
  if (intoOpenTable) test::MakeTwoFieldTable(t);
  // Failure gives an empty string when nothing is thrown, which is why the intact file at the end
  // of EveryTruncationFails expects "".
  std::string outcome = Failure([&] { LoadBytes(t, bytes); });
  // These two checks run even after a throw, so a failed load must still leave the stream state
  // and the record override reset.
  EXPECT_EQ(t.StreamState(), mtssIdle);
  EXPECT_EQ(t.RecordOverride(), nullptr);
  // Converting every field of whatever rows a failed load left behind checks that partly filled
  // rows can still be read; the values themselves are discarded.
  if (t.Active()) {
    for (t.First(); !t.Eof(); t.Next()) {
      for (int i = 0; i < t.FieldCount(); ++i) t.Fields(i).AsVariant();
    }
  }
  return outcome;
}

TEST(HostileInput, EveryTruncationFails) {
  const std::string full = test::TwoFieldOneRowFile();
  // n runs from 0 to size-1, so the empty stream and every strict prefix are tried, and each one
  // must fail.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const std::string outcome = LoadOutcome(full.substr(0, n));
    EXPECT_FALSE(outcome.empty()) << n;
    // The accepted failures are reader errors, dataset errors prefixed with the table name "mt1",
    // and memtable errors; any other class or an unprefixed dataset error fails the test.
    EXPECT_TRUE(outcome.rfind("EReadError: ", 0) == 0 || outcome.rfind("EDatabaseError: mt1: ", 0) == 0 ||
                outcome.rfind("EMemTableError: ", 0) == 0)
        << n << " " << outcome;
  }
  // The whole file loads cleanly, so every failure above comes from the cut alone.
  EXPECT_EQ(LoadOutcome(full), "");
}

// A failure before any field definition leaves a closed table closed, and
// the closed-dataset error of the load's end replaces it.
TEST(HostileInput, EarlyFailureIntoAClosedTable) {
  EXPECT_EQ(LoadOutcome(Hex("50 4B 03 04 00 00")),
            "EDatabaseError: mt1: Cannot perform this operation on a closed dataset");
  // With the table opened beforehand, the close-time error does not apply and the reader's own
  // format error is what comes back.
  EXPECT_EQ(LoadOutcome(Hex("50 4B 03 04 00 00"), true), "EReadError: Invalid stream format");
}

TEST(HostileInput, BadCountsAndTags) {
  // Every case below appends its record bytes to this shared definition head and type header.
  const std::string head = test::kTwoFieldHead + test::kTwoFieldTypeHeader;
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"text longer than the file", Hex(head + " 01 01 02 00 08 02 07 08 0C FF FF FF 7F 41 00 00"),
       "EReadError: Invalid length in stream"},
      {"negative text length", Hex(head + " 01 01 02 00 08 02 07 08 14 FE FF FF FF 41 00 00"),
       "EReadError: Invalid length in stream"},
      {"wide text longer than the file", Hex(head + " 01 01 02 00 08 02 07 08 12 00 00 00 40 41 00 00"),
       "EReadError: Invalid length in stream"},
      {"wrong tag for an integer", Hex(head + " 01 01 02 00 08 06 01 37 08 06 02 41 42 00 00"),
       "EReadError: Invalid property value"},
      {"row status beyond rsDeleted", Hex(head + " 01 01 02 FF 08 02 07 08 06 02 41 42 00 00"),
       "EReadError: Invalid property value"},
      {"empty record list", Hex(head + " 01 01 00 00"), "EReadError: Invalid property value"},
      {"huge column count in the type header", Hex(test::kTwoFieldHead + " 01 04 FF FF FF 7F 02 03 02 01 00 01 00"),
       "EReadError: Invalid property value"},
      {"huge column count at the end of the file", Hex(test::kTwoFieldHead + " 01 04 FF FF FF 7F 02 03"),
       "EReadError: Stream read error"},
      {"negative column count in the type header", Hex(test::kTwoFieldHead + " 01 02 FF 00 01 00"),
       "EReadError: Invalid property value"},
      {"surplus type in the header", Hex(test::kTwoFieldHead + " 01 02 01 02 03 02 01 00 01 00"),
       "EReadError: Invalid property value"},
      {"second value neither list nor integer", Hex("54 50 46 30 06 00"), "EReadError: Invalid property value"},
      {"not a table file", Hex("50 4B 03 04 00 00"), "EReadError: Invalid stream format"},
      {"records never end", Hex(head + " 01 01 02 00 08 02 07 08 06 02 41 42 00"), "EReadError: Stream read error"},
      {"negative field size",
       Hex("54 50 46 30 03 FB 00 01 06 01 41 06 06 53 74 72 69 6E 67 04 FF FF FF FF"
           " 06 01 41 06 00 02 0A 08 08 06 04 44 61 74 61 06 00 00 01 00 01 00 01 00"),
       nullptr},
  };
  // Every case loads into an already opened two-field table; a null expected message only requires
  // that some failure occurs.
  for (const Case& c : cases) {
    const std::string outcome = LoadOutcome(c.bytes, true);
    if (c.expected) {
      EXPECT_EQ(outcome, c.expected) << c.name;
    } else {
      EXPECT_FALSE(outcome.empty()) << c.name;
    }
  }
}

// A layout without record lists whose columns are all left out and that has
// no type header to skip them by would never get through its records.
TEST(HostileInput, RecordsThatCannotBeReadEndTheLoad) {
  // The bars only group the bytes; Hex skips them, as the 17-byte count in SeventeenByteStream
  // shows.
  const std::string bytes =
      Hex("54 50 46 30 | 01 06 01 41 06 07 49 6E 74 65 67 65 72 02 00 06 01 41 06 00 02 0A 08 08 00"
          " | 01 02 05 02 06 00");
  TzamMemTable t;
  test::MakeTwoFieldTable(t);
  TzamBinaryStreamFormat f;
  // Emptying all three option sets gives the layout described above; the load must end with an
  // error instead of going round its records forever.
  f.sfDef = {};
  f.sfData = {};
  f.sfDataTypeHeader = {};
  EXPECT_EQ(Failure([&] { LoadBytes(t, bytes, f); }), "EReadError: Invalid property value");
}

// Sets the load's record memory limit for one test.
class RecordMemoryLimit {
 public:
  // The constructor sets the limit and the destructor sets it back to 0. The limit therefore ends
  // with the test's scope, even when an assertion leaves the test early.
  explicit RecordMemoryLimit(std::int64_t bytes) { TzamBinaryStreamFormat::SetRecordMemoryLimit(bytes); }
  ~RecordMemoryLimit() { TzamBinaryStreamFormat::SetRecordMemoryLimit(0); }
};

// One text field of four million bytes and many null rows: each row takes
// five bytes of the file and four megabytes of memory, past the limit a
// program with little memory to spare sets (the fuzz targets).
TEST(HostileInput, RecordMemoryIsBoundedByTheLimit) {
  // 64 << 20 is 67,108,864 bytes. At four million bytes a row, 16 rows stay under that and the
  // 17th goes past it, so RowsLoaded stays below 17.
  RecordMemoryLimit limit(std::int64_t{64} << 20);
  std::string rows;
  // 40 rows take 200 bytes of file but would ask for about 160 MB.
  for (int i = 0; i < 40; ++i) rows += " 01 02 00 09 00";
  const std::string bytes =
      Hex("54 50 46 30 03 FB 00 01 06 01 41 06 06 53 74 72 69 6E 67 04 00 09 3D 00 06 01 41 06 00 02 0A 08 08"
          " 06 04 44 61 74 61 06 00 00 01 00 01 02 01 02 01 00 01" +
          rows + " 00");
  TzamMemTable t;
  EXPECT_EQ(Failure([&] { LoadBytes(t, bytes); }), "EReadError: Records take more memory than the stream allows");
  EXPECT_LT(t.RowsLoaded(), 17);
  // Fewer rows load.
  std::string few;
  // Five rows need about 20 MB, well under the 64 MiB limit, so all of them load.
  for (int i = 0; i < 5; ++i) few += " 01 02 00 09 00";
  TzamMemTable u;
  LoadBytes(u, Hex("54 50 46 30 03 FB 00 01 06 01 41 06 06 53 74 72 69 6E 67 04 00 09 3D 00 06 01 41 06 00 02 0A 08 08"
                   " 06 04 44 61 74 61 06 00 00 01 00 01 02 01 02 01 00 01" +
                   few + " 00"));
  EXPECT_EQ(u.RowsLoaded(), 5);
}

// The default limit follows what the machine can give, not the file's size:
// a small file this writer wrote, of wide rows that are mostly null, loads.
TEST(HostileInput, WideMostlyNullRowsOfOurOwnWriterLoad) {
  // The default limit is at least 64 MiB; it is not derived from this file's size.
  EXPECT_GE(TzamBinaryStreamFormat::RecordMemoryLimit(), std::int64_t{64} << 20);
  TzamBinaryStreamFormat format;
  TzamMemTable t;
  t.SetDefaultFormat(&format);
  t.FieldDefs().Add("ID", ftInteger, 0, false);
  // TEXT is never assigned, so each of the 20000 rows declares a 4000-byte text but holds a null.
  t.FieldDefs().Add("TEXT", ftString, 4000, false);
  t.Open();
  constexpr int kRows = 20000;
  for (int i = 0; i < kRows; ++i) {
    t.Append();
    t.FieldByName("ID").SetAsInteger(i);
    t.Post();
  }
  // The process id keeps concurrent test runs from sharing the file.
  const std::string path = ::testing::TempDir() + "zam-wide-" + std::to_string(::getpid()) + ".tbl";
  t.SaveTableFile(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file must stay small even though its rows are wide, which is why a limit based on file
  // size would refuse it.
  EXPECT_LT(st.st_size, 256 * 1024);

  TzamMemTable u;
  u.SetDefaultFormat(&format);
  u.LoadTableFile(path);
  ::unlink(path.c_str());
  EXPECT_EQ(u.RowsLoaded(), kRows);
  EXPECT_TRUE(u.LoadedCompletely());
  u.Open();
  // The last row must be ID 19999 with TEXT still null, showing that nulls survive the round trip.
  u.Last();
  EXPECT_EQ(u.FieldByName("ID").AsInteger(), kRows - 1);
  EXPECT_TRUE(u.FieldByName("TEXT").IsNull());
}

TEST(HostileInput, RandomMutationsNeverCrash) {
  TzamMemTable src;
  src.FieldDefs().Add("ID", ftInteger, 0, true);
  src.FieldDefs().Add("NAME", ftString, 10);
  src.FieldDefs().Add("W", ftWideString, 10);
  src.FieldDefs().Add("AMOUNT", ftCurrency);
  src.FieldDefs().Add("AT", ftDateTime);
  src.FieldDefs().Add("F", ftBoolean);
  src.IndexDefs().Add("BYNAME", "NAME", {ixUnique});
  src.Open();
  for (int i = 0; i < 5; ++i) {
    src.Append();
    src.Fields(0).SetAsInteger(i * 1000);
    src.Fields(1).SetAsString("\xAF\xC5" + std::to_string(i));
    src.Fields(2).SetAsWideString(u"級距");
    src.Fields(3).SetAsCurrency(i * 12345);
    src.Fields(4).SetAsDateTime(44564.5 + i);
    src.Fields(5).SetAsBoolean(i % 2);
    src.Post();
  }
  const std::string base = test::SaveBytes(src);
  // A fixed seed replays the same 3000 rounds on every run, so any failing mutation can be
  // reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = base;
    // Each round makes 1 to 4 edits to a fresh copy of the saved file.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % bytes.size();
      // Each edit either overwrites one byte, erases 1 to 8 bytes (erase stops at the end) or
      // inserts one byte.
      switch (rng() % 3) {
        case 0:
          bytes[at] = static_cast<char>(rng());
          break;
        case 1:
          bytes.erase(at, 1 + rng() % 8);
          break;
        default:
          bytes.insert(at, 1, static_cast<char>(rng()));
          break;
      }
      // Stopping on an empty string keeps the next rng() % bytes.size() from dividing by zero.
      if (bytes.empty()) break;
    }
    // The outcome text is ignored; only LoadOutcome's checks and the absence of a crash matter.
    LoadOutcome(bytes);
  }
}

}  // namespace
}  // namespace zam
