// The bracket table update on a PostgreSQL server (started for the run, as
// the tests start theirs): five tables of a few thousand rows replaced from
// five data files by the Update button's handler, through QPSQL, beside the
// floor: the same rows deleted and inserted through QPSQL prepared
// statements in one transaction. Prints both times and their ratio.
//
//   bench-server-update [--rows=N] [benchmark flags]

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bracket_bench_rows.h"
#include "brackets/bracket_tables.h"
#include "brackets/bracket_tools.h"
#include "db/ado_connection.h"
#include "db/payroll_connection.h"
#include "memtable/mem_table.h"
#include "pg_server.h"
#include "platform/message_service.h"
#include "ratio_report.h"
#include "tablefile/binary_stream_format.h"

namespace {

using namespace zam;
using namespace zam::bench;
using zam::test::PostgresServer;

// The Jet column types of the shapes as PostgreSQL types.
QString PostgresColumns(const char* columns) {
  QString text = QString::fromLatin1(columns);
  const std::pair<const char*, const char*> types[] = {{"\\bLONG\\b", "integer"},
                                                       {"\\bSHORT\\b", "smallint"},
                                                       {"\\bCURRENCY\\b", "numeric(19,4)"},
                                                       {"\\bDOUBLE\\b", "double precision"}};
  for (const auto& [from, to] : types)
    text.replace(QRegularExpression(QString::fromLatin1(from)), QString::fromLatin1(to));
  return text;
}

class ServerWorkspace {
 public:
  ServerWorkspace() {
    PostgresServer& server = PostgresServer::Shared();
    if (!server.Running()) throw std::runtime_error("PostgreSQL server: " + server.Failure());
    database_ = server.CreateDatabase();
    char pattern[] = "/tmp/zam-server-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    std::ofstream(dir_ / "orvex.ini") << "[File]\r\nRoot=unused.mdb\r\nRoot1=" << dir_.string() << "\r\n";
    settings_ = server.Postgres(database_);
    std::ofstream(dir_ / kPayrollSettingsName)
        << "[Database]\r\nDriver=postgresql\r\nHost=" << settings_.Host << "\r\nPort=" << settings_.Port
        << "\r\nDatabase=" << settings_.Database << "\r\nUser=" << settings_.User << "\r\nSslMode=disable\r\n"
        << "DbPassword=" << PostgresServer::kPassword
        << "\r\n"
        // The floor does not copy the tables first: neither does the update here.
        << "[Update]\r\nBackup=0\r\n";
    tables_ = MakeTables();
    QSqlQuery q(Db());
    for (const TableShape& shape : kShapes) {
      Check(q.exec(QStringLiteral("CREATE TABLE %1 (%2, MEMO varchar(40) DEFAULT '', BUILD_TIME timestamp(3))")
                       .arg(QString::fromLatin1(shape.name), PostgresColumns(shape.columns))),
            q, "create");
    }
    // The server holds the rows; the data files are made from it.
    Floor();
    TADOConnection connection;
    connection.SetDatabaseSettings(settings_);
    connection.SetConnectionString(AnsiToWide(PayrollConnectionString("unused.mdb", PostgresServer::kPassword)));
    connection.Open();
    SaveBracketDataFiles(connection);
  }
  ~ServerWorkspace() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // The floor: every table emptied and refilled with QPSQL prepared inserts, in one transaction.
  void Floor() { Refill(Db(), tables_); }

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  QSqlDatabase Db() { return PostgresServer::Shared().Admin(database_); }

  std::string database_;
  TDatabaseSettings settings_;
  std::filesystem::path dir_;
  std::vector<TableData> tables_;
};

ServerWorkspace& TheWorkspace() {
  static ServerWorkspace workspace;
  return workspace;
}

void BM_ServerUpdateFromDataFiles(benchmark::State& state) { RunUpdates(state, TheWorkspace().Dir()); }

void BM_ServerFloorQpsqlInsert(benchmark::State& state) {
  ServerWorkspace& w = TheWorkspace();
  for (auto _ : state) w.Floor();
  state.counters["rows"] = 5.0 * rowsPerTable;
}

BENCHMARK(BM_ServerFloorQpsqlInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ServerUpdateFromDataFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  rowsPerTable = 2000;
  std::vector<char*> args = TakeRowsArgument(argc, argv);
  int count = static_cast<int>(args.size());
  QCoreApplication application(count, args.data());
  zam::bench::SideBySideReporter reporter;
  zam::bench::RunWith(reporter, count, args.data(), 3);
  std::printf("rows per table: %d\n", rowsPerTable);
  // The server's work is done in its own process: wall times only.
  reporter.PrintSpeedup("update vs QPSQL prepared inserts", "BM_ServerUpdateFromDataFiles", "BM_ServerFloorQpsqlInsert",
                        true);
  benchmark::Shutdown();
  return 0;
}
