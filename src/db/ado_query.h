#pragma once
// TADOQuery: a dataset over one SQL statement on a TADOConnection.
//
// Statement: SQL() holds the lines; any change closes the query. Open runs
// a statement that returns rows, ExecSQL one that does not; both connect a
// closed connection first. Failures raise EDatabaseError with the
// database's message.
//
// Fields: one per result column, named like the column (names repeated in
// a result get "_1", "_2", ...). For "SELECT * FROM <table>" (the table as
// a bare name or quoted with "", [] or ``) the field types come from the
// database's catalogue (table_catalogue.h; the table found without regard
// to letter case and named as stored from then on); a NOT NULL column
// without a DEFAULT makes its field Required, except an INTEGER PRIMARY
// KEY (the table's row id, which the database assigns) and ftAutoInc
// columns. For any other statement the types come from what Qt reports
// (ColumnTypeFromMetaType) and the query is read-only.
//
// Rows: read as the cursor moves, through a forward-only statement, and
// kept once read (so First, Prior, bookmarks and RecordCount work;
// RecordCount and Last read the rest). A stored value that the field type
// cannot hold fails the move with "Invalid value for field '%s'".
//
// Appending (table queries only): Append gives an empty row; Post inserts
// it with a prepared INSERT naming only the columns whose fields were set
// (a field cleared to null counts as set and stores NULL), so the others
// take the database's default; the statement is kept and reused while the
// same columns are set. The insert runs on the connection, inside its
// transaction when one is open. Before the first insert the query reads
// the rest of its rows, so its own inserts never show up among them. A
// posted row joins the query's rows as its row id and is read back from
// the table when it is visited (so it shows the defaults the database
// filled in); in a table without usable row ids the query keeps the values
// that were set instead. Editing and deleting existing rows are not
// offered ("Operation is not supported by this query").
//
// The query closes itself when its connection disconnects and lets go of
// it when the connection is destroyed.

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "db/ado_connection.h"
#include "db/column_values.h"
#include "db/sql_strings.h"

class QSqlQuery;

namespace zam {
class TSqliteInsert;
}

namespace zam {

class TADOQuery : public TDataSet {
 public:
  TADOQuery();
  ~TADOQuery() override;

  TADOConnection* Connection() const { return FConnection; }
  // Closes the query when the connection changes.
  void SetConnection(TADOConnection* connection);

  // A prepared query keeps its compiled statement for repeated ExecSQL.
  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool prepared);

  TSQLStrings& SQL() { return FSQL; }
  const TSQLStrings& SQL() const { return FSQL; }

  // Runs the statement; returns the number of rows it changed.
  int ExecSQL();

  // The table that appended rows go to; empty when the query is
  // read-only (its statement is not "SELECT * FROM <table>").
  const QString& TableName() const { return FTableName; }

  // The insert that Post runs when exactly the fields of these columns
  // (FieldNo - 1, ascending) are set, prepared straight on the SQLite handle
  // (sqlite_insert.h), for whoever binds the values itself; null when the
  // connection is not SQLite or the query cannot append. Connects a closed
  // connection; EDatabaseError when the statement does not compile.
  std::unique_ptr<TSqliteInsert> PrepareSqliteInsert(const std::vector<int>& columns);

  int RecordCount() override;
  int RecNo() override;
  TBookmark GetBookmark() override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  bool CanModify() const override;

 protected:
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalLast() override;
  bool InternalNext() override;
  bool InternalPrior() override;
  bool HasCurrentRecord() override;
  void InternalInsert(bool append) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  bool GetFieldData(const TField& field, std::string& native) override;
  void SetFieldData(TField& field, const std::string* native) override;

 private:
  struct Column {
    QString name;  // as the database spells it
    TFieldType type = ftUnknown;
    int size = 0;
  };
  using Row = std::vector<std::optional<std::string>>;

  void StatementChanged();
  void ConnectionClosing();
  void ConnectionFreed();
  void ReleaseStatements();
  // Connects a closed connection; EDatabaseError without a connection.
  QSqlDatabase ActiveDatabase();
  QString StatementText() const;
  // Runs the statement into a new forward-only reader.
  std::unique_ptr<QSqlQuery> RunSelect(QSqlDatabase db);
  // Reads one more row into FRows; false when there is none.
  bool FetchRow();
  void FetchAll();
  void LoadCurrent();
  // The table's row with this row id; all null when it is gone.
  Row ReadRowById(qint64 rowId);
  Row ConvertRow(const QSqlQuery& query) const;
  std::string EncodeRow(const Row& row) const;
  Row DecodeRow(const std::string& bytes) const;
  [[noreturn]] void RaiseColumnError(std::size_t column) const;
  QString InsertStatement(const std::vector<int>& columns) const;

  TADOConnection* FConnection = nullptr;
  int FCloseHandler = 0;
  int FFreeHandler = 0;
  bool FPrepared = false;
  TSQLStrings FSQL;

  QString FTableName;               // as stored
  QChar FQuote = QLatin1Char('"');  // quotes identifiers in the INSERT
  bool FKeepRowIds = false;         // posted rows are kept as their row ids
  std::vector<Column> FColumns;
  std::unique_ptr<QSqlQuery> FReader;  // rows not read yet; null when all are
  std::vector<std::string> FRows;      // rows read or posted, encoded
  int FPos = -1;
  int FSavedPos = -1;
  Row FCurrent;  // FRows[FCurrentPos] decoded
  int FCurrentPos = -1;
  Row FBuffer;  // the row being appended
  std::vector<bool> FAssigned;

  std::unique_ptr<QSqlQuery> FExec;  // prepared statement of ExecSQL
  QString FExecText;
  std::unique_ptr<QSqlQuery> FInsert;         // prepared INSERT and its columns
  std::unique_ptr<TSqliteInsert> FRawInsert;  // the same on the SQLite handle, when there is one
  QString FInsertTable;
  std::vector<int> FInsertColumns;
  std::vector<int> FPostColumns;         // the columns set in the row being posted
  std::vector<TSqlValue> FRawValues;     // the values bound to FRawInsert
  std::unique_ptr<QSqlQuery> FRowQuery;  // reads one row by row id
};

}  // namespace zam
