// The bracket table update at scale: five tables of 200,000 rows each
// replaced from five data files by the Update button's handler (bn1Click
// without its message boxes and wait window), beside the floor: the same
// rows deleted and inserted directly through Qt SQL prepared statements in
// one transaction; and the same rows through the command,
// `bracket-update update --no-backup DIR`, a process of its own that starts,
// connects, updates and reports. Prints the times and their ratios to the
// floor.
//
//   bench-update [--rows=N] [benchmark flags]
//
// The tables have the columns of the payroll database's bracket tables
// (grades as LONG and no keys, so that 200,000 rows fit); the data files are
// made from them by the read and save tools' steps, as the real ones are.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bracket_bench_rows.h"
#include "brackets/bracket_tables.h"
#include "brackets/bracket_tools.h"
#include "db/ado_connection.h"
#include "db/payroll_connection.h"
#include "memtable/mem_table.h"
#include "platform/message_service.h"
#include "tablefile/binary_stream_format.h"

namespace {

using namespace zam;
using namespace zam::bench;

class Workspace {
 public:
  Workspace() {
    char pattern[] = "/tmp/zam-update-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    std::ofstream(dir_ / "orvex.ini") << "[File]\r\nRoot=payroll.db\r\nRoot1=" << dir_.string() << "\r\n";
    // The floor does not copy the tables first: neither does the update here.
    std::ofstream(dir_ / kPayrollSettingsName) << "[Update]\r\nBackup=0\r\n";
    tables_ = MakeTables();
    {
      QSqlDatabase db = Open("zam.bench.setup");
      QSqlQuery q(db);
      for (const TableShape& shape : kShapes) {
        Check(q.exec(QStringLiteral("CREATE TABLE %1 (%2, MEMO TEXT(40) DEFAULT '', BUILD_TIME DATETIME)")
                         .arg(shape.name, shape.columns)),
              q, "create");
      }
      q.finish();
      db.close();
    }
    QSqlDatabase::removeDatabase("zam.bench.setup");
    // The database holds the rows; the data files are made from it.
    Floor();
    TADOConnection connection;
    connection.SetConnectionString(
        AnsiToWide(PayrollConnectionString((dir_ / "payroll.db").string(), kDefaultDatabasePassword)));
    connection.Open();
    TzamBinaryStreamFormat format;
    TzamMemTable table;
    table.SetDefaultFormat(&format);
    for (const TBracketTable& bracket : kBracketTables) {
      ReadBracketTable(connection, table, bracket);
      table.SaveTableFile(AnsiString(bracket.dataFile));
    }
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // The floor: every table emptied and refilled with prepared inserts, in one transaction.
  void Floor() {
    {
      QSqlDatabase db = Open("zam.bench.floor");
      Refill(db, tables_);
      db.close();
    }
    QSqlDatabase::removeDatabase("zam.bench.floor");
  }

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  QSqlDatabase Open(const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString((dir_ / "payroll.db").string()));
    if (!db.open()) throw std::runtime_error("open " + db.lastError().text().toStdString());
    return db;
  }

  std::filesystem::path dir_;
  std::vector<TableData> tables_;
};

Workspace& TheWorkspace() {
  static Workspace workspace;
  return workspace;
}

void BM_UpdateFromDataFiles(benchmark::State& state) { RunUpdates(state, TheWorkspace().Dir()); }

void BM_UpdateCommand(benchmark::State& state) {
  Workspace& w = TheWorkspace();
  for (auto _ : state) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral(ZAM_PROGRAM),
                  {QStringLiteral("update"), QStringLiteral("--no-backup"), QString::fromStdString(w.Dir().string())});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
      state.SkipWithError("bracket-update update failed");
  }
  state.counters["rows"] = 5.0 * rowsPerTable;
}

void BM_FloorQtSqlInsert(benchmark::State& state) {
  Workspace& w = TheWorkspace();
  for (auto _ : state) w.Floor();
  state.counters["rows"] = 5.0 * rowsPerTable;
}

BENCHMARK(BM_FloorQtSqlInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateFromDataFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = TakeRowsArgument(argc, argv);
  int count = static_cast<int>(args.size());
  QCoreApplication application(count, args.data());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double floor = reporter.times["BM_FloorQtSqlInsert/iterations:3"];
  const double update = reporter.times["BM_UpdateFromDataFiles/iterations:3"];
  const double command = reporter.times["BM_UpdateCommand/iterations:3"];
  if (floor > 0 && update > 0)
    std::printf("rows per table %d: update %.0f ms, floor %.0f ms, ratio %.2f\n", rowsPerTable, update, floor,
                update / floor);
  if (floor > 0 && command > 0)
    std::printf("rows per table %d: bracket-update update %.0f ms, floor %.0f ms, ratio %.2f\n", rowsPerTable,
                command, floor, command / floor);
  benchmark::Shutdown();
  return 0;
}
