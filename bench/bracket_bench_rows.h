#pragma once
// The rows of the update benchmarks: the five bracket tables' columns and
// generated values, bound the same way by the floor (Qt SQL prepared
// inserts) and written to the data files; and a reporter that keeps each
// run's time for the ratios.

#include <benchmark/benchmark.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zam::bench {

inline int rowsPerTable = 200'000;

struct TableShape {
  const char* name;
  const char* columns;  // declared columns, MEMO and BUILD_TIME follow
};

// The bracket columns of each table, in table order.
inline const TableShape kShapes[] = {
    {"PER_LABORAMT",
     "GRADE LONG NOT NULL, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY, INS_AMT CURRENCY NOT NULL, "
     "EMP_AMT CURRENCY NOT NULL, COMP_AMT CURRENCY NOT NULL"},
    {"PER_LABORAMT2",
     "GRADE LONG NOT NULL, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY, INS_AMT CURRENCY NOT NULL, "
     "EMP_AMT CURRENCY NOT NULL, COMP_AMT CURRENCY NOT NULL"},
    {"PER_HEALTHAMT",
     "GRADE LONG NOT NULL, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY, INS_AMT CURRENCY NOT NULL, "
     "EMP_AMT0 CURRENCY NOT NULL, EMP_AMT1 CURRENCY NOT NULL, EMP_AMT2 CURRENCY NOT NULL, "
     "EMP_AMT3 CURRENCY NOT NULL, COMP_AMT CURRENCY NOT NULL"},
    {"PER_HEALTHAMT2",
     "GRADE LONG NOT NULL, DEP_CNT SHORT NOT NULL, INS_AMT CURRENCY NOT NULL, PERSONS SHORT NOT NULL, "
     "EMP_AMT CURRENCY NOT NULL, COMP_AMT CURRENCY NOT NULL, PREM_RATE DOUBLE NOT NULL"},
    {"PER_PENSION",
     "GRADE LONG NOT NULL, SAL_FROM CURRENCY NOT NULL, SAL_TO CURRENCY, PEN_WAGE CURRENCY NOT NULL, "
     "COMP_RATE DOUBLE NOT NULL, COMP_AMT CURRENCY NOT NULL"},
};

// The rows of one table as the floor binds them: column names, then values.
struct TableData {
  std::string name;
  std::vector<QString> columns;
  std::vector<std::vector<QVariant>> rows;
};

inline void Check(bool ok, const QSqlQuery& q, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + q.lastError().text().toStdString());
}

// Column names of a declared column list.
inline std::vector<QString> ColumnNames(const char* columns) {
  std::vector<QString> names;
  for (const QString& part : QString::fromLatin1(columns).split(','))
    names.push_back(part.trimmed().section(' ', 0, 0));
  return names;
}

// The value of column `c` (by name) in row `i`.
inline QVariant Value(const QString& column, int i) {
  if (column == "GRADE") return i + 1;
  if (column == "DEP_CNT") return i % 4;
  if (column == "PERSONS") return 1 + i % 4;
  if (column == "SAL_TO") return i % 50 == 49 ? QVariant() : QVariant(qint64(25250 + i * 10 + 9));
  if (column == "PREM_RATE") return 0.0517;
  if (column == "COMP_RATE") return 0.06;
  return qint64(25000 + (i * 37 + column.size() * 11) % 100000);
}

// Console output, and the mean real time of each run kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace zam::bench
