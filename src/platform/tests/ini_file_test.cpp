// INI file reads and writes that behave the same on every platform: the
// parsing rules, the minimal edit of a write, other programs' encodings and
// line ends.
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/exceptions.h"
#include "platform/tests/ini_file_fixture.h"

namespace zam {
namespace {

// One read check: the file's bytes, the section and key asked for, and the value ReadString must
// return when given the default "dflt".
struct ReadCase {
  const char* name;
  const char* content;  // nullptr: no file
  const char* section;
  const char* key;
  const char* expected;
};

TEST_F(IniFileTest, ReadCases) {
  // Expecting "dflt" means the key was not found. A key above every header belongs to no section.
  // Only the first of two same-named sections is searched, so a key in a later duplicate is not
  // found. The search stops at the next header. An empty value still counts as found.
  const ReadCase cases[] = {
      {"missing file", nullptr, "File", "Root", "dflt"},
      {"missing section", "[Other]\r\nRoot=x\r\n", "File", "Root", "dflt"},
      {"missing key", "[File]\r\nRoot1=x\r\n", "File", "Root", "dflt"},
      {"key before any section", "Root=x\r\n[File]\r\n", "File", "Root", "dflt"},
      {"plain", "[File]\r\nRoot=C:/pay/QB.mdb\r\n", "File", "Root", "C:/pay/QB.mdb"},
      {"case of names", "[fILE]\nROOT=x\n", "File", "root", "x"},
      {"blanks around names and value", "  [ File ]  \r\n \t Root \t=  a b \t\r\n", "File", "Root", "a b"},
      {"blanks in the asked names", "[File]\nRoot=x\n", " File ", " Root\t", "x"},
      {"empty value is not the default", "[File]\nRoot=\nRoot1=y\n", "File", "Root", ""},
      {"comment line is not a key", "[File]\n;Root=c\n  ; Root=d\n", "File", "Root", "dflt"},
      {"key after comment", "[File]\n;Root=c\nRoot=d\n", "File", "Root", "d"},
      {"double quotes dropped", "[File]\nRoot=\"  q  \"\n", "File", "Root", "  q  "},
      {"single quotes dropped", "[File]\nRoot='q'\n", "File", "Root", "q"},
      {"unmatched quote kept", "[File]\nRoot=\"q'\n", "File", "Root", "\"q'"},
      {"semicolon inside value kept", "[File]\nRoot=a;b ; c\n", "File", "Root", "a;b ; c"},
      {"first of duplicate keys", "[File]\nRoot=a\nRoot=b\n", "File", "Root", "a"},
      {"first of duplicate sections", "[File]\nX=1\n[File]\nRoot=b\n", "File", "Root", "dflt"},
      {"key of the next section", "[File]\n[Next]\nRoot=b\n", "File", "Root", "dflt"},
      {"last line without line end", "[File]\nRoot=end", "File", "Root", "end"},
      {"line without '='", "[File]\nRoot\nRoot=v\n", "File", "Root", "v"},
      {"'=' inside the value", "[File]\nRoot=a=b\n", "File", "Root", "a=b"},
      {"header with trailing text", "[File] ; note\nRoot=v\n", "File", "Root", "v"},
      // Big5: 0xA5 0x5D has ']' as its trail byte; 0xA4 0x61 / 0xA4 0x41 differ
      // only in a trail byte that looks like a letter.
      {"trail byte ']' in section", "[\xA5\x5D]\nK=v\n", "\xA5\x5D", "K", "v"},
      {"trail byte not case folded", "[S]\n\xA4\x61=v\n", "S", "\xA4\x41", "dflt"},
      {"cp950 value passed through", "[S]\nK=\xB8\xEA\xAE\xC6\\\n", "S", "k", "\xB8\xEA\xAE\xC6\\"},
  };
  // Every case reuses the same file name, so each iteration starts from a removed file.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path("case.ini");
    // Removing first means a case with no content finds no file left over from the case before it.
    // Failure on an already missing file is ignored.
    std::remove(path.c_str());
    if (c.content) Put(path, c.content);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected);
  }
}

TEST_F(IniFileTest, ReadSeesAtMost2047Bytes) {
  std::string path = Path("long.ini");
  // K has 3000 bytes, so it is cut to 2047. D's value is 2046 'y' plus a two-byte character, 2048
  // bytes in all. The limit falls inside that character, so only the 2046 'y' remain.
  Put(path, "[S]\nK=" + std::string(3000, 'x') + "\nD=" + std::string(2046, 'y') + "\xA4\x40\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "K", ""), std::string(2047, 'x'));
  // A double-byte character across the limit is left out whole.
  EXPECT_EQ(ini.ReadString("S", "D", ""), std::string(2046, 'y'));
}

// One write check: the bytes before, the section, key and value passed to WriteString, and the
// exact bytes expected afterwards.
struct WriteCase {
  const char* name;
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST_F(IniFileTest, WritesKeepEveryOtherByte) {
  // A new or empty file gets CRLF line ends. An existing file keeps its own line ends, spacing,
  // comments and name case. A blank value is filled after its blanks. A quoted value is replaced
  // whole, quotes included.
  const WriteCase cases[] = {
      {"new file", nullptr, "File", "Root", "QUILLBANK.mdb", "[File]\r\nRoot=QUILLBANK.mdb\r\n"},
      {"empty file", "", "File", "Root", "x", "[File]\r\nRoot=x\r\n"},
      {"value replaced, spacing and CRLF kept",
       "; HR settings\r\n[File]\r\n  Root  =  old.mdb  \r\nRoot1=d/\r\n",  //
       "File", "Root", "new.mdb", "; HR settings\r\n[File]\r\n  Root  =  new.mdb  \r\nRoot1=d/\r\n"},
      {"names matched without case", "[FILE]\nROOT=a\n", "File", "Root", "b", "[FILE]\nROOT=b\n"},
      {"empty value filled", "[File]\r\nRoot=\r\nX=1\r\n", "File", "Root", "v", "[File]\r\nRoot=v\r\nX=1\r\n"},
      {"blank value filled after the blanks", "[File]\nRoot=   \n", "File", "Root", "v", "[File]\nRoot=   v\n"},
      {"quoted value replaced whole", "[File]\nRoot=\"a b\"\n", "File", "Root", "c", "[File]\nRoot=c\n"},
      {"key added at end of its section, before the next section's comment",
       "[File]\r\nRoot=a\r\n\r\n; next\r\n[Other]\r\nX=1\r\n", "File", "Root1", "b",
       "[File]\r\nRoot=a\r\nRoot1=b\r\n\r\n; next\r\n[Other]\r\nX=1\r\n"},
      {"key added to last section without final line end", "[File]\nRoot=a", "File", "Root1", "b",
       "[File]\nRoot=a\nRoot1=b"},
      {"key added to empty section", "[File]\r\n[Other]\r\n", "File", "Root", "a", "[File]\r\nRoot=a\r\n[Other]\r\n"},
      {"section added after a comment at end of file", "[A]\r\nk=v\r\n; end", "File", "Root", "x",
       "[A]\r\nk=v\r\n; end\r\n[File]\r\nRoot=x\r\n"},
      {"section added in the file's LF style", "[A]\nk=v\n", "File", "Root", "x", "[A]\nk=v\n[File]\nRoot=x\n"},
      {"only the first duplicate key changes", "[File]\nRoot=a\nRoot=b\n", "File", "Root", "c",
       "[File]\nRoot=c\nRoot=b\n"},
      {"blanks trimmed from new names", "[A]\n", " File ", " Root ", "x", "[A]\n[File]\nRoot=x\n"},
      {"cp950 bytes unchanged", "[S]\r\n; \xB5\xF9\xB8\xD1\r\nK=1\r\n", "S", "K", "\xA4\x5C\\",
       "[S]\r\n; \xB5\xF9\xB8\xD1\r\nK=\xA4\x5C\\\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path("w.ini");
    // Cleared so that the no-file case really starts without a file, and so that each case's
    // before bytes stand alone.
    std::remove(path.c_str());
    if (c.before) Put(path, c.before);
    TIniFile ini(path);
    ini.WriteString(c.section, c.key, c.value);
    // Compared byte for byte, so any change outside the edited line fails the case.
    EXPECT_EQ(Get(path), c.after);
    // Reading through the same object shows that a later read returns the value just written.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.value);
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"w.ini"});  // no temporary file left behind
}

// UTF-16 LE bytes of UTF-8 text, with the byte order mark.
std::string Utf16Le(const std::string& utf8) {
  // The file starts with the UTF-16 little-endian byte order mark.
  std::string bytes = "\xFF\xFE";
  for (char16_t u : Utf8ToWide(utf8)) {
    // Each code unit is stored low byte first, then high byte, as little-endian requires.
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// One encoding check. Every case writes Root1 and compares the whole file, so each expected text
// holds the same Root1 line.
struct EncodingCase {
  const char* name;
  std::string before;
  std::string key;    // ANSI
  std::string value;  // ANSI, read before the write
  std::string after;  // after writing Root1 = "\xB8\xEA\xAE\xC6/" ("資料/" in code page 950)
};

// Byte order marks and every kind of line end, read and written back in the
// file's own encoding and line ends, one line changed.
TEST_F(IniFileTest, EncodingsAndLineEndsOfOtherPrograms) {
  const std::string bom = "\xEF\xBB\xBF";
  // For the UTF-8 and UTF-16 files the added value appears as UTF-8 text in the expected bytes.
  // For files without a mark the code page 950 bytes are written as they are. In the CR-only file
  // with no File section the read falls back to "dflt", and the new section uses CR line ends.
  const EncodingCase cases[] = {
      {"UTF-8 BOM, CR LF", bom + "[File]\r\nRoot=P.mdb\r\nRoot1=x\r\n", "Root", "P.mdb",
       bom + "[File]\r\nRoot=P.mdb\r\nRoot1=資料/\r\n"},
      {"UTF-8 BOM, value converted", bom + "[File]\nRoot=資料/P.mdb\n", "Root", "\xB8\xEA\xAE\xC6/P.mdb",
       bom + "[File]\nRoot=資料/P.mdb\nRoot1=資料/\n"},
      {"UTF-8 BOM, name after a three-byte character", bom + "[中a]\nK=v\n[File]\nRoot=r\n", "Root", "r",
       bom + "[中a]\nK=v\n[File]\nRoot=r\nRoot1=資料/\n"},
      {"UTF-16 LE BOM", Utf16Le("[File]\r\nRoot=資料/P.mdb\r\nRoot1=x\r\n"), "Root", "\xB8\xEA\xAE\xC6/P.mdb",
       Utf16Le("[File]\r\nRoot=資料/P.mdb\r\nRoot1=資料/\r\n")},
      {"UTF-16 LE BOM, key added", Utf16Le("[File]\nRoot=P.mdb\n[Other]\n"), "Root", "P.mdb",
       Utf16Le("[File]\nRoot=P.mdb\nRoot1=資料/\n[Other]\n")},
      {"CR only", "[File]\rRoot=P.mdb\r[Other]\rX=1\r", "Root", "P.mdb",
       "[File]\rRoot=P.mdb\rRoot1=\xB8\xEA\xAE\xC6/\r[Other]\rX=1\r"},
      {"CR only, section added", "[Other]\rX=1", "Root", "dflt", "[Other]\rX=1\r[File]\rRoot1=\xB8\xEA\xAE\xC6/\r"},
      {"mixed ends kept", "[File]\nRoot=P.mdb\r\nRoot1=x\rY=2\n", "Root", "P.mdb",
       "[File]\nRoot=P.mdb\r\nRoot1=\xB8\xEA\xAE\xC6/\rY=2\n"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path("e.ini");
    // No removal is needed here: every case has content, and the truncating write replaces the
    // previous case's file.
    Put(path, c.before);
    TIniFile ini(path);
    // The section is asked for in lower case, so this also checks that section names match without
    // regard to case, whatever the encoding.
    EXPECT_EQ(ini.ReadString("file", c.key, "dflt"), c.value);
    ini.WriteString("File", "Root1", "\xB8\xEA\xAE\xC6/");
    // The expected bytes keep the mark, the encoding and each line's own line end, including the
    // mixed CR LF, CR and LF of one file.
    EXPECT_EQ(Get(path), c.after);
    // The value read back is the code page 950 form, even where the file holds it as UTF-8 or
    // UTF-16.
    EXPECT_EQ(ini.ReadString("File", "Root1", ""), "\xB8\xEA\xAE\xC6/");
  }
}

// A file that is not valid in its own encoding reads as empty and is never
// rewritten: a section added to it would shadow the one it holds.
TEST_F(IniFileTest, UndecodableFilesAreNeverRewritten) {
  // Cases built with an explicit length keep their zero bytes; a plain literal would end at the
  // first one.
  const std::string cases[] = {
      "\xEF\xBB\xBF[File]\nRoot=\xB8\xEA.mdb\n",      // UTF-8 BOM, Big5 bytes
      "\xFF\xFE[\0F\0i\0l\0e\0]\0\n\0R",              // odd UTF-16 length
      std::string("\xFF\xFE\x00\xD8[\0", 6),          // lone surrogate
      std::string("\xFE\xFF\0[\0F", 6),               // UTF-16 BE
      std::string("[\0F\0i\0l\0e\0]\0\r\0\n\0", 16),  // UTF-16 without its mark
  };
  for (const std::string& before : cases) {
    // The bytes are mostly unprintable, so they are printed escaped to name the failing case.
    SCOPED_TRACE(::testing::PrintToString(before));
    std::string path = Path("bad.ini");
    Put(path, before);
    TIniFile ini(path);
    // The file's content is not seen at all, so the default comes back even though the bytes spell
    // a File section.
    EXPECT_EQ(ini.ReadString("File", "Root", "dflt"), "dflt");
    // Writing throws instead of producing a new file that drops or shadows what the file held.
    EXPECT_THROW(ini.WriteString("File", "Root", "QUILLBANK.mdb"), EIniFileException);
    // The original bytes, mark included, are still on disk after the refused write.
    EXPECT_EQ(Get(path), before);
  }
}

// Names and values that would change the file's structure are refused before anything is written.
TEST_F(IniFileTest, LineBreaksAndBadNamesAreRefused) {
  std::string path = Path("v.ini");
  const std::string before = "[File]\r\nRoot=a\r\n";
  Put(path, before);
  TIniFile ini(path);
  // A value with a line break would start a new line, here a new section header.
  EXPECT_THROW(ini.WriteString("File", "Root", "a\r\n[Evil]"), EIniFileException);
  // The explicit length keeps the zero byte inside the value, which must be refused too.
  EXPECT_THROW(ini.WriteString("File", "Root", std::string("a\0b", 3)), EIniFileException);
  // An '=' in a key would split it into a different key and value on the next read.
  EXPECT_THROW(ini.WriteString("File", "Ro=ot", "a"), EIniFileException);
  // A ']' in a section name would end the header early.
  EXPECT_THROW(ini.WriteString("Fi]le", "Root", "a"), EIniFileException);
  // A key of blanks only is empty after trimming, so it is refused.
  EXPECT_THROW(ini.WriteString("File", " ", "a"), EIniFileException);
  // None of the refused writes touched the file.
  EXPECT_EQ(Get(path), before);
}

}  // namespace
}  // namespace zam
