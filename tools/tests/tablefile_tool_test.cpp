/*
 * Runs the tablefile tool as a child process through the shell and checks its exit code, standard
 * output and standard error for the dump, stats, make and csv commands. It also calls the CSV and
 * JSON value helpers directly. The TableTool fixture gives each test a scratch directory: Write
 * puts fixture bytes there, and Run sends the tool's streams into files in that directory and
 * reads them back into a Result. Round trips compare files byte for byte, for example dump, then
 * make from that JSON, then expect the original bytes. Exit code 1 comes with a one-line error
 * text and exit code 2 with a usage message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "csv.h"
#include "json_values.h"
#include "platform/exceptions.h"
#include "std_output.h"
#include "table_fixtures.h"

namespace {

using nlohmann::ordered_json;

// The -1 default only shows in a Result that Run never filled, because Run always sets exitCode.
struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Binary mode keeps CR, LF and BOM bytes exactly as written, so CSV and file comparisons see raw
// bytes. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TableTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart. Tests in one process reuse the same
    // path, which is safe only because TearDown removes it after each test.
    dir = std::filesystem::temp_directory_path() / ("tablefile_tool_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Any file of the same name is overwritten, so loops can reuse names such as "in" and "bad.csv".
  std::string Write(const char* name, const std::string& bytes) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  Result Run(const std::string& args) {
    const auto out = dir / "stdout", err = dir / "stderr";
    // The arguments go unquoted into a shell command line, so a path with spaces would split. Both
    // capture files are overwritten on every run.
    const std::string cmd = std::string(TABLEFILE_TOOL) + " " + args + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(cmd.c_str());
    Result r;
    // std::system returns a wait status rather than the exit code, so it is mapped before being
    // compared with 0, 1 and 2 below.
    r.exitCode = zam::tool::ExitCodeOfSystem(status);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  std::filesystem::path dir;
};

// dump reports the layout version, every field attribute, the indexes and each row's status and
// values. stats reports counts and whether the load finished.
TEST_F(TableTool, DumpOfTheKnownFile) {
  const std::string file = Write("t", zam::test::TwoFieldOneRowFile());
  const Result r = Run("dump " + file);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ordered_json expected = ordered_json::parse(R"({"layoutVersion": 251,
    "fields": [
      {"name": "ID", "type": "Integer", "size": 0, "displayName": "ID", "editMask": "", "displayWidth": 10,
       "required": true, "readOnly": false, "kind": "Data", "defaultExpression": "", "visible": true},
      {"name": "NAME", "type": "String", "size": 10, "displayName": "NAME", "editMask": "", "displayWidth": 10,
       "required": false, "readOnly": false, "kind": "Data", "defaultExpression": "", "visible": true}],
    "indexes": [],
    "rows": [{"status": 0, "values": [7, "AB"]}]})");
  EXPECT_EQ(ordered_json::parse(r.out), expected);

  const Result s = Run("stats " + file);
  ASSERT_EQ(s.exitCode, 0);
  EXPECT_EQ(ordered_json::parse(s.out),
            ordered_json::parse(R"({"layoutVersion": 251, "fields": 2, "rows": 1, "loadedCompletely": true})"));
}

// A null name comes out as JSON null, layout 100 files still load with both rows, and an empty
// file counts 0 rows.
TEST_F(TableTool, DumpOfOtherFixtures) {
  Result r = Run("dump " + Write("null", zam::test::TwoFieldNullNameFile()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ordered_json::parse(r.out)["rows"], ordered_json::parse(R"([{"status": 0, "values": [7, null]}])"));
  r = Run("dump " + Write("l100", zam::test::Layout100File()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = ordered_json::parse(r.out);
  EXPECT_EQ(j["layoutVersion"], 100);
  EXPECT_EQ(j["rows"].size(), 2u);
  r = Run("stats " + Write("empty", zam::test::TwoFieldEmptyFile()));
  EXPECT_EQ(ordered_json::parse(r.out)["rows"], 0);
}

// make, then dump: the same form back, and the file is the known one.
TEST_F(TableTool, MakeRoundTripsTheFixtures) {
  // For each fixture, dump then make must give back the input bytes, so the dump's JSON carries
  // everything make needs to rebuild the file.
  for (const std::string& bytes :
       {zam::test::TwoFieldOneRowFile(), zam::test::TwoFieldEmptyFile(), zam::test::TwoFieldNullNameFile()}) {
    const Result dump = Run("dump " + Write("in", bytes));
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::string json = Write("in.json", dump.out);
    const std::string out = (dir / "out").string();
    const Result make = Run("make " + json + " " + out);
    ASSERT_EQ(make.exitCode, 0) << make.err;
    EXPECT_EQ(ReadFile(out), bytes);
  }
}

// The form lists every field type, leaves most field attributes at their defaults and gives the
// second row no status. The dump below shows that the second row comes back with status 0.
TEST_F(TableTool, EveryTypeRoundTrips) {
  const std::string form = R"({"fields": [
      {"name": "I", "type": "Integer"}, {"name": "S", "type": "SmallInt"}, {"name": "W", "type": "Word"},
      {"name": "L", "type": "LargeInt"}, {"name": "B", "type": "Boolean"}, {"name": "F", "type": "Float"},
      {"name": "C", "type": "Currency"}, {"name": "D", "type": "BCD", "size": 4},
      {"name": "DA", "type": "Date"}, {"name": "TI", "type": "Time"}, {"name": "DT", "type": "DateTime"},
      {"name": "ST", "type": "String", "size": 20, "displayName": "名稱"}, {"name": "WS", "type": "WideString", "size": 20},
      {"name": "BY", "type": "Bytes", "size": 3}, {"name": "VB", "type": "VarBytes", "size": 8},
      {"name": "M", "type": "Memo"}, {"name": "BL", "type": "Blob"}],
    "indexes": [{"name": "BYI", "fields": "I", "unique": true}],
    "rows": [
      {"status": 1, "values": [-7, 300, 65535, 9007199254740993, true, 0.1, "12.34", "-5", "2022-01-03",
                   "13:04:05.123", "2022-01-03 13:04:05.007", "級距表", "級距表", "AQID", "AAE=",
                   "多行\n文字", "AP8="]},
      {"values": [1, null, null, null, false, 1e300, "0.0001", "0", null, null, null, "", "", null, null, null, null]}
    ]})";
  const std::string out = (dir / "out").string();
  Result r = Run("make " + Write("in.json", form) + " " + out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Run("dump " + out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = ordered_json::parse(r.out);
  // Index flags left out of the form come back as false.
  EXPECT_EQ(j["indexes"], ordered_json::parse(R"([{"name": "BYI", "fields": "I", "descending": false,
      "caseInsensitive": false, "nonMaintained": false, "unique": true}])"));
  // Field 11 is ST, and its non-ASCII display name must survive the file and the dump.
  EXPECT_EQ(j["fields"][11]["displayName"], "名稱");
  // Rows come in the current (row-order) index.
  const auto expected = ordered_json::parse(R"([
      {"status": 1, "values": [-7, 300, 65535, 9007199254740992, true, 0.1, "12.34", "-5", "2022-01-03",
                   "13:04:05.123", "2022-01-03 13:04:05.007", "級距表", "級距表", "AQID", "AAE=",
                   "多行\n文字", "AP8="]},
      {"status": 0, "values": [1, null, null, null, false, 1e300, "0.0001", "0", null, null, null, "", "", null, null, null, null]}
    ])");
  EXPECT_EQ(j["rows"], expected);
  // A second make of the dump gives the same file.
  const std::string again = (dir / "again").string();
  // make from the dump must give the same bytes as the first make, so a dump feeds make with
  // nothing lost.
  r = Run("make " + Write("dump.json", r.out) + " " + again);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(again), ReadFile(out));
}

// Each bad input gives exit 1 and a single line on stderr. Bad command lines give exit 2.
TEST_F(TableTool, FailuresAndUsage) {
  Result r = Run("dump " + (dir / "missing").string());
  EXPECT_EQ(r.exitCode, 1);
  // rfind at position 0 is a prefix test, because the rest of the message holds the temporary
  // path. The newline count makes sure the message is one line.
  EXPECT_EQ(r.err.rfind("EFOpenError: Cannot open file", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

  // A file holding only these four bytes does not open as a dataset.
  r = Run("dump " + Write("bad", "TPF1"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "EDatabaseError: Cannot perform this operation on a closed dataset\n");

  // A one-field file built from these bytes is rejected by stats with the same closed-dataset
  // error.
  r = Run("stats " + Write("type", zam::test::OneFieldFile("06 05 4D 6F 6E 65 79")));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "EDatabaseError: Cannot perform this operation on a closed dataset\n");

  r = Run("make " + Write("bad.json", R"({"fields": [{"name": "X", "type": "Money"}]})") + " " + (dir / "o").string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "EMemTableError: Unknown field type (Money)\n");

  // Truncated JSON fails as EConvertError. Only the prefix is checked, because the rest is the
  // JSON parser's wording.
  r = Run("make " + Write("broken.json", "{\"fields\": [") + " " + (dir / "o").string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("EConvertError: ", 0), 0u) << r.err;

  r = Run("make " +
          Write("date.json", R"({"fields": [{"name": "D", "type": "Date"}], "rows": [{"values": ["2022-13-01"]}]})") +
          " " + (dir / "o").string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "EConvertError: '2022-13-01' is not a valid date\n");

  // No command, too few or too many arguments and an unknown command all print usage.
  for (const char* args : {"", "dump", "dump a b", "make a", "stats", "frobnicate x"}) {
    r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_NE(r.err.find("usage: tablefile"), std::string::npos);
  }
}

// csv, then make --csv --like: the same rows back, whatever the text holds.
TEST_F(TableTool, CsvRoundTripsThroughMakeLike) {
  // The text cell holds a comma, doubled quotes and a CRLF. Row 2 has an empty string where row 3
  // has null, so the CSV must tell them apart.
  const std::string form = R"({"fields": [
      {"name": "GRADE", "type": "Integer"}, {"name": "名稱", "type": "String", "size": 40},
      {"name": "AMT", "type": "Currency"}, {"name": "RATE", "type": "Float"}, {"name": "ON", "type": "Boolean"},
      {"name": "AT", "type": "DateTime"}, {"name": "BIG", "type": "LargeInt"}],
    "indexes": [{"name": "BYG", "fields": "GRADE"}],
    "rows": [
      {"values": [1, "級距, \"甲\"\r\n第二行", "12.34", 0.0517, true, "2022-01-03 13:04:05.007", 1234567890123]},
      {"values": [2, "", "-5", 1e300, false, null, -1]},
      {"values": [3, null, null, null, null, null, null]}]})";
  const std::string model = (dir / "model").string();
  ASSERT_EQ(Run("make " + Write("in.json", form) + " " + model).exitCode, 0);

  const Result csv = Run("csv " + model);
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // The output starts with a UTF-8 BOM and ends lines with CRLF. An empty string is written as ""
  // and null as nothing. The Float 1e300 prints as 1e+300.
  EXPECT_EQ(csv.out,
            "\xEF\xBB\xBFGRADE,名稱,AMT,RATE,ON,AT,BIG\r\n"
            "1,\"級距, \"\"甲\"\"\r\n第二行\",12.34,0.0517,true,2022-01-03 13:04:05.007,1234567890123\r\n"
            "2,\"\",-5,1e+300,false,,-1\r\n"
            "3,,,,,,\r\n");

  const std::string out = (dir / "out").string();
  const Result make = Run("make --csv " + Write("rows.csv", csv.out) + " --like " + model + " " + out);
  ASSERT_EQ(make.exitCode, 0) << make.err;
  // Rebuilding from the CSV with the model's layout must match the model byte for byte.
  EXPECT_EQ(ReadFile(out), ReadFile(model));

  // Columns in any order; a field the header leaves out stays null.
  const std::string partial = (dir / "partial").string();
  // --like and --csv may come in either order. The header here holds only BIG and GRADE, lines end
  // in LF and the blank line is skipped.
  const Result reordered =
      Run("make --like " + model + " --csv " + Write("p.csv", "BIG,GRADE\n5,7\n\n6,8\n") + " " + partial);
  ASSERT_EQ(reordered.exitCode, 0) << reordered.err;
  EXPECT_EQ(ordered_json::parse(Run("dump " + partial).out)["rows"],
            ordered_json::parse(R"([{"status": 0, "values": [7, null, null, null, null, null, 5]},
                                     {"status": 0, "values": [8, null, null, null, null, null, 6]}])"));
}

// Every bad cell or header must give exit 1, name the line (and the field where there is one), and
// leave no output file.
TEST_F(TableTool, CsvCellsTheFieldCannotTakeNameTheLineAndWriteNothing) {
  const std::string model = (dir / "model").string();
  ASSERT_EQ(Run("make " +
                Write("in.json", R"({"fields": [{"name": "GRADE", "type": "Integer"}, {"name": "AT", "type": "Date"},
                                    {"name": "ON", "type": "Boolean"}]})") +
                " " + model)
                .exitCode,
            0);
  const struct {
    const char* csv;
    const char* error;
  } cases[] = {
      {"GRADE,AT\n1,2022-01-03\nabc,2022-01-03\n", "EConvertError: line 3, field GRADE: 'abc' is not an integer\n"},
      {"GRADE,AT\n1,2022-13-01\n", "EConvertError: line 2, field AT: '2022-13-01' is not a valid date\n"},
      {"GRADE\n99999999999\n", "EConvertError: line 2, field GRADE: Invalid table form: value 99999999999 out of "
                               "range for field GRADE\n"},
      {"ON\nyes\n", "EConvertError: line 2, field ON: 'yes' is not true or false\n"},
      {"GRADE,\"x\"\"\"\n", "EConvertError: line 1, field x\": no such field in the data file\n"},
      {"GRADE,GRADE\n", "EConvertError: line 1, field GRADE: named twice\n"},
      {"GRADE,AT\n1,\"2022-01-03\"\n\n3\n", "EConvertError: line 4: 1 values where the header names 2\n"},
      {"GRADE\n\"1\n", "EConvertError: line 2: a quoted field does not end\n"},
      {"GRADE\n1\"\n", "EConvertError: line 2: a quote inside an unquoted field\n"},
      {"", "EConvertError: line 1: no header row\n"},
  };
  const auto out = dir / "out";
  // Reusing one output path is what lets the exists check catch a partial write from any case.
  for (const auto& c : cases) {
    const Result r = Run("make --csv " + Write("bad.csv", c.csv) + " --like " + model + " " + out.string());
    EXPECT_EQ(r.exitCode, 1) << c.csv;
    EXPECT_EQ(r.err, c.error) << c.csv;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.csv;
  }
  // These are a missing output path, a repeated --csv, an unknown option and csv with the wrong
  // argument count.
  for (const std::string args : {"make --csv a --like b", "make --csv a --csv b c", "make --like a --bogus b c",
                                 "csv", "csv a b"}) {
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args;
  }
}

TEST(Csv, ReadsRfc4180) {
  using zam::tool::ParseCsv;
  const auto records = ParseCsv("\xEF\xBB\xBF" "a,\"b,c\",\"d\"\"e\"\r\n\"multi\nline\",,\"\"\n\nlast");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[0].fields.size(), 3u);
  EXPECT_EQ(records[0].fields[0].text, "a");
  EXPECT_EQ(records[0].fields[1].text, "b,c");
  EXPECT_EQ(records[0].fields[2].text, "d\"e");
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[1].fields[0].text, "multi\nline");
  // quoted separates an unquoted empty cell from a quoted "" one, which is how CSV input tells
  // null from empty text.
  EXPECT_FALSE(records[1].fields[1].quoted);
  EXPECT_TRUE(records[1].fields[2].quoted);
  EXPECT_EQ(records[1].fields[2].text, "");
  EXPECT_EQ(records[2].line, 5);
  EXPECT_EQ(records[2].fields[0].text, "last");
  // CsvText quotes only when the text needs it. The second argument forces quotes, so an empty
  // string can still be told from null.
  EXPECT_EQ(zam::tool::CsvText("plain"), "plain");
  EXPECT_EQ(zam::tool::CsvText("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(zam::tool::CsvText("", true), "\"\"");
  // A character after a closing quote is an error, not appended text.
  EXPECT_THROW(ParseCsv("\"a\"b"), zam::EConvertError);
}

// The value counts units of 1/10000 and trailing zeros are dropped, so 123400 gives 12.34 and
// -50000 gives -5. INT64_MIN must print whole without overflow.
TEST(JsonValues, CurrencyText) {
  using zam::tool::CurrencyText;
  EXPECT_EQ(CurrencyText(123400), "12.34");
  EXPECT_EQ(CurrencyText(-50000), "-5");
  EXPECT_EQ(CurrencyText(1), "0.0001");
  EXPECT_EQ(CurrencyText(-1), "-0.0001");
  EXPECT_EQ(CurrencyText(0), "0");
  EXPECT_EQ(CurrencyText(INT64_MIN), "-922337203685477.5808");
}

TEST(JsonValues, DatesTimesAndBase64) {
  using namespace zam::tool;
  // Values are days from 1899-12-30, and the fraction is the time of day, so 44564.5 is noon on
  // 2022-01-03. For -1.25 the whole part -1 gives the day before the epoch and the fraction's size
  // 0.25 gives 06:00, and parsing maps it back.
  EXPECT_EQ(DateTimeJsonText(44564.5), "2022-01-03 12:00:00.000");
  EXPECT_EQ(DateJsonText(0), "1899-12-30");
  EXPECT_EQ(TimeJsonText(0.75), "18:00:00.000");
  EXPECT_EQ(DateTimeJsonText(-1.25), "1899-12-29 06:00:00.000");
  EXPECT_EQ(ParseDateTimeJson("1899-12-29 06:00:00.000"), -1.25);
  EXPECT_EQ(ParseDateJson("2022-01-03"), 44564);
  EXPECT_EQ(ParseTimeJson("18:00:00.000"), 0.75);
  // 2023 is not a leap year, and 24:00:00 is past the last time of day.
  EXPECT_THROW(ParseDateJson("2023-02-29"), zam::EConvertError);
  EXPECT_THROW(ParseTimeJson("24:00:00"), zam::EConvertError);
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("\x01\x02\x03"), "AQID");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Decode("YWI="), "ab");
  EXPECT_EQ(Base64Decode("YQ=="), "a");
  // Padding must fill a four-character group, bad characters are rejected and nothing may follow
  // padding.
  EXPECT_THROW(Base64Decode("YQ="), zam::EConvertError);
  EXPECT_THROW(Base64Decode("Y!=="), zam::EConvertError);
  EXPECT_THROW(Base64Decode("YQ==YQ=="), zam::EConvertError);
}

}  // namespace
