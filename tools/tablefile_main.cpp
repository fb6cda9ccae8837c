// tablefile: looks into and makes table files.
//
//   tablefile dump FILE                 the table as JSON (table_json.h)
//   tablefile make JSON_FILE OUT_FILE   a table file from that JSON form
//   tablefile stats FILE                layout version and counts
//   tablefile csv FILE                  the rows as CSV (table_csv.h)
//   tablefile make --csv CSV --like DATAFILE OUT
//                                       a table file with DATAFILE's fields
//                                       and the rows of CSV
//
// Exit 0 on success; 1 on any failure, with one line "<class>: <message>"
// on stderr; 2 on bad usage.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <typeinfo>

#include "platform/exceptions.h"
#include "std_output.h"
#include "table_csv.h"
#include "table_json.h"

namespace {

using namespace zam;
using zam::tool::Json;

constexpr const char* kUsage =
    "usage: tablefile dump FILE\n"
    "       tablefile make JSON_FILE OUT_FILE\n"
    "       tablefile stats FILE\n"
    "       tablefile csv FILE\n"
    "       tablefile make --csv CSV --like DATAFILE OUT\n";

void Print(const Json& j) { std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'; }

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw EFOpenError(name, "No such file or directory");
  return {std::istreambuf_iterator<char>(in), {}};
}

// "make --csv CSV --like DATAFILE OUT", the two options in either order.
bool MakeFromCsv(int argc, char** argv) {
  if (argc != 7) return false;
  std::string csv, like;
  for (int i = 2; i < 6; i += 2) {
    const std::string option = argv[i];
    std::string* value = option == "--csv" ? &csv : option == "--like" ? &like : nullptr;
    if (value == nullptr || !value->empty()) return false;
    *value = argv[i + 1];
  }
  if (csv.empty() || like.empty()) return false;
  TzamMemTable model;
  tool::LoadTable(model, like);
  const std::string text = ReadFile(csv);
  TzamMemTable table;
  tool::MakeTableFromCsv(model, text, table);
  tool::SaveTable(table, argv[6]);
  return true;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if ((command == "dump" || command == "stats") && argc == 3) {
    TzamMemTable table;
    const int layout = tool::LoadTable(table, argv[2]);
    Print(command == "dump" ? tool::DumpTable(table, layout) : tool::TableStats(table, layout));
    return 0;
  }
  if (command == "csv" && argc == 3) {
    TzamMemTable table;
    tool::LoadTable(table, argv[2]);
    std::cout << tool::TableCsv(table);
    return 0;
  }
  if (command == "make" && argc == 7) {
    if (MakeFromCsv(argc, argv)) return 0;
  } else if (command == "make" && argc == 4) {
    const std::string text = ReadFile(argv[2]);
    Json form;
    try {
      form = Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      throw EConvertError(e.what());
    }
    TzamMemTable table;
    tool::MakeTable(form, table);
    tool::SaveTable(table, argv[3]);
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zam::tool::UseBinaryStandardOutput();
  try {
    return Run(argc, argv);
  } catch (const Exception& e) {
    std::cerr << e.ClassName() << ": " << OneLine(e.Message()) << '\n';
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "EConvertError: " << OneLine(e.what()) << '\n';
  } catch (const std::exception& e) {
    std::cerr << "Exception: " << OneLine(e.what()) << '\n';
  }
  return 1;
}
