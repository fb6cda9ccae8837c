/*
 * Tests TMemoryStream and TFileStream. The memory stream grows as it is written, reads back by
 * position, and moves between streams through LoadFromStream and SaveToStream. The file stream is
 * opened with fmCreate, read-only or read-write modes plus a share flag, and shared readers
 * exclude writers. Open failures throw EFOpenError or EFCreateError, naming the full path followed
 * by the system's reason.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/tests/system_reasons.h"
#include "platform/tests/temp_folder.h"

namespace zam {
namespace {

namespace fs = std::filesystem;

std::string Contents(TMemoryStream& m) {
  // Copies exactly Size bytes from the stream's buffer, so zero bytes inside it are kept.
  return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

TEST(MemoryStream, GrowsAndReadsBack) {
  TMemoryStream m;
  std::string expected;
  // Ten thousand small writes force the buffer to grow many times.
  for (int i = 0; i < 10000; ++i) {
    const std::string piece = "value " + std::to_string(i) + ";";
    m.WriteBuffer(piece.data(), static_cast<std::int64_t>(piece.size()));
    expected += piece;
  }
  EXPECT_EQ(m.Size(), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(m.Position(), m.Size());
  EXPECT_EQ(Contents(m), expected);

  // The text starts "value 0;value 1;", so bytes 6 to 8 are "0;v".
  m.SetPosition(6);
  char buf[3];
  EXPECT_EQ(m.Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "0;v");
  m.Seek(-2, soFromEnd);
  EXPECT_EQ(m.Read(buf, 3), 2);  // only two left
  EXPECT_EQ(m.Read(buf, 3), 0);
  // ReadBuffer throws when fewer bytes remain than asked for, unlike Read, which returns the count
  // it got.
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  // Repeated outside EXPECT_THROW to check the exception's message.
  try {
    m.ReadBuffer(buf, 1);
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
}

TEST(MemoryStream, SetSizeSeekAndGaps) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  m.SetSize(3);  // the position past the new end moves to it
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(Contents(m), "abc");
  m.Seek(2, soFromCurrent);  // past the end: writing fills the gap with zeros
  m.WriteBuffer("Z", 1);
  EXPECT_EQ(Contents(m), std::string("abc\0\0Z", 6));
  // Growing the size leaves the position at 6.
  m.SetSize(100000);
  EXPECT_EQ(m.Size(), 100000);
  EXPECT_EQ(m.Position(), 6);
  // Seeking before the beginning is allowed, and no exception is thrown there.
  m.Seek(-10, soFromBeginning);
  char c;
  EXPECT_EQ(m.Read(&c, 1), 0);  // before the beginning: nothing to read
  // A negative size throws EStreamError.
  EXPECT_THROW(m.SetSize(-1), EStreamError);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(MemoryStream, LoadAndSave) {
  TMemoryStream source;
  source.WriteBuffer("hello world", 11);
  source.Seek(4, soFromBeginning);
  TMemoryStream copy;
  // The 28 earlier bytes are dropped, so the size becomes 11.
  copy.WriteBuffer("old contents that are longer", 28);
  copy.LoadFromStream(source);  // whole stream, from its beginning
  EXPECT_EQ(Contents(copy), "hello world");
  EXPECT_EQ(copy.Position(), 0);
  TMemoryStream target;
  target.WriteBuffer(">", 1);
  // The target's position is 1 after its write, so the copy is added after ">".
  copy.SaveToStream(target);
  EXPECT_EQ(Contents(target), ">hello world");
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps parallel test processes apart.
    dir_ = fs::temp_directory_path() / ("zam_stream_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // The whole folder is removed after each test, files included.
  void TearDown() override { fs::remove_all(dir_); }
  // ANSI names are joined as bytes: a path object would convert them
  // through the process's code page on Windows.
  std::string Path(const std::string& name) const {
    return dir_.string() + testing_support::kPathSeparator + name;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(FileStreamTest, CreateReplacesLongerFile) {
  const std::string path = Path("data.bin");
  std::ofstream(path, std::ios::binary) << "a much longer earlier content";
  {
    // fmCreate truncates the longer existing file, so only the new 3 bytes remain.
    TFileStream f(path, fmCreate);
    f.WriteBuffer("new", 3);
    EXPECT_EQ(f.Size(), 3);
  }
  EXPECT_EQ(Slurp(path), "new");
  TFileStream r(path, fmOpenRead | fmShareDenyWrite);
  char buf[8];
  // Read returns the 3 bytes available, not the 8 asked for.
  EXPECT_EQ(r.Read(buf, 8), 3);
  // Seek returns the new position, here the size.
  EXPECT_EQ(r.Seek(0, soFromEnd), 3);
}

TEST_F(FileStreamTest, ReadWriteOpenKeepsContents) {
  const std::string path = Path("rw.bin");
  std::ofstream(path, std::ios::binary) << "0123456789";
  {
    TFileStream f(path, fmOpenReadWrite | fmShareDenyWrite);
    // Writing at the end gives "0123456789AB".
    f.Seek(0, soFromEnd);
    f.WriteBuffer("AB", 2);
    f.SetPosition(2);
    char buf[2];
    f.ReadBuffer(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "23");
    // Reading "23" left the position at 4, which stays because it is inside the new size of 5.
    f.SetSize(5);
    EXPECT_EQ(f.Size(), 5);
    EXPECT_EQ(f.Position(), 4);
  }
  EXPECT_EQ(Slurp(path), "01234");
}

TEST_F(FileStreamTest, MissingFileNamesFullPathAndReason) {
  const std::string path = Path("missing.bin");
  try {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    // The message is the full path in quotes, then the system's reason for the failure.
    EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + testing_support::FileNotFoundReason());
    EXPECT_STREQ(e.ClassName(), "EFOpenError");
  }
  // A relative name is reported with the current directory in front.
  try {
    TFileStream f(std::string("no_such_dir_zam") + testing_support::kPathSeparator + "x.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    // The reported path is the current directory joined with the relative name.
    EXPECT_EQ(e.Message(), "Cannot open file \"" + (fs::current_path() / "no_such_dir_zam" / "x.bin").string() +
                               "\". " + testing_support::PathNotFoundReason());
  }
  // fmCreate in a folder that does not exist throws EFCreateError, not EFOpenError.
  EXPECT_THROW(TFileStream(Path("no/such/dir.bin"), fmCreate), EFCreateError);
}

TEST_F(FileStreamTest, WritersAreDenied) {
  const std::string path = Path("locked.bin");
  std::ofstream(path, std::ios::binary) << "keep me";
  const std::string refusal = "Cannot open file \"" + path + "\". " + testing_support::SharingViolationReason();
  {
    TFileStream reader(path, fmOpenRead | fmShareDenyWrite);
    TFileStream secondReader(path, fmOpenRead | fmShareDenyWrite);  // readers share
    try {
      // A read-write open conflicts with the readers' deny-write sharing and fails with the
      // sharing violation reason.
      TFileStream writer(path, fmOpenReadWrite | fmShareDenyWrite);
      FAIL() << "a writer got in beside a reader";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), refusal);
    }
    // Creating over a file in use fails and leaves it as it was.
    EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
    EXPECT_EQ(Slurp(path), "keep me");
  }
  {
    // The readers are gone, so the writer opens. While it holds the file, a reader is refused.
    TFileStream writer(path, fmOpenReadWrite | fmShareDenyWrite);
    EXPECT_THROW(TFileStream(path, fmOpenRead | fmShareDenyWrite), EFOpenError);
  }
  // Every lock went with its stream.
  TFileStream writer(path, fmOpenReadWrite | fmShareDenyWrite);
}

TEST_F(FileStreamTest, AnsiNameIsUtf8OnDisk) {
  const std::string ansiName = Path("\xAF\xC5\xB6\x5A.bin");  // 級距.bin in code page 950
  {
    TFileStream f(ansiName, fmCreate);
    f.WriteBuffer("x", 1);
  }
  // The code page 950 name was converted, so the file exists under its UTF-8 name.
  EXPECT_TRUE(fs::exists(dir_ / fs::path(u8"級距.bin")));
  TFileStream r(ansiName, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(r.Size(), 1);
}

TEST_F(FileStreamTest, WriteToReadOnlyStreamFails) {
  const std::string path = Path("ro.bin");
  std::ofstream(path, std::ios::binary) << "x";
  TFileStream r(path, fmOpenRead | fmShareDenyWrite);
  // Write on a read-only stream returns 0 bytes written instead of throwing.
  EXPECT_EQ(r.Write("y", 1), 0);
  try {
    r.WriteBuffer("y", 1);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

}  // namespace
}  // namespace zam
