// tablefile: looks into and makes table files.
//
//   tablefile dump FILE                 the table as JSON (table_json.h)
//   tablefile make JSON_FILE OUT_FILE   a table file from that JSON form
//   tablefile stats FILE                layout version and counts
//
// Exit 0 on success; 1 on any failure, with one line "<class>: <message>"
// on stderr; 2 on bad usage.

#include <fstream>
#include <iostream>
#include <string>
#include <typeinfo>

#include "platform/exceptions.h"
#include "table_json.h"

namespace {

using namespace zam;
using zam::tool::Json;

constexpr const char* kUsage =
    "usage: tablefile dump FILE\n"
    "       tablefile make JSON_FILE OUT_FILE\n"
    "       tablefile stats FILE\n";

void Print(const Json& j) { std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'; }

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
  if (command == "make" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) throw EFOpenError(argv[2], "No such file or directory");
    Json form;
    try {
      form = Json::parse(in);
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
