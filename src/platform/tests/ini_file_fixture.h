/*
 * Fixture shared by the INI file tests, giving each test its own temporary folder. Put writes a
 * file's exact bytes, Get reads them back whole, and Entries lists what the folder holds so a test
 * can check that no stray file was left. ExpectWriteError checks that a write through TIniFile
 * raises EIniFileException with the full path in its message.
 */
#pragma once
// The fixture of the INI file tests: a temporary folder and whole-file
// reads and writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/exceptions.h"
#include "platform/ini_file.h"
#include "platform/tests/temp_folder.h"

namespace zam {

class IniFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }

  static void Put(const std::string& path, const std::string& bytes) {
    // Binary mode with truncation writes the bytes exactly as given, with no line-end translation,
    // and replaces any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  testing_support::TempFolder folder_{"zam-ini"};
  // Declared after folder_, so folder_ is already constructed when this reference is bound.
  const std::string& dir_ = folder_.Path();
};

inline void ExpectWriteError(const std::string& fileName, const std::string& fullPath) {
  try {
    TIniFile(fileName).WriteString("File", "Root", "QUILLBANK.mdb");
    ADD_FAILURE() << "no exception for " << fileName;
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + fullPath);
    EXPECT_STREQ(e.ClassName(), "EIniFileException");
  }
}

}  // namespace zam
