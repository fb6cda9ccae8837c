// The in-memory table against SQLite's :memory: database, side by side:
// one million rows of eight columns (integer, small integer, currency,
// date-time, float, a 10-byte string, a 40-byte string of Chinese text in
// code page 950, boolean).
//
//   append  : append and post every row / prepared INSERT in one transaction
//   scan    : walk every row reading every field / SELECT * reading every column
//   index   : build a sorted index on the integer and on the 40-byte string
//
// Counters: items_per_second (rows), and after the append the resident
// bytes per row (growth of the process's resident set) and the heap bytes
// per row (growth of the allocator's bytes in use; SQLite's own count for
// SQLite).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "memtable/zam_indexes.h"
#include "platform/ansi.h"
#include "ratio_report.h"
#include "resident_memory.h"

namespace {

using namespace zam;
using zam::bench::ResidentBytes;

// ZAM_BENCH_ROWS in the environment overrides the row count (for runs
// under a profiler).
int RowCount() {
  // The row count comes from ZAM_BENCH_ROWS when it is set, and is read once, before any benchmark
  // runs.
  const char* env = std::getenv("ZAM_BENCH_ROWS");
  // strtol returns 0 for text with no leading digits, so "abc" falls back to the default just as
  // an unset variable does.
  const long n = env ? std::strtol(env, nullptr, 10) : 0;
  // Only counts from 1 to 100,000,000 are taken. For example, "2000" gives 2,000 rows, while "0",
  // "-5" or "200000000" give 1,000,000.
  return n > 0 && n <= 100'000'000 ? static_cast<int>(n) : 1'000'000;
}
// kRows is fixed at static initialisation, so every benchmark in a run measures the same number of
// rows.
const int kRows = RowCount();

// The text values are built once, ahead of time, so the timed fills copy strings instead of
// generating them. Both tables and SQLite draw the same values from here.
struct RowSource {
  std::vector<std::string> codes;  // 10 bytes
  std::vector<std::string> names;  // 40 bytes of code page 950
  RowSource() {
    // The names are drawn from this pool of double-byte characters. Twenty of them make the 40
    // bytes that the NAME column holds.
    const std::u16string pool = u"薪資勞工保險健康全民退休金投保級距月額表新舊年度調整單位員工雇主負擔比例計算";
    // 1,000 distinct texts of 20 characters of the pool, each from its own
    // pseudo-random sequence.
    for (int k = 0; k < 1000; ++k) {
      std::u16string wide;
      // Each text gets its own seed. Using k + 1 keeps the first text's state from starting at
      // zero.
      std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(k + 1);
      for (int c = 0; c < 20; ++c) {
        // This is a linear congruential step modulo 2^32. The index takes bits 16 and up, which
        // cycle far more slowly than the low bits.
        state = state * 1664525u + 1013904223u;
        wide += pool[(state >> 16) % pool.size()];
      }
      // The wide text is converted to the ANSI code page, which the header gives as code page 950.
      // This is the same byte form the table and SQLite store.
      names.push_back(WideToAnsi(wide));
      char code[16];
      // The code is "C" plus nine digits, ten characters in all. For k < 1000 the product is at
      // most 7,911,081, so the modulo never wraps. For example, k = 3 gives "C000023757".
      std::snprintf(code, sizeof code, "C%09d", k * 7919 % 1000000000);
      codes.emplace_back(code);
    }
  }
  // The codes repeat every 1,000 rows.
  const std::string& Code(int i) const { return codes[static_cast<std::size_t>(i % 1000)]; }
  // Stepping by 31, which shares no factor with 1000, gives neighbouring rows different names
  // while still using all 1,000 in each run of 1,000 rows. For example, rows 0, 1 and 2 take names
  // 0, 31 and 62.
  const std::string& Name(int i) const { return names[static_cast<std::size_t>((i * 31) % 1000)]; }
};

const RowSource& Source() {
  // The source is built on the first call. Each append benchmark calls Source() before its loop,
  // so the build cost stays out of the timings.
  static const RowSource source;
  return source;
}

std::size_t HeapInUse() {
  // These are glibc's allocator statistics. uordblks counts the arena bytes in use and hblkhd
  // counts the bytes in mmapped blocks, so the sum covers large allocations too.
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// --- in-memory table ---

struct Columns {
  // Each field is looked up by name once. The per-row loops then go through these pointers with no
  // name lookup.
  TField *id, *small, *amount, *stamp, *rate, *code, *name, *flag;
  explicit Columns(TDataSet& t)
      : id(&t.FieldByName("ID")),
        small(&t.FieldByName("SMALL")),
        amount(&t.FieldByName("AMOUNT")),
        stamp(&t.FieldByName("STAMP")),
        rate(&t.FieldByName("RATE")),
        code(&t.FieldByName("CODE")),
        name(&t.FieldByName("NAME")),
        flag(&t.FieldByName("FLAG")) {}
};

// The non-text columns of the current row, read through the field forms.
std::int64_t SumOfNumbers(const Columns& c) {
  // Currency is added as its integer form. The date-time and the float are truncated, which is
  // enough to keep the reads from being optimised away.
  return c.id->AsInteger() + c.small->AsInteger() + c.amount->AsCurrency() +
         static_cast<std::int64_t>(c.stamp->AsDateTime()) + static_cast<std::int64_t>(c.rate->AsFloat());
}

void DefineTable(TzamMemTable& t) {
  // These are the eight columns from the header. The string sizes 10 and 40 match the lengths of
  // the RowSource texts.
  t.FieldDefs().Add("ID", ftInteger);
  t.FieldDefs().Add("SMALL", ftSmallint);
  t.FieldDefs().Add("AMOUNT", ftCurrency);
  t.FieldDefs().Add("STAMP", ftDateTime);
  t.FieldDefs().Add("RATE", ftFloat);
  t.FieldDefs().Add("CODE", ftString, 10);
  t.FieldDefs().Add("NAME", ftString, 40);
  t.FieldDefs().Add("FLAG", ftBoolean);
}

void FillTable(TzamMemTable& t) {
  const RowSource& src = Source();
  Columns c(t);
  for (int i = 0; i < kRows; ++i) {
    // Append opens a new record, the setters fill it, and Post at the end stores it. The values go
    // in between those two calls.
    t.Append();
    c.id->SetAsInteger(i);
    // Taking the value modulo 30000 keeps it within the smallint range of up to 32767.
    c.small->SetAsInteger(i % 30000);
    // The multiply is done in 64 bits. At the 100,000,000-row limit, i * 125 reaches
    // 12,500,000,000, which an int cannot hold.
    c.amount->SetAsCurrency(static_cast<std::int64_t>(i) * 125 + 3);
    // Each row is one minute later than the one before, since 1,440 rows make one day.
    c.stamp->SetAsDateTime(44564.0 + i / 1440.0);
    c.rate->SetAsFloat(i * 0.25);
    c.code->SetAsString(src.Code(i));
    c.name->SetAsString(src.Name(i));
    c.flag->SetAsBoolean((i & 1) != 0);
    t.Post();
  }
}

TzamMemTable& FilledTable() {
  // One filled table is shared by every scan and index benchmark. It is built on the first call
  // and never deleted.
  static TzamMemTable* table = [] {
    auto* t = new TzamMemTable;
    DefineTable(*t);
    t->Open();
    FillTable(*t);
    return t;
  }();
  return *table;
}

void BM_MemTable_Append(benchmark::State& state) {
  Source();
  double residentPerRow = 0, heapPerRow = 0;
  for (auto _ : state) {
    // Free heap memory is handed back to the system before the baselines are taken. The
    // resident-set growth then reflects this iteration's table alone.
    malloc_trim(0);
    const long rss0 = ResidentBytes();
    const std::size_t heap0 = HeapInUse();
    auto table = std::make_unique<TzamMemTable>();
    DefineTable(*table);
    table->Open();
    FillTable(*table);
    // Measuring and freeing the table happen with the clock stopped. The counters keep only the
    // last iteration's figures.
    state.PauseTiming();
    // For example, 64,000,000 bytes of growth over 1,000,000 rows gives 64 resident bytes per row.
    residentPerRow = static_cast<double>(ResidentBytes() - rss0) / kRows;
    heapPerRow = static_cast<double>(HeapInUse() - heap0) / kRows;
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["resident_bytes_per_row"] = residentPerRow;
  state.counters["heap_bytes_per_row"] = heapPerRow;
}
BENCHMARK(BM_MemTable_Append)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every field through its value forms, as the bracket update reads them.
void BM_MemTable_Scan(benchmark::State& state) {
  TzamMemTable& t = FilledTable();
  Columns c(t);
  for (auto _ : state) {
    std::int64_t sum = 0;
    // The cursor is rewound on each iteration. Otherwise every iteration after the first would
    // find Eof already true.
    t.First();
    while (!t.Eof()) {
      sum += SumOfNumbers(c);
      sum += static_cast<std::int64_t>(c.code->AsString().size());
      sum += static_cast<std::int64_t>(c.name->AsString().size());
      sum += c.flag->AsBoolean() ? 1 : 0;
      t.Next();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MemTable_Scan)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same walk with the strings read into strings the loop reuses
// (AsStringTo): no allocation per value.
void BM_MemTable_ScanReusedStrings(benchmark::State& state) {
  TzamMemTable& t = FilledTable();
  Columns c(t);
  std::string code, name;
  for (auto _ : state) {
    std::int64_t sum = 0;
    t.First();
    while (!t.Eof()) {
      sum += SumOfNumbers(c);
      c.code->AsStringTo(code);
      c.name->AsStringTo(name);
      sum += static_cast<std::int64_t>(code.size() + name.size());
      sum += c.flag->AsBoolean() ? 1 : 0;
      t.Next();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MemTable_ScanReusedStrings)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same walk with the table's lock held and the strings read in place.
void BM_MemTable_ScanLockedViews(benchmark::State& state) {
  TzamMemTable& t = FilledTable();
  Columns c(t);
  for (auto _ : state) {
    std::int64_t sum = 0;
    // The lock is held for the whole walk, and every path through the loop reaches the Unlock
    // after it.
    t.Lock();
    t.First();
    while (!t.Eof()) {
      TzamValueView v;
      sum += SumOfNumbers(c);
      // A view is counted only when GetFieldView returns true. The widths passed to SlotText are
      // the declared sizes of CODE and NAME.
      if (t.GetFieldView(*c.code, v)) sum += static_cast<std::int64_t>(TzamCommon::SlotText(v, 10).size());
      if (t.GetFieldView(*c.name, v)) sum += static_cast<std::int64_t>(TzamCommon::SlotText(v, 40).size());
      sum += c.flag->AsBoolean() ? 1 : 0;
      t.Next();
    }
    t.Unlock();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MemTable_ScanLockedViews)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every field read in place from the record (no field value forms): what
// the storage and cursor cost on their own.
void BM_MemTable_ScanRawViews(benchmark::State& state) {
  TzamMemTable& t = FilledTable();
  Columns c(t);
  TField* fields[] = {c.id, c.small, c.amount, c.stamp, c.rate, c.code, c.name, c.flag};
  for (auto _ : state) {
    std::int64_t sum = 0;
    t.Lock();
    t.First();
    while (!t.Eof()) {
      for (TField* f : fields) {
        TzamValueView v;
        // Adding the first byte and the size keeps every view read live without decoding the
        // value.
        if (t.GetFieldView(*f, v)) sum += v.Data[0] + v.Size;
      }
      t.Next();
    }
    t.Unlock();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MemTable_ScanRawViews)->Unit(benchmark::kMillisecond)->Iterations(5);

void BuildIndex(benchmark::State& state, const char* fields) {
  TzamMemTable& t = FilledTable();
  for (auto _ : state) {
    // The index is created, rebuilt and destroyed inside each iteration, so its setup and teardown
    // count towards the time.
    TzamIndex index(t.Indexes(), "BENCH", ikSorted);
    index.SetFieldNames(fields);
    index.Rebuild();
    benchmark::DoNotOptimize(index.Count());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
// ":D" is paired with SQLite's "id DESC" in main.
void BM_MemTable_IndexInteger(benchmark::State& state) { BuildIndex(state, "ID:D"); }
void BM_MemTable_IndexString(benchmark::State& state) { BuildIndex(state, "NAME"); }
// main reports this ":L" index as the byte-order text index, against SQLite's name index.
void BM_MemTable_IndexStringIgnoreLocale(benchmark::State& state) { BuildIndex(state, "NAME:L"); }
BENCHMARK(BM_MemTable_IndexInteger)->Unit(benchmark::kMillisecond)->Iterations(3);
// This benchmark runs a single iteration, while its neighbours run three.
BENCHMARK(BM_MemTable_IndexString)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemTable_IndexStringIgnoreLocale)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- SQLite ---

void Check(int rc, sqlite3* db) {
  // sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW rather than SQLITE_OK. Any other
  // code prints SQLite's message and aborts the process.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

void FillSqlite(sqlite3* db) {
  const RowSource& src = Source();
  Check(sqlite3_exec(db,
                     "CREATE TABLE t (id INTEGER, small INTEGER, amount INTEGER, stamp REAL, rate REAL, "
                     "code TEXT, name TEXT, flag INTEGER)",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?)", -1, &insert, nullptr), db);
  // All the inserts share one transaction, which matches the single-pass fill of the in-memory
  // table.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  for (int i = 0; i < kRows; ++i) {
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_int(insert, 2, i % 30000);
    sqlite3_bind_int64(insert, 3, static_cast<std::int64_t>(i) * 125 + 3);
    sqlite3_bind_double(insert, 4, 44564.0 + i / 1440.0);
    sqlite3_bind_double(insert, 5, i * 0.25);
    const std::string& code = src.Code(i);
    const std::string& name = src.Name(i);
    // SQLITE_STATIC tells SQLite not to copy the text. That holds here because the strings belong
    // to the static RowSource, which outlives every statement.
    sqlite3_bind_text(insert, 6, code.data(), static_cast<int>(code.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 8, i & 1);
    Check(sqlite3_step(insert), db);
    // The reset lets the same prepared statement run again for the next row. Every parameter is
    // bound afresh on each pass.
    sqlite3_reset(insert);
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_finalize(insert);
}

void BM_Sqlite_Insert(benchmark::State& state) {
  Source();
  double residentPerRow = 0, heapPerRow = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const long rss0 = ResidentBytes();
    // sqlite3_memory_used counts only SQLite's own allocations. This is the heap figure the header
    // describes for SQLite.
    const sqlite3_int64 used0 = sqlite3_memory_used();
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    FillSqlite(db);
    state.PauseTiming();
    residentPerRow = static_cast<double>(ResidentBytes() - rss0) / kRows;
    heapPerRow = static_cast<double>(sqlite3_memory_used() - used0) / kRows;
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["resident_bytes_per_row"] = residentPerRow;
  state.counters["heap_bytes_per_row"] = heapPerRow;
}
BENCHMARK(BM_Sqlite_Insert)->Unit(benchmark::kMillisecond)->Iterations(3);

sqlite3* FilledSqlite() {
  // As with FilledTable, the database is filled once for the scan and index benchmarks and is
  // never closed.
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    FillSqlite(d);
    return d;
  }();
  return db;
}

void BM_Sqlite_Scan(benchmark::State& state) {
  sqlite3* db = FilledSqlite();
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &select, nullptr), db);
  for (auto _ : state) {
    std::int64_t sum = 0;
    // The loop steps until the statement stops returning rows. The reset after it starts the same
    // SELECT again on the next iteration.
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += sqlite3_column_int(select, 0);
      sum += sqlite3_column_int(select, 1);
      sum += sqlite3_column_int64(select, 2);
      sum += static_cast<std::int64_t>(sqlite3_column_double(select, 3));
      sum += static_cast<std::int64_t>(sqlite3_column_double(select, 4));
      // Calling sqlite3_column_text makes SQLite produce the text, so the string is actually read.
      // The comparison with nullptr adds 1 for each non-null value.
      sum += sqlite3_column_bytes(select, 5) + (sqlite3_column_text(select, 5) != nullptr);
      sum += sqlite3_column_bytes(select, 6) + (sqlite3_column_text(select, 6) != nullptr);
      sum += sqlite3_column_int(select, 7);
    }
    sqlite3_reset(select);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sqlite_Scan)->Unit(benchmark::kMillisecond)->Iterations(5);

void SqliteIndex(benchmark::State& state, const char* column) {
  sqlite3* db = FilledSqlite();
  const std::string create = std::string("CREATE INDEX ix ON t (") + column + ")";
  for (auto _ : state) {
    // Only CREATE INDEX is timed. The untimed DROP frees the name ix so the next iteration can
    // create it again.
    Check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db);
    state.PauseTiming();
    Check(sqlite3_exec(db, "DROP INDEX ix", nullptr, nullptr, nullptr), db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_Sqlite_IndexInteger(benchmark::State& state) { SqliteIndex(state, "id DESC"); }
void BM_Sqlite_IndexString(benchmark::State& state) { SqliteIndex(state, "name"); }
BENCHMARK(BM_Sqlite_IndexInteger)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_IndexString)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  zam::bench::SideBySideReporter reporter;
  // By default this runs every benchmark five times, interleaved, and the reporter keeps the
  // median of each by function name.
  zam::bench::RunWith(reporter, argc, argv);
  // Each ratio is SQLite's time over the table's, so a figure above 1 means the in-memory table
  // was faster. Nothing is printed when either benchmark did not run.
  reporter.PrintSpeedup("append+post vs SQLite :memory: insert", "BM_MemTable_Append", "BM_Sqlite_Insert");
  reporter.PrintSpeedup("scan (field forms) vs SQLite SELECT *", "BM_MemTable_Scan", "BM_Sqlite_Scan");
  reporter.PrintSpeedup("scan (reused strings) vs SQLite SELECT *", "BM_MemTable_ScanReusedStrings", "BM_Sqlite_Scan");
  reporter.PrintSpeedup("integer index vs SQLite index", "BM_MemTable_IndexInteger", "BM_Sqlite_IndexInteger");
  reporter.PrintSpeedup("zh-TW text index vs SQLite text index", "BM_MemTable_IndexString", "BM_Sqlite_IndexString");
  reporter.PrintSpeedup("byte-order text index vs SQLite text index", "BM_MemTable_IndexStringIgnoreLocale",
                        "BM_Sqlite_IndexString");
  // The counter ratio is taken the other way round, table over SQLite. The label's "<= 1" marks
  // the table using no more resident memory per row.
  reporter.PrintCounter("resident bytes per row vs SQLite (<= 1)", "BM_MemTable_Append", "BM_Sqlite_Insert",
                        "resident_bytes_per_row");
  reporter.PrintCounter("heap bytes per row vs SQLite", "BM_MemTable_Append", "BM_Sqlite_Insert", "heap_bytes_per_row");
  // Shutdown releases the benchmark library's state once all the ratios are printed.
  benchmark::Shutdown();
  return 0;
}
