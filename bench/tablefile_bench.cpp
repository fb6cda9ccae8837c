// One million rows of eight columns (integer, small integer, currency,
// date-time, float, a 10-byte text, a 40-byte Chinese text in code page
// 950, boolean) saved to a table file and loaded back, beside the same rows
// written into a SQLite database file (prepared inserts in one transaction)
// and read back with SELECT * reading every column.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "platform/ansi.h"
#include "ratio_report.h"
#include "resident_memory.h"
#include "tablefile/binary_stream_format.h"

namespace {

using namespace zam;
using zam::bench::ResidentBytes;

// Each benchmark's item count is iterations times this, and Rows() builds exactly this many rows.
constexpr int kRows = 1'000'000;

// One source row, shared by the table file path and the SQLite path so both store the same values.
struct Row {
  std::int32_t id;
  std::int16_t grade;
  // Stored with SetAsCurrency; row 0 holds 250000000, and each later row adds 125.
  std::int64_t amount;  // ten-thousandths
  // Grows by 1/1440 per row from 44564.0, so row 1440 is exactly 44565.0.
  double at;
  double rate;
  std::string code;   // 10 bytes
  // 20 characters of two bytes each gives the 40 bytes that the TITLE field is sized for.
  std::string title;  // 40 bytes of code page 950 (20 characters)
  bool active;
};

// The Chinese title cycles through a few 20-character texts.
std::string ChineseTitle(int i) {
  static const std::u16string words[] = {u"勞工保險投保薪資分級表", u"全民健康保險投保金額分級表",
                                         u"勞工退休金月提繳分級表"};
  std::u16string text = words[i % 3];
  while (text.size() < 20) text += u'級';
  return WideToAnsi(text.substr(0, 20));
}

// Built once, on the first call, and shared by every benchmark; that first call creates a million
// rows, so callers make it before their timed loops.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> v;
    v.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      char code[16];
      // "C" plus nine zero-padded digits makes 10 characters, for example row 42 gives
      // "C000000042"; the 16-byte buffer holds that and the terminator, and kRows stays below
      // 10^9, so the width never grows.
      std::snprintf(code, sizeof code, "C%09d", i);
      // i % 30000 stays under the int16 limit of 32767, and i * 125LL is computed in 64 bits.
      v.push_back(Row{i, static_cast<std::int16_t>(i % 30000), 250000000LL + i * 125LL, 44564.0 + i / 1440.0,
                      i * 0.001 + 0.5, code, ChineseTitle(i), i % 2 == 0});
    }
    return v;
  }();
  return rows;
}

// The process id keeps concurrent runs apart, and the same name always gives the same path within
// one process, which Cleanup relies on to find the shared files.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("zam_bench_") + std::to_string(getpid()) + "_" + name))
      .string();
}

// Defines the eight fields in Row's order, opens the table and then appends and posts one record
// per row; the Fields(0) to Fields(7) indices must match this definition order.
std::unique_ptr<TzamMemTable> MakeTable() {
  auto t = std::make_unique<TzamMemTable>();
  t->FieldDefs().Add("ID", ftInteger, 0, true);
  t->FieldDefs().Add("GRADE", ftSmallint);
  t->FieldDefs().Add("AMOUNT", ftCurrency);
  t->FieldDefs().Add("AT", ftDateTime);
  t->FieldDefs().Add("RATE", ftFloat);
  t->FieldDefs().Add("CODE", ftString, 10);
  t->FieldDefs().Add("TITLE", ftString, 40);
  t->FieldDefs().Add("ACTIVE", ftBoolean);
  t->Open();
  for (const Row& r : Rows()) {
    t->Append();
    t->Fields(0).SetAsInteger(r.id);
    t->Fields(1).SetAsInteger(r.grade);
    t->Fields(2).SetAsCurrency(r.amount);
    t->Fields(3).SetAsDateTime(r.at);
    t->Fields(4).SetAsFloat(r.rate);
    t->Fields(5).SetAsString(r.code);
    t->Fields(6).SetAsString(r.title);
    t->Fields(7).SetAsBoolean(r.active);
    t->Post();
  }
  return t;
}

// Built on the first call (by BM_TableFileSave or by TableFile) and kept until the program exits.
TzamMemTable& Table() {
  static std::unique_ptr<TzamMemTable> table = MakeTable();
  return *table;
}

// Saves the table once, on the first call, so BM_TableFileLoad never times a save; later calls
// return the cached path.
const std::string& TableFile() {
  static const std::string path = [] {
    const std::string p = TempPath("table");
    TzamBinaryStreamFormat format;
    Table().SaveToFile(p, &format);
    return p;
  }();
  return path;
}

// Counts every iteration as kRows items and one file's bytes; for example, a 60,000,000-byte file
// shows file_MB as 60.
void Report(benchmark::State& state, std::int64_t bytes) {
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

// Table() is built before the loop, so the timed part is only the saves; each iteration overwrites
// the same file, whose size is read after the last save before the file is removed.
void BM_TableFileSave(benchmark::State& state) {
  TzamMemTable& t = Table();
  const std::string path = TempPath("save");
  TzamBinaryStreamFormat format;
  for (auto _ : state) t.SaveToFile(path, &format);
  Report(state, static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}

// Counter resident_per_file_byte: growth of the resident set while the
// table is loaded and held, over the file's size.
// User and system CPU time of this process so far, in milliseconds.
struct CpuTimes {
  // Milliseconds, as Now() fills them.
  double user = 0, system = 0;
  // Converts each timeval to milliseconds; for example, 2 s and 500000 µs give 2500.
  static CpuTimes Now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {ms(u.ru_utime), ms(u.ru_stime)};
  }
};

// The split of the measured CPU time: the system's share (page faults of
// new memory, file reads) is outside the code measured.
void ReportCpuSplit(benchmark::State& state, const CpuTimes& spent) {
  // Turns the totals into per-iteration values; for example, 900 ms of user time over 3 iterations
  // gives user_ms 300.
  const auto n = static_cast<double>(state.iterations());
  state.counters["user_ms"] = spent.user / n;
  state.counters["sys_ms"] = spent.system / n;
}

// Each iteration loads the shared file into a new table, timing only the load; freeing the rows
// and the resident-set readings happen while timing is paused.
void BM_TableFileLoad(benchmark::State& state) {
  const std::string& path = TableFile();
  const auto fileBytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  TzamBinaryStreamFormat format;
  double residentPerFileByte = 0;
  CpuTimes spent;
  for (auto _ : state) {
    state.PauseTiming();
    // Returns memory freed by the previous iteration to the system so that the baseline taken next
    // is not inflated by it.
    malloc_trim(0);
    const long rss0 = ResidentBytes();
    state.ResumeTiming();
    // The CPU readings bracket only the load, not the paused steps, and are summed across
    // iterations.
    const CpuTimes before = CpuTimes::Now();
    auto t = std::make_unique<TzamMemTable>();
    t->LoadFromFile(path, &format);
    const CpuTimes after = CpuTimes::Now();
    spent.user += after.user - before.user;
    spent.system += after.system - before.system;
    if (t->RowsLoaded() != kRows) state.SkipWithError("rows missing");
    state.PauseTiming();  // freeing a million rows is not loading
    // Overwritten on each iteration, so the counter reports the last load; for example, 90 MB of
    // growth for a 60 MB file gives 1.5, which main prints beside its limit.
    residentPerFileByte = static_cast<double>(ResidentBytes() - rss0) / static_cast<double>(fileBytes);
    t.reset();
    state.ResumeTiming();
  }
  Report(state, fileBytes);
  ReportCpuSplit(state, spent);
  state.counters["resident_per_file_byte"] = residentPerFileByte;
}

// Throws with the database's own message when rc differs from expected; step results are checked
// against SQLITE_DONE instead of SQLITE_OK.
void Check(int rc, sqlite3* db, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(sqlite3_errmsg(db));
}

const std::string& SqliteFile();

// Removing the file first makes every call start from an empty database, so CREATE TABLE does not
// meet an existing table.
void WriteSqlite(const std::string& path) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE T (ID INTEGER NOT NULL, GRADE INTEGER, AMOUNT INTEGER, AT REAL, RATE REAL, "
                     "CODE TEXT, TITLE TEXT, ACTIVE INTEGER)",
                     nullptr, nullptr, nullptr),
        db);
  // All million inserts form one transaction, committed at the end.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr), db);
  for (const Row& r : Rows()) {
    // The title is bound as UTF-8, and this converted copy dies at the end of each pass, so it is
    // bound with SQLITE_TRANSIENT; CODE can use SQLITE_STATIC because Rows() outlives the step.
    const std::string title = AnsiToUtf8(r.title);
    sqlite3_bind_int(insert, 1, r.id);
    sqlite3_bind_int(insert, 2, r.grade);
    sqlite3_bind_int64(insert, 3, r.amount);
    sqlite3_bind_double(insert, 4, r.at);
    sqlite3_bind_double(insert, 5, r.rate);
    sqlite3_bind_text(insert, 6, r.code.data(), static_cast<int>(r.code.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 8, r.active ? 1 : 0);
    // Each insert must return SQLITE_DONE; reset readies the same prepared statement for the next
    // row's bindings.
    Check(sqlite3_step(insert), db, SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// Written once, on the first call, for BM_SqliteLoad, so that benchmark's reads never include the
// inserts.
const std::string& SqliteFile() {
  static const std::string path = [] {
    const std::string p = TempPath("sqlite");
    WriteSqlite(p);
    return p;
  }();
  return path;
}

// Builds the shared rows before the loop so their creation is not timed.
void BM_SqliteSave(benchmark::State& state) {
  Rows();
  const std::string path = TempPath("sqlite_save");
  for (auto _ : state) WriteSqlite(path);
  Report(state, static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}

// Unlike the table file load, nothing is paused here, so the CPU split covers the whole loop:
// opening, preparing, stepping and closing.
void BM_SqliteLoad(benchmark::State& state) {
  const std::string& path = SqliteFile();
  const CpuTimes start = CpuTimes::Now();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM T", -1, &select, nullptr), db);
    std::int64_t sum = 0;
    int rows = 0;
    // Every column is fetched and folded into sum, including the first byte of each text, so each
    // value is actually decoded; DoNotOptimize keeps sum alive.
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += sqlite3_column_int(select, 0) + sqlite3_column_int(select, 1) + sqlite3_column_int64(select, 2);
      sum += static_cast<std::int64_t>(sqlite3_column_double(select, 3) + sqlite3_column_double(select, 4));
      sum += sqlite3_column_bytes(select, 5) + sqlite3_column_bytes(select, 6);
      sum += reinterpret_cast<const char*>(sqlite3_column_text(select, 5))[0];
      sum += reinterpret_cast<const char*>(sqlite3_column_text(select, 6))[0];
      sum += sqlite3_column_int(select, 7);
      ++rows;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
    if (rows != kRows) state.SkipWithError("rows missing");
  }
  const CpuTimes end = CpuTimes::Now();
  Report(state, static_cast<std::int64_t>(std::filesystem::file_size(path)));
  ReportCpuSplit(state, {end.user - start.user, end.system - start.system});
}

// A global whose destructor removes the two shared files at exit; the error_code overload ignores
// a file that was never made, for example when a filter skipped its benchmark.
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove(TempPath("table"), ec);
    std::filesystem::remove(TempPath("sqlite"), ec);
  }
} cleanup;

// Each benchmark runs a fixed three iterations rather than letting the library pick a count.
BENCHMARK(BM_TableFileSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableFileLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Runs every benchmark into the side-by-side reporter, then prints the save and load ratios; the
// resident-memory line is printed only when BM_TableFileLoad actually ran and left its counter.
int main(int argc, char** argv) {
  zam::bench::SideBySideReporter reporter;
  zam::bench::RunWith(reporter, argc, argv);
  reporter.PrintSpeedup("table file save vs SQLite file insert", "BM_TableFileSave", "BM_SqliteSave");
  reporter.PrintSpeedup("table file load vs SQLite SELECT *", "BM_TableFileLoad", "BM_SqliteLoad");
  const auto load = reporter.times.find("BM_TableFileLoad");
  if (load != reporter.times.end())
    std::printf("%-44s %8.2f (limit 1.5)\n", "resident bytes per file byte after a load",
                load->second.counters["resident_per_file_byte"]);
  benchmark::Shutdown();
  return 0;
}
