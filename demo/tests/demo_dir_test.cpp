/*
 * Tests the demo directory writer. OrvexIniText builds a three-line INI text with CRLF endings,
 * whose Root1 line holds the directory with trailing slashes removed and its UTF-8 converted to
 * code page 950. MakeDemoDirectory creates any missing parent directories and writes that INI, two
 * SQLite databases and five table files into the directory. Each test works inside its own TempDir
 * and checks the results by reading the files back, raw or through QueryOne.
 */
#include "demo/demo_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "demo/demo_db.h"
#include "demo/demo_error.h"
#include "sqlite_reader.h"
#include "temp_dir.h"

namespace zam::demo {
namespace {

using testing::QueryOne;
using testing::TempDir;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, so the
// comparison that follows fails instead of throwing.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OrvexIniText, RootAndPayrollDirectoryWithoutTrailingSlash) {
  struct Case {
    const char* dir;
    const char* root1;
  };
  // A single "/" keeps its slash, because removing it would leave no path; any run of trailing
  // slashes on a longer path goes.
  const Case cases[] = {
      {"/srv/payroll", "/srv/payroll"},
      {"/srv/payroll/", "/srv/payroll"},
      {"/srv/payroll//", "/srv/payroll"},
      {"/", "/"},
      // UTF-8 names are written in code page 950: 薪資 is C1 7E B8 EA, 許 is B3 5C.
      {"/srv/\xE8\x96\xAA\xE8\xB3\x87", "/srv/\xC1\x7E\xB8\xEA"},
      {"/srv/\xE8\xA8\xB1", "/srv/\xB3\x5C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OrvexIniText(c.dir), std::string("[File]\r\nRoot=QUILLBANK.mdb\r\nRoot1=") + c.root1 + "\r\n") << c.dir;
  }
}

TEST(MakeDemoDirectory, WritesIniAndBothDatabases) {
  TempDir tmp;
  const auto dir = tmp.path() / "a" / "b";
  // Neither "a" nor "b" exists yet, so the call has to create both levels.
  MakeDemoDirectory(dir);
  EXPECT_EQ(ReadFile(dir / "orvex.ini"), "[File]\r\nRoot=QUILLBANK.mdb\r\nRoot1=" + dir.string() + "\r\n");
  EXPECT_EQ(QueryOne(dir / "QUILLBANK.mdb", "SELECT min(INS_AMT) FROM PER_LABORAMT"), "24000");
  EXPECT_EQ(QueryOne(dir / "brackets-111.db", "SELECT min(INS_AMT) FROM PER_LABORAMT"), "25250");
  EXPECT_EQ(QueryOne(dir / "QUILLBANK.mdb", "SELECT DISTINCT substr(BUILD_TIME, 1, 4) FROM PER_PENSION"), "2021");

  // The five data files, table files ("TPF0" signature) written from brackets-111.db.
  for (std::string_view table : kBracketTables) {
    const std::string bytes = ReadFile(dir / DataFileName(table));
    EXPECT_EQ(bytes.substr(0, 4), "TPF0") << table;
  }
  std::size_t files = 0;
  // The eight entries are orvex.ini, the two databases and the five table files; any extra file
  // left behind breaks the count.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 8u);
}

TEST(MakeDemoDirectory, RelativeDirectoryIsWrittenAbsoluteAndRerunReplacesFiles) {
  TempDir tmp;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  // "demo/./x/.." resolves to <tmp>/demo, and the INI must hold that absolute, normalised path
  // rather than the relative text. The working directory is restored before any check, so that a
  // failure does not leave the process inside a directory that TempDir deletes.
  MakeDemoDirectory("demo/./x/..");
  std::filesystem::current_path(saved);
  const auto dir = tmp.path() / "demo";
  EXPECT_EQ(ReadFile(dir / "orvex.ini"), "[File]\r\nRoot=QUILLBANK.mdb\r\nRoot1=" + dir.string() + "\r\n");

  // The appended section must be gone after the second run, which shows the INI is rewritten
  // whole, not merged.
  std::ofstream(dir / "orvex.ini", std::ios::app) << "[Other]\r\nKey=1\r\n";
  MakeDemoDirectory(dir);
  EXPECT_EQ(ReadFile(dir / "orvex.ini"), "[File]\r\nRoot=QUILLBANK.mdb\r\nRoot1=" + dir.string() + "\r\n");
  EXPECT_EQ(QueryOne(dir / "QUILLBANK.mdb", "SELECT count(*) FROM PER_HEALTHAMT2"), "204");
}

TEST(MakeDemoDirectory, FailsWhenTheDirectoryIsAFile) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  // Both a path that is a file and a path beneath a file must throw EDemoError.
  EXPECT_THROW(MakeDemoDirectory(tmp.path() / "file"), EDemoError);
  EXPECT_THROW(MakeDemoDirectory(tmp.path() / "file" / "sub"), EDemoError);
}

}  // namespace
}  // namespace zam::demo
