// The bracket table update at scale: five tables of 200,000 rows each
// replaced from five data files by the Update button's handler (bn1Click
// without its message boxes and wait window), beside three peers doing the
// same deletes and inserts of the same rows in one transaction:
//   - the Qt SQL floor: prepared statements through Qt SQL;
//   - the raw floor: prepared statements on SQLite's C interface, values
//     bound natively (what the database's own work costs);
//   - the sqlite3 shell's .import of the same rows from CSV files (skipped
//     when no sqlite3 program is on the PATH);
// and the same rows through the command, `bracket-update update
// --no-backup DIR`, a process of its own that starts, connects, updates and
// reports. Prints the times and their ratios.
//
//   bench-update [--rows=N] [benchmark flags]
//
// The tables have the columns of the payroll database's bracket tables
// (grades as LONG and no keys, so that 200,000 rows fit); the data files are
// made from them by the read and save tools' steps, as the real ones are.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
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
#include "ratio_report.h"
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

// A value as the raw floor binds it.
struct NativeValue {
  enum Kind : char { Null, Int, Int64, Double } kind;
  std::int64_t integer;
  double real;
};

NativeValue Native(const QVariant& v) {
  if (v.isNull()) return {NativeValue::Null, 0, 0};
  switch (v.typeId()) {
    case QMetaType::Int:
      return {NativeValue::Int, v.toInt(), 0};
    case QMetaType::LongLong:
      return {NativeValue::Int64, v.toLongLong(), 0};
    default:
      return {NativeValue::Double, 0, v.toDouble()};
  }
}

void CheckSqlite(int rc, sqlite3* db, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

std::string NowText() { return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString(); }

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
    for (const TableData& t : tables_) {
      std::vector<NativeValue> cells;
      for (const auto& row : t.rows)
        for (const QVariant& v : row) cells.push_back(Native(v));
      cells_.push_back(std::move(cells));
    }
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
    SaveBracketDataFiles(connection);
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

  // The raw floor: the same work through SQLite's C interface.
  void RawFloor() {
    sqlite3* db = nullptr;
    CheckSqlite(sqlite3_open_v2((dir_ / "payroll.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    CheckSqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    const std::string now = NowText();
    for (std::size_t k = 0; k < tables_.size(); ++k) {
      const TableData& t = tables_[k];
      CheckSqlite(sqlite3_exec(db, ("DELETE FROM " + t.name).c_str(), nullptr, nullptr, nullptr), db);
      std::string names, marks;
      for (const QString& c : t.columns) {
        names += c.toStdString() + ", ";
        marks += "?, ";
      }
      const std::string sql = "INSERT INTO " + t.name + " (" + names + "BUILD_TIME) VALUES (" + marks + "?)";
      sqlite3_stmt* insert = nullptr;
      CheckSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db);
      const int width = static_cast<int>(t.columns.size());
      const NativeValue* cell = cells_[k].data();
      for (std::size_t r = 0; r < t.rows.size(); ++r) {
        for (int c = 1; c <= width; ++c, ++cell) {
          switch (cell->kind) {
            case NativeValue::Null:
              sqlite3_bind_null(insert, c);
              break;
            case NativeValue::Int:
              sqlite3_bind_int(insert, c, static_cast<int>(cell->integer));
              break;
            case NativeValue::Int64:
              sqlite3_bind_int64(insert, c, cell->integer);
              break;
            case NativeValue::Double:
              sqlite3_bind_double(insert, c, cell->real);
              break;
          }
        }
        sqlite3_bind_text(insert, width + 1, now.data(), static_cast<int>(now.size()), SQLITE_STATIC);
        CheckSqlite(sqlite3_step(insert), db, SQLITE_DONE);
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
    }
    CheckSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
  }

  // The CSV files and the script for the sqlite3 shell, made once: every
  // column of each table (MEMO empty, BUILD_TIME as text), no header.
  const std::filesystem::path& ImportScript() {
    if (!importScript_.empty()) return importScript_;
    const std::string now = NowText();
    std::ofstream script(dir_ / "import.sql");
    script << ".mode csv\nBEGIN;\n";
    for (std::size_t k = 0; k < tables_.size(); ++k) {
      const TableData& t = tables_[k];
      const std::filesystem::path csv = dir_ / (t.name + ".csv");
      std::ofstream out(csv);
      const NativeValue* cell = cells_[k].data();
      for (std::size_t r = 0; r < t.rows.size(); ++r) {
        for (std::size_t c = 0; c < t.columns.size(); ++c, ++cell) {
          if (cell->kind == NativeValue::Double)
            out << QString::number(cell->real, 'g', 17).toStdString();
          else if (cell->kind != NativeValue::Null)
            out << cell->integer;
          out << ',';
        }
        out << "," << now << "\n";
      }
      script << "DELETE FROM " << t.name << ";\n.import " << csv.string() << " " << t.name << "\n";
    }
    script << "COMMIT;\n";
    importScript_ = dir_ / "import.sql";
    return importScript_;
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
  std::vector<std::vector<NativeValue>> cells_;  // each table's values, row after row
  std::filesystem::path importScript_;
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

void BM_FloorRawSqlite(benchmark::State& state) {
  Workspace& w = TheWorkspace();
  for (auto _ : state) w.RawFloor();
  state.counters["rows"] = 5.0 * rowsPerTable;
}

// Runs the sqlite3 shell on the import script: the process's start is
// part of the time (a few milliseconds).
void BM_SqliteShellImport(benchmark::State& state) {
  Workspace& w = TheWorkspace();
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    state.SkipWithError("no sqlite3 program");
    return;
  }
  const std::string command = "sqlite3 -bail '" + (w.Dir() / "payroll.db").string() + "' < '" +
                              w.ImportScript().string() + "' > /dev/null";
  const auto childCpuMs = [] {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  };
  const double cpu0 = childCpuMs();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 .import failed");
  }
  state.counters["rows"] = 5.0 * rowsPerTable;
  // The shell's own CPU time per run (the benchmark's CPU column is this
  // process's).
  state.counters["child_cpu_ms"] = (childCpuMs() - cpu0) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FloorQtSqlInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteShellImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateFromDataFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = TakeRowsArgument(argc, argv);
  int count = static_cast<int>(args.size());
  QCoreApplication application(count, args.data());
  SideBySideReporter reporter;
  RunWith(reporter, count, args.data(), 3);
  std::printf("rows per table %d; the update against each peer (peer time / update time):\n", rowsPerTable);
  reporter.PrintSpeedup("update vs Qt SQL floor", "BM_UpdateFromDataFiles", "BM_FloorQtSqlInsert");
  reporter.PrintSpeedup("update vs raw SQLite floor", "BM_UpdateFromDataFiles", "BM_FloorRawSqlite");
  reporter.PrintSpeedup("update vs sqlite3 .import", "BM_UpdateFromDataFiles", "BM_SqliteShellImport", true);
  const auto update = reporter.times.find("BM_UpdateFromDataFiles");
  const auto import = reporter.times.find("BM_SqliteShellImport");
  if (update != reporter.times.end() && import != reporter.times.end() && update->second.cpu > 0)
    std::printf("%-44s %8.1f vs %8.1f CPU: %5.2fx\n", "update vs sqlite3 .import (its own CPU)", update->second.cpu,
                import->second.counters["child_cpu_ms"], import->second.counters["child_cpu_ms"] / update->second.cpu);
  reporter.PrintSpeedup("bracket-update update vs Qt SQL floor", "BM_UpdateCommand", "BM_FloorQtSqlInsert", true);
  reporter.PrintSpeedup("bracket-update update vs raw SQLite floor", "BM_UpdateCommand", "BM_FloorRawSqlite", true);
  benchmark::Shutdown();
  return 0;
}
