// INI file tests on POSIX systems (their fixtures use POSIX calls); the
// Windows ones are in ini_file_test_win32.cpp.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/exceptions.h"
#include "platform/ini_file.h"
#include "platform/tests/ini_file_fixture.h"

namespace zam {
namespace {

// A directory and a FIFO behave as a missing file for reads, and a write to either throws.
TEST_F(IniFileTest, NonRegularFilesReadAsMissingAndRefuseWrites) {
  ASSERT_EQ(::mkdir(Path("dir.ini").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0644), 0);  // must not block
  for (const char* name : {"dir.ini", "fifo.ini"}) {
    SCOPED_TRACE(name);
    // ReadString returns the default without an exception.
    EXPECT_EQ(TIniFile(Path(name)).ReadString("S", "K", "d"), "d");
    EXPECT_THROW(TIniFile(Path(name)).WriteString("S", "K", "v"), EIniFileException);
  }
}

// The write keeps the file's permission bits, and writing through a symbolic link updates the file
// it points to without replacing the link.
TEST_F(IniFileTest, WriteKeepsPermissionBitsAndSymlink) {
  std::string path = Path("p.ini");
  Put(path, "[S]\nK=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  TIniFile(path).WriteString("S", "K", "2");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 07777 compares the permission, setuid, setgid and sticky bits, not the file type.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The link target is relative, so it resolves against the link's own folder and points at p.ini
  // beside it.
  ASSERT_EQ(::symlink("p.ini", Path("link.ini").c_str()), 0);
  TIniFile(Path("link.ini")).WriteString("S", "K", "3");
  ASSERT_EQ(::lstat(Path("link.ini").c_str(), &st), 0);
  // lstat does not follow the link, so this checks that link.ini is still a link after the write.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Get(path), "[S]\nK=3\n");
}

TEST_F(IniFileTest, AnsiFileNameBecomesUtf8OnDisk) {
  // "資料.ini" in code page 950.
  TIniFile ini(dir_ + "/\xB8\xEA\xAE\xC6.ini");
  ini.WriteString("S", "K", "v");
  // A new file is written with CRLF line ends.
  EXPECT_EQ(Get(dir_ + "/資料.ini"), "[S]\r\nK=v\r\n");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "v");
}

// A file cannot be created where a path component is a regular file, or under /proc. The exception
// names the path in full.
TEST_F(IniFileTest, UnwritablePlacesRaise) {
  Put(Path("afile"), "x");
  ExpectWriteError(Path("afile/orvex.ini"), Path("afile/orvex.ini"));
  ExpectWriteError("/proc/orvex.ini", "/proc/orvex.ini");
  // The regular file in the way is left untouched.
  EXPECT_EQ(Get(Path("afile")), "x");

  // A relative name is reported with its full path.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Changing into the test folder makes the relative name resolve there. The old directory is
  // restored afterwards so later tests are not affected.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  ExpectWriteError("afile/orvex.ini", dir_ + "/afile/orvex.ini");
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(IniFileTest, ReadOnlyFileAndDirectoryRaiseForOrdinaryUsers) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root; see UnwritablePlacesRaise";
  std::string path = Path("ro.ini");
  Put(path, "[File]\r\nRoot=a\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // A mode of 0444 leaves no write bit for the owner, so an ordinary user's write throws.
  ExpectWriteError(path, path);
  EXPECT_EQ(Get(path), "[File]\r\nRoot=a\r\n");

  std::string sub = Path("ro");
  // A mode of 0555 stops new files from being created in the folder.
  ASSERT_EQ(::mkdir(sub.c_str(), 0555), 0);
  ExpectWriteError(sub + "/orvex.ini", sub + "/orvex.ini");
  ::chmod(sub.c_str(), 0755);
}

}  // namespace
}  // namespace zam
