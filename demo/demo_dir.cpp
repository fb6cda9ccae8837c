#include "demo/demo_dir.h"

#include <fstream>
#include <system_error>

#include "demo/demo_db.h"
#include "demo/demo_error.h"

#ifdef ZAM_DEMO_DATA_FILES
#include <QCoreApplication>
#include <exception>
#include <memory>

#include "brackets/bracket_tables.h"
#include "brackets/bracket_tools.h"
#include "db/ado_connection.h"
#include "db/payroll_connection.h"
#include "memtable/mem_table.h"
#include "tablefile/binary_stream_format.h"
#endif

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

// The data files are made as the hidden read and save tools make them: each
// table of brackets-111.db read into an in-memory table (a query and
// CopyFromDataSet with coStructure), then saved through a default binary
// table file format. The query is Qt SQL, which needs an application object
// for its driver; without one a QCoreApplication (no window system) is made
// for the duration.
void WriteDataFiles(const std::filesystem::path& dir) {
#ifdef ZAM_DEMO_DATA_FILES
  std::unique_ptr<QCoreApplication> application;
  int argc = 1;
  char name[] = "make-demo";
  char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) application = std::make_unique<QCoreApplication>(argc, argv);

  const std::filesystem::path source = dir / kNewBracketsDatabaseName;
  try {
    TADOConnection connection;
    connection.SetConnectionString(
        AnsiToWide(PayrollConnectionString(Utf8ToAnsi(source.string()), kDefaultDatabasePassword)));
    connection.Open();
    TzamBinaryStreamFormat format;
    TzamMemTable table;
    table.SetDefaultFormat(&format);
    for (const TBracketTable& bracket : zam::kBracketTables) {
      ReadBracketTable(connection, table, bracket);
      table.SaveTableFile(Utf8ToAnsi((dir / bracket.dataFile).string()));
    }
    table.Close();
  } catch (const EDemoError&) {
    throw;
  } catch (const std::exception& e) {
    throw EDemoError("Cannot write the data files from \"" + source.string() + "\": " + e.what());
  }
#else
  (void)dir;  // built without the database layer: no data files
#endif
}

}  // namespace zam::demo
