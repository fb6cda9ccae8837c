#pragma once
// The rows of the update benchmarks: the five bracket tables' columns and
// generated values, bound the same way by the floor (Qt SQL prepared
// inserts) and written to the data files; and a reporter that keeps each
// run's time for the ratios.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "brackets/bracket_tables.h"
#include "brackets/bracket_tools.h"
#include "db/ado_connection.h"
#include "memtable/mem_table.h"
#include "platform/message_service.h"
#include "tablefile/binary_stream_format.h"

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

// The rows of the five tables, rowsPerTable each.
inline std::vector<TableData> MakeTables() {
  std::vector<TableData> tables;
  for (const TableShape& shape : kShapes) {
    TableData t;
    t.name = shape.name;
    t.columns = ColumnNames(shape.columns);
    t.rows.reserve(static_cast<std::size_t>(rowsPerTable));
    for (int i = 0; i < rowsPerTable; ++i) {
      std::vector<QVariant> row;
      for (const QString& c : t.columns) row.push_back(Value(c, i));
      t.rows.push_back(std::move(row));
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

// The floor: every table emptied and refilled with prepared inserts, in one
// transaction on `db`.
inline void Refill(QSqlDatabase db, const std::vector<TableData>& tables) {
  if (!db.transaction()) throw std::runtime_error("begin");
  const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz");
  for (const TableData& t : tables) {
    QSqlQuery del(db);
    Check(del.exec("DELETE FROM " + QString::fromStdString(t.name)), del, "delete");
    QStringList names, marks;
    for (const QString& c : t.columns) {
      names << c;
      marks << "?";
    }
    names << "BUILD_TIME";
    marks << "?";
    QSqlQuery insert(db);
    Check(insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(QString::fromStdString(t.name), names.join(", "), marks.join(", "))),
          insert, "prepare");
    for (const auto& row : t.rows) {
      int i = 0;
      for (const QVariant& v : row) insert.bindValue(i++, v);
      insert.bindValue(i, now);
      Check(insert.exec(), insert, "insert");
    }
  }
  if (!db.commit()) throw std::runtime_error("commit");
}

// The data files of the update: every bracket table of the open connection
// read and saved as its data file in the current directory.
inline void SaveBracketDataFiles(TADOConnection& connection) {
  TzamBinaryStreamFormat format;
  TzamMemTable table;
  table.SetDefaultFormat(&format);
  for (const TBracketTable& bracket : kBracketTables) {
    ReadBracketTable(connection, table, bracket);
    table.SaveTableFile(AnsiString(bracket.dataFile));
  }
}

class Silent final : public MessageService {
 public:
  void ShowMessage(const std::string& text) override { last = text; }
  std::string last;
};

// The Update button's handler on the payroll directory `dir`, once per
// iteration, without its message boxes and wait window.
inline void RunUpdates(benchmark::State& state, const std::filesystem::path& dir) {
  Silent messages;
  MessageService* previous = SetMessageService(&messages);
  TBracketTools tools(dir.string(), {});
  for (auto _ : state) {
    tools.bn1Click();
    if (messages.last != kUpdateDoneMessage) state.SkipWithError(("update failed: " + messages.last).c_str());
  }
  SetMessageService(previous);
  state.counters["rows"] = 5.0 * rowsPerTable;
}

// The arguments without --rows=N, which sets rowsPerTable.
inline std::vector<char*> TakeRowsArgument(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rows=", 7) == 0)
      rowsPerTable = std::atoi(argv[i] + 7);
    else
      args.push_back(argv[i]);
  }
  return args;
}

}  // namespace zam::bench
