// INI file behaviour on Windows file system features: the read-only
// attribute, folders, code page 950 names stored as UTF-16, full paths.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/ini_file.h"
#include "platform/tests/ini_file_fixture.h"

namespace zam {
namespace {

// A file with the read-only attribute, and a folder with an INI name, both refuse writes with an
// exception that names the path.
TEST_F(IniFileTest, ReadOnlyFileAndFolderRefuseWrites) {
  const std::string path = Path("ro.ini");
  Put(path, "[File]\r\nRoot=a\r\n");
  // With only the read-only attribute set, the write must fail and leave the bytes as they were.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  ExpectWriteError(path, path);
  EXPECT_EQ(Get(path), "[File]\r\nRoot=a\r\n");
  // Setting the normal attribute makes the file writable again.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));

  ASSERT_TRUE(CreateDirectoryA(Path("dir.ini").c_str(), nullptr));
  // A folder reads as a missing file, so the default comes back.
  EXPECT_EQ(TIniFile(Path("dir.ini")).ReadString("S", "K", "d"), "d");
  ExpectWriteError(Path("dir.ini"), Path("dir.ini"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"dir.ini", "ro.ini"}));  // no temporary file left behind
}

TEST_F(IniFileTest, HiddenFileKeepsItsAttributes) {
  const std::string path = Path("h.ini");
  Put(path, "[S]\r\nK=1\r\n");
  // Setting only the hidden attribute replaces the file's other attributes with it.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  TIniFile(path).WriteString("S", "K", "2");
  EXPECT_EQ(Get(path), "[S]\r\nK=2\r\n");
  // The rewritten file still carries the hidden attribute.
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(IniFileTest, AnsiFileNameIsCodePage950) {
  // "資料.ini" in code page 950 is stored under its UTF-16 name.
  TIniFile ini(dir_ + "\\\xB8\xEA\xAE\xC6.ini");
  ini.WriteString("S", "K", "v");
  const std::wstring wide = std::filesystem::path(dir_).wstring() + L"\\\u8CC7\u6599.ini";
  // INVALID_FILE_ATTRIBUTES is returned when no such file exists, so a different value shows that
  // the file was created under its wide name.
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ini.ReadString("S", "K", ""), "v");
}

// The error message holds the full path both for an absolute name and for a name relative to the
// current directory.
TEST_F(IniFileTest, MissingFolderRaisesWithTheFullPath) {
  Put(Path("afile"), "x");
  ExpectWriteError(Path("afile") + "\\orvex.ini", Path("afile") + "\\orvex.ini");
  EXPECT_EQ(Get(Path("afile")), "x");

  char cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, cwd), 0u);
  // The current directory is switched for the relative case and restored right after, so later
  // tests are not affected.
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  ExpectWriteError("afile\\orvex.ini", Path("afile") + "\\orvex.ini");
  ASSERT_TRUE(SetCurrentDirectoryA(cwd));
}

}  // namespace
}  // namespace zam
