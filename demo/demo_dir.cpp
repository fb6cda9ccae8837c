#include "demo/demo_dir.h"

#include <fstream>
#include <system_error>

#include "demo/demo_db.h"
#include "demo/demo_error.h"

namespace zam::demo {
namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw EDemoError("Cannot write \"" + path.string() + "\"");
}

}  // namespace

AnsiString OrvexIniText(const std::filesystem::path& dir) {
  std::string root1 = dir.generic_string();
  // The program keeps Root1 as the working directory itself when Root is a
  // bare file name: no trailing separator, so the first run leaves the file alone.
  while (root1.size() > 1 && root1.back() == '/') root1.pop_back();
  return "[File]\r\nRoot=" + AnsiString(kPayrollDatabaseName) + "\r\nRoot1=" + Utf8ToAnsi(root1) + "\r\n";
}

void MakeDemoDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, ec).lexically_normal();
  if (ec) throw EDemoError("Cannot resolve \"" + dir.string() + "\": " + ec.message());
  std::filesystem::create_directories(absolute, ec);
  if (ec || !std::filesystem::is_directory(absolute)) {
    throw EDemoError("Cannot create directory \"" + absolute.string() + "\"" +
                     (ec ? ": " + ec.message() : std::string()));
  }
  WriteFile(absolute / kOrvexIniName, OrvexIniText(absolute));
  CreateBracketDatabase(absolute / kPayrollDatabaseName, kCurrentYear);
  CreateBracketDatabase(absolute / kNewBracketsDatabaseName, kNewYear);
  WriteDataFiles(absolute);
}

// ---------------------------------------------------------------------------
// HOOK: the data files. The export tools (read a table of brackets-111.db,
// save it as "mt" + table name) are to write mtPER_LABORAMT, mtPER_LABORAMT2,
// mtPER_HEALTHAMT, mtPER_HEALTHAMT2 and mtPER_PENSION into `dir` here, in
// kBracketTables order (see DataFileName). Until then this does nothing and
// prints nothing, and the directory holds no data files.
// ---------------------------------------------------------------------------
void WriteDataFiles([[maybe_unused]] const std::filesystem::path& dir) {}

}  // namespace zam::demo
