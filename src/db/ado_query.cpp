/*
 * Runs the query's SQL over the connection's Qt database and reads result rows lazily through a
 * forward-only reader. Every row read or posted is kept in FRows as an encoded byte string, so the
 * cursor can move back, use bookmarks and count rows. InternalInitFieldDefs builds the fields from
 * the table catalogue when the statement is a plain "SELECT * FROM table", which is also what lets
 * the query append rows; InternalOpen then reuses the reader that call left, or runs the statement
 * again. Post builds and caches an INSERT for the columns that were set, on the SQLite handle when
 * TSqliteInsert::Prepare gives one and through Qt otherwise, and stores the new row either as its
 * row id, read back through FRowQuery when visited, or as its encoded values. The connection's
 * before-disconnect and free handlers close the query and drop every prepared statement that
 * belongs to that connection's database.
 */
#include "db/ado_query.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cstring>

#include "db/column_types.h"
#include "db/column_values.h"
#include "db/sql_error.h"
#include "db/sqlite_insert.h"
#include "db/table_catalogue.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

constexpr char kNotSupported[] = "Operation is not supported by this query";

// Goes through UTF-8 into the ANSI string type used for field names and error messages.
AnsiString ToAnsi(const QString& s) { return Utf8ToAnsi(s.toStdString()); }

// The table of a statement "SELECT * FROM <table>", the name bare or quoted
// with "", [] or ``; empty for any other statement.
QString PlainTableOf(const QString& statement) {
  // Static, so the pattern is compiled once. A quoted name may hold doubled quote characters
  // inside "" or ``, and anything but ] inside []. A bare name excludes blanks, quotes, brackets,
  // parentheses, dots, commas and stars, so "SELECT * FROM a.b" or a join yields no table.
  // Example: SELECT * FROM "Pay ""A""" captures the quoted text, which becomes Pay "A".
  static const QRegularExpression pattern(
      QStringLiteral(
          R"(^\s*SELECT\s+\*\s+FROM\s+("(?:[^"]|"")+"|\[[^\]]+\]|`(?:[^`]|``)+`|[^\s;"'`\[\]().,*]+)\s*;?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(statement);
  if (!match.hasMatch()) return QString();
  QString name = match.captured(1);
  const QChar open = name.front();
  if (open == u'"' || open == u'`') {
    name = name.mid(1, name.size() - 2);
    // Inside a quoted name a doubled quote character stands for one. Brackets have no escape, so
    // for them only the outer pair is removed.
    name.replace(QString(2, open), QString(open));
  } else if (open == u'[') {
    name = name.mid(1, name.size() - 2);
  }
  return name;
}

// The declared column of result column `index` named `name` (as Qt gives
// it: without double quotes). "SELECT *" gives the declared columns in
// their order; otherwise they are matched by name.
const TDeclaredColumn* FindDeclared(const std::vector<TDeclaredColumn>& columns, int index, int resultColumns,
                                    const QString& name) {
  // When the catalogue has exactly as many columns as the result, the columns are matched by
  // position, so repeated or unusual names still line up. Otherwise the first declared column
  // whose name matches without regard to case is used.
  if (static_cast<int>(columns.size()) == resultColumns) return &columns[static_cast<std::size_t>(index)];
  for (const TDeclaredColumn& c : columns) {
    if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
  }
  // Qt reports names without double quotes, so a second pass strips them from the declared names
  // before comparing.
  for (const TDeclaredColumn& c : columns) {
    if (QString(c.name).remove(QLatin1Char('"')).compare(name, Qt::CaseInsensitive) == 0) return &c;
  }
  return nullptr;
}

// A posted row kept as its row id: this marker byte and the 8 bytes of the
// id (an encoded row starts with 0 or 1).
constexpr char kRowIdMarker = '\xFF';

// Writes v in host byte order, the same order the memcpy in DecodeRow reads it back in.
void PutUInt32(std::string& out, std::uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

}  // namespace

TADOQuery::TADOQuery() {
  // Any change to the SQL text closes the query and forgets its fields and its prepared ExecSQL
  // statement.
  FSQL.OnChange = [this] { StatementChanged(); };
}

TADOQuery::~TADOQuery() {
  try {
    // Close errors are swallowed because a destructor must not throw. The handlers are removed
    // afterwards, so the connection no longer calls into this object.
    Close();
  } catch (...) {
  }
  ReleaseStatements();
  if (FConnection) {
    FConnection->RemoveBeforeDisconnect(FCloseHandler);
    FConnection->RemoveFreeNotification(FFreeHandler);
  }
}

void TADOQuery::SetConnection(TADOConnection* connection) {
  // Setting the same connection again leaves the query open. Otherwise the query closes and
  // releases the statements prepared on the old database before it switches.
  if (connection == FConnection) return;
  Close();
  ReleaseStatements();
  if (FConnection) {
    FConnection->RemoveBeforeDisconnect(FCloseHandler);
    FConnection->RemoveFreeNotification(FFreeHandler);
  }
  FConnection = connection;
  // The ids are reset before re-registering, so a null connection leaves no old ids for the
  // destructor to remove.
  FCloseHandler = FFreeHandler = 0;
  if (FConnection) {
    // Both handlers capture this; the destructor and the next SetConnection remove them by their
    // ids.
    FCloseHandler = FConnection->AddBeforeDisconnect([this] { ConnectionClosing(); });
    FFreeHandler = FConnection->AddFreeNotification([this] { ConnectionFreed(); });
  }
}

void TADOQuery::SetPrepared(bool prepared) {
  if (prepared == FPrepared) return;
  FPrepared = prepared;
  // Switching the mode drops the cached statement, so the next ExecSQL starts under the new mode.
  FExec.reset();
  FExecText.clear();
}

void TADOQuery::StatementChanged() {
  Close();
  FExec.reset();
  FExecText.clear();
  FieldDefs().Clear();
  FieldDefs().SetUpdated(false);
}

void TADOQuery::ConnectionClosing() {
  // Runs just before the connection disconnects. Close errors are swallowed so the disconnect goes
  // on, and the reader and all statements are dropped because they belong to the database being
  // closed.
  try {
    Close();
  } catch (...) {
  }
  FReader.reset();
  ReleaseStatements();
}

void TADOQuery::ConnectionFreed() {
  // The connection is being destroyed, so the pointer and the handler ids are cleared as well, and
  // the destructor does not call into the freed connection.
  ConnectionClosing();
  FConnection = nullptr;
  FCloseHandler = FFreeHandler = 0;
}

void TADOQuery::ReleaseStatements() {
  FExec.reset();
  FExecText.clear();
  FInsert.reset();
  FRawInsert.reset();
  FInsertTable.clear();
  FInsertColumns.clear();
  FRowQuery.reset();
}

QSqlDatabase TADOQuery::ActiveDatabase() {
  // Every statement reached through here connects a closed connection first.
  if (!FConnection) throw EDatabaseError("Missing Connection or ConnectionString");
  if (!FConnection->Connected()) FConnection->Open();
  return FConnection->Database();
}

QString TADOQuery::StatementText() const { return QString::fromStdU16String(AnsiToWide(FSQL.Text())); }

int TADOQuery::ExecSQL() {
  QSqlDatabase db = ActiveDatabase();
  const QString text = StatementText();
  // Unprepared mode builds a new QSqlQuery for each call and executes the text directly.
  if (!FPrepared) {
    QSqlQuery query(db);
    if (!query.exec(text)) RaiseSqlError(query.lastError());
    return query.numRowsAffected();
  }
  // The kept statement is reused only while the SQL text equals the text it was prepared from;
  // otherwise it is replaced.
  if (!FExec || FExecText != text) {
    FExec.reset();
    auto query = std::make_unique<QSqlQuery>(db);
    if (!query->prepare(text)) RaiseSqlError(query->lastError());
    FExec = std::move(query);
    FExecText = text;
  }
  if (!FExec->exec()) {
    const QSqlError error = FExec->lastError();
    // finish() runs after every execution, failed or not, so the kept statement holds no open
    // result between calls.
    FExec->finish();
    RaiseSqlError(error);
  }
  const int affected = FExec->numRowsAffected();
  FExec->finish();
  return affected;
}

std::unique_ptr<QSqlQuery> TADOQuery::RunSelect(QSqlDatabase db) {
  auto query = std::make_unique<QSqlQuery>(db);
  // Forward-only, so Qt does not cache the rows; the query keeps its own copies in FRows.
  query->setForwardOnly(true);
  if (!query->prepare(StatementText())) RaiseSqlError(query->lastError());
  if (!query->exec()) RaiseSqlError(query->lastError());
  // A statement without result columns, such as an UPDATE, is refused here, which makes Open fail.
  if (query->record().isEmpty()) throw EDatabaseError("CommandText does not return a result set");
  return query;
}

void TADOQuery::InternalInitFieldDefs() {
  FReader.reset();
  QSqlDatabase db = ActiveDatabase();
  // The catalogue first: a server connection may not run another statement
  // while a reader's rows are still coming in.
  const QString table = PlainTableOf(StatementText());
  TTableCatalogue catalogue;
  // Only a plain table statement reads the catalogue. For any other statement declared stays
  // empty, FTableName ends up empty and the query stays read-only.
  if (!table.isEmpty()) catalogue = ReadTableCatalogue(db, table);
  const std::vector<TDeclaredColumn>& declared = catalogue.columns;

  std::unique_ptr<QSqlQuery> reader = RunSelect(db);
  const QSqlRecord record = reader->record();

  FieldDefs().Clear();
  FColumns.clear();
  // FTableName is set only when the catalogue found columns, so an unknown table also leaves the
  // query read-only.
  FTableName = declared.empty() ? QString() : catalogue.storedName;
  FQuote = catalogue.quote;
  for (int i = 0; i < record.count(); ++i) {
    const QSqlField qtField = record.field(i);
    Column column;
    column.name = qtField.name();
    // Example: three catalogue columns and a three-column result give field i the declared column
    // i. Its name replaces Qt's, keeping the spelling the table declares.
    const TDeclaredColumn* decl = declared.empty() ? nullptr : FindDeclared(declared, i, record.count(), column.name);
    if (decl) column.name = decl->name;
    TColumnType type;
    if (decl) type = decl->type;
    // A declared type that could not be read (Known false) falls back to the type Qt reports for
    // the column.
    if (!type.Known) type = ColumnTypeFromMetaType(qtField.metaType());
    column.type = type.DataType;
    column.size = type.Size;

    AnsiString name = ToAnsi(column.name);
    // Example: result names "Id", "" and "Id" become the fields Id, COLUMN2 and Id_1. When a
    // suffixed name is already taken, counting goes on to the next number.
    if (name.empty()) name = "COLUMN" + std::to_string(i + 1);
    const AnsiString base = name;
    for (int n = 1; FieldDefs().IndexOf(name) >= 0; ++n) name = base + "_" + std::to_string(n);

    // Required only for NOT NULL columns the database cannot fill itself: no default, not
    // autoincrement and not the row id.
    const bool required = decl && decl->notNull && !decl->hasDefault && type.DataType != ftAutoInc && !decl->rowId;
    TFieldDef& def = FieldDefs().Add(name, type.DataType, type.Size, required);
    def.SetPrecision(type.Precision);
    // A result column the table does not declare (an expression, a
    // generated column) cannot be inserted into.
    if (!FTableName.isEmpty() && !decl) {
      TFieldAttributes attributes = def.Attributes();
      attributes.Include(faReadonly);
      def.SetAttributes(attributes);
    }
    FColumns.push_back(column);
  }
  // Posted rows are kept as row ids when the table has them.
  FKeepRowIds = !FTableName.isEmpty() && catalogue.keepsRowIds;
  FRowQuery.reset();
  // Only during opening is the reader handed on to InternalOpen. When the fields are read on their
  // own, the reader is discarded when this scope ends.
  if (State() == dsOpening) FReader = std::move(reader);
}

void TADOQuery::InternalOpen() {
  FRows.clear();
  // -1 means no current row and no decoded row.
  FPos = FSavedPos = FCurrentPos = -1;
  FBuffer.clear();
  FAssigned.clear();
  try {
    // Uses the reader left by InternalInitFieldDefs when there is one, otherwise runs the
    // statement again.
    if (!FReader) FReader = RunSelect(ActiveDatabase());
    FetchRow();  // a first row that cannot be read fails the open
  } catch (...) {
    // Nothing from a failed open is kept.
    FReader.reset();
    FRows.clear();
    throw;
  }
}

void TADOQuery::InternalClose() {
  FReader.reset();
  FRows.clear();
  // shrink_to_fit returns the memory held by a large result.
  FRows.shrink_to_fit();
  FPos = FSavedPos = FCurrentPos = -1;
  FCurrent.clear();
  FBuffer.clear();
  FAssigned.clear();
}

void TADOQuery::RaiseColumnError(std::size_t column) const {
  // A column outside the field list gives an empty name in the message instead of a failed lookup.
  const AnsiString name =
      column < static_cast<std::size_t>(FieldDefs().Count()) ? FieldDefs()[static_cast<int>(column)].Name() : "";
  throw EDatabaseError("Invalid value for field '" + name + "'");
}

bool TADOQuery::FetchRow() {
  if (!FReader) return false;
  // next() returns false both at the end and on an error. The reader is dropped either way, so
  // later moves stop fetching; only a real error is raised.
  if (!FReader->next()) {
    const QSqlError error = FReader->lastError();
    FReader.reset();
    if (error.isValid()) RaiseSqlError(error);
    return false;
  }
  Row row;
  try {
    row = ConvertRow(*FReader);
  } catch (...) {
    FReader.reset();  // the rows after a bad one are not offered
    throw;
  }
  FRows.push_back(EncodeRow(row));
  // The row just fetched also becomes the decoded current row, so moving onto it needs no
  // DecodeRow.
  FCurrent = std::move(row);
  FCurrentPos = static_cast<int>(FRows.size()) - 1;
  return true;
}

TADOQuery::Row TADOQuery::ConvertRow(const QSqlQuery& query) const {
  Row row(FColumns.size());
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    // Each value is converted into the field's native form by its column type and size; a value
    // that does not convert names its column in the error.
    if (!NativeFromSql(query.value(static_cast<int>(i)), FColumns[i].type, FColumns[i].size, row[i])) {
      RaiseColumnError(i);
    }
  }
  return row;
}

TADOQuery::Row TADOQuery::ReadRowById(qint64 rowId) {
  QSqlDatabase db = ActiveDatabase();
  // The row-by-id SELECT is prepared once and kept until the statements are released.
  if (!FRowQuery) {
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!query->prepare(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(FTableName) +
                        QStringLiteral(" WHERE rowid = ?"))) {
      RaiseSqlError(query->lastError());
    }
    FRowQuery = std::move(query);
  }
  FRowQuery->bindValue(0, rowId);
  if (!FRowQuery->exec()) {
    const QSqlError error = FRowQuery->lastError();
    FRowQuery->finish();
    RaiseSqlError(error);
  }
  Row row(FColumns.size());
  // If the row is gone, or the table's column count no longer matches, the row stays all null
  // instead of failing.
  if (FRowQuery->next() && FRowQuery->record().count() == static_cast<int>(FColumns.size())) {
    try {
      row = ConvertRow(*FRowQuery);
    } catch (...) {
      FRowQuery->finish();
      throw;
    }
  }
  // finish() runs on every path, so the kept statement holds no open result between visits.
  FRowQuery->finish();
  return row;
}

void TADOQuery::FetchAll() {
  while (FetchRow()) {
  }
}

// Each column becomes byte 0 for null, or byte 1 followed by a 4-byte length and the bytes.
// Example: {"AB", null} encodes as 1, length 2, "AB", 0, which is 8 bytes. Because an encoded row
// starts with 0 or 1, a row-id entry is told apart by its marker byte.
std::string TADOQuery::EncodeRow(const Row& row) const {
  std::string out;
  for (const auto& value : row) {
    if (!value) {
      out += '\0';
      continue;
    }
    out += '\1';
    PutUInt32(out, static_cast<std::uint32_t>(value->size()));
    out += *value;
  }
  return out;
}

TADOQuery::Row TADOQuery::DecodeRow(const std::string& bytes) const {
  Row row(FColumns.size());
  std::size_t at = 0;
  for (auto& value : row) {
    // A byte string that ends early leaves the remaining columns null.
    if (at >= bytes.size()) break;
    if (bytes[at++] == '\0') continue;
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    at += 4;
    value.emplace(bytes, at, size);
    at += size;
  }
  return row;
}

void TADOQuery::LoadCurrent() {
  // The decoded row is cached under FCurrentPos, so reading several fields of one row decodes or
  // queries only once.
  if (FCurrentPos == FPos) return;
  const std::string& bytes = FRows[static_cast<std::size_t>(FPos)];
  // A row-id entry is read back from the table, so the row shows the values the database filled
  // in.
  if (!bytes.empty() && bytes[0] == kRowIdMarker) {
    qint64 rowId = 0;
    std::memcpy(&rowId, bytes.data() + 1, sizeof rowId);
    FCurrent = ReadRowById(rowId);
  } else {
    FCurrent = DecodeRow(bytes);
  }
  FCurrentPos = FPos;
}

bool TADOQuery::InternalFirst() {
  // When nothing has been read yet, First reads one row. With no rows the position stays -1 and
  // First reports false.
  if (FRows.empty()) FetchRow();
  FPos = FRows.empty() ? -1 : 0;
  return FPos == 0;
}

bool TADOQuery::InternalLast() {
  // Last has to read every remaining row to find the last one.
  FetchAll();
  FPos = static_cast<int>(FRows.size()) - 1;
  return FPos >= 0;
}

bool TADOQuery::InternalNext() {
  // At the end of what has been read, one more row is fetched; Next fails only when the reader has
  // none left.
  if (FPos + 1 >= static_cast<int>(FRows.size()) && !FetchRow()) return false;
  ++FPos;
  return true;
}

bool TADOQuery::InternalPrior() {
  // Prior never fetches, because every row before the current one has already been read.
  if (FPos <= 0) return false;
  --FPos;
  return true;
}

bool TADOQuery::HasCurrentRecord() { return FPos >= 0 && FPos < static_cast<int>(FRows.size()); }

int TADOQuery::RecordCount() {
  if (!Active()) return -1;
  // Counting reads all remaining rows.
  FetchAll();
  return static_cast<int>(FRows.size());
}

int TADOQuery::RecNo() { return Active() && HasCurrentRecord() ? FPos + 1 : -1; }

TBookmark TADOQuery::GetBookmark() {
  if (!Active() || !HasCurrentRecord()) return TBookmark();
  // Big-endian, so that bookmarks compare as their rows' order.
  TBookmark bookmark(8, '\0');
  auto pos = static_cast<std::uint64_t>(FPos);
  for (int i = 7; i >= 0; --i, pos >>= 8) bookmark[static_cast<std::size_t>(i)] = static_cast<char>(pos & 0xFF);
  return bookmark;
}

bool TADOQuery::BookmarkValid(const TBookmark& bookmark) {
  if (!Active() || bookmark.size() != 8) return false;
  std::uint64_t pos = 0;
  for (char c : bookmark) pos = (pos << 8) | static_cast<unsigned char>(c);
  // Any 8-byte value whose position lies among the rows read or posted so far is valid.
  return pos < FRows.size();
}

void TADOQuery::InternalGotoBookmark(const TBookmark& bookmark) {
  if (!BookmarkValid(bookmark)) throw EDatabaseError("Bookmark not found");
  std::uint64_t pos = 0;
  for (char c : bookmark) pos = (pos << 8) | static_cast<unsigned char>(c);
  FPos = static_cast<int>(pos);
}

// Only queries whose statement resolved to a catalogued table can append.
bool TADOQuery::CanModify() const { return !FTableName.isEmpty(); }

void TADOQuery::InternalInsert(bool) {
  // Read the rest first: the open statement must not meet our own inserts.
  FetchAll();
  // The position before the insert is saved so that Cancel can return to it.
  FSavedPos = FPos;
  FBuffer.assign(FColumns.size(), std::nullopt);
  // FAssigned records which fields were set, and that decides the INSERT's column list.
  FAssigned.assign(FColumns.size(), false);
}

void TADOQuery::InternalEdit() { throw EDatabaseError(kNotSupported); }

void TADOQuery::InternalDelete() { throw EDatabaseError(kNotSupported); }

void TADOQuery::InternalCancel() {
  FPos = FSavedPos;
  FBuffer.clear();
  FAssigned.clear();
}

QString TADOQuery::InsertStatement(const std::vector<int>& columns) const {
  QString sql = QStringLiteral("INSERT INTO ") + QuoteIdentifierWith(FTableName, FQuote);
  // With no fields set the statement is INSERT ... DEFAULT VALUES, so every column takes its
  // default.
  if (columns.empty()) return sql + QStringLiteral(" DEFAULT VALUES");
  QString names, marks;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) {
      names += QLatin1Char(',');
      marks += QLatin1Char(',');
    }
    // Example: columns {0, 2} list the names of result columns 0 and 2, each quoted with FQuote,
    // followed by VALUES (?,?).
    names += QuoteIdentifierWith(FColumns[static_cast<std::size_t>(columns[k])].name, FQuote);
    marks += QLatin1Char('?');
  }
  return sql + QStringLiteral(" (") + names + QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
}

std::unique_ptr<TSqliteInsert> TADOQuery::PrepareSqliteInsert(const std::vector<int>& columns) {
  // Returns null, without connecting, for a read-only query or a column index outside the result.
  if (FTableName.isEmpty()) return nullptr;
  for (int column : columns) {
    if (column < 0 || static_cast<std::size_t>(column) >= FColumns.size()) return nullptr;
  }
  return TSqliteInsert::Prepare(ActiveDatabase(), InsertStatement(columns));
}

void TADOQuery::InternalPost() {
  if (State() != dsInsert || FTableName.isEmpty()) throw EDatabaseError(kNotSupported);
  // A member, so its storage is reused from one post to the next.
  std::vector<int>& columns = FPostColumns;
  columns.clear();
  for (std::size_t i = 0; i < FAssigned.size(); ++i) {
    if (FAssigned[i]) columns.push_back(static_cast<int>(i));
  }
  // The statements go when the connection closes, so while one is kept the
  // connection is open.
  if ((!FInsert && !FRawInsert) || FInsertTable != FTableName || FInsertColumns != columns) {
    FInsert.reset();
    FRawInsert.reset();
    QSqlDatabase db = ActiveDatabase();
    const QString sql = InsertStatement(columns);
    // Straight on SQLite when the connection is SQLite, through Qt otherwise.
    FRawInsert = TSqliteInsert::Prepare(db, sql);
    // When no SQLite statement is given, the same text is prepared through Qt.
    if (!FRawInsert) {
      auto insert = std::make_unique<QSqlQuery>(db);
      if (!insert->prepare(sql)) RaiseSqlError(insert->lastError());
      FInsert = std::move(insert);
    }
    FInsertTable = FTableName;
    FInsertColumns = columns;
    // FRawValues has one slot per column of the statement, in the statement's order.
    FRawValues.resize(columns.size());
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const auto column = static_cast<std::size_t>(columns[k]);
    const std::string* native = FBuffer[column] ? &*FBuffer[column] : nullptr;
    if (FRawInsert) {
      TSqlValue& value = FRawValues[k];
      // A value that the column type cannot convert, or that the statement will not bind, names
      // its column in the error.
      if (!SqlValueFromNative(FColumns[column].type, native, value) || !FRawInsert->Bind(static_cast<int>(k), value))
        RaiseColumnError(column);
    } else {
      QVariant value;
      if (!SqlFromNative(FColumns[column].type, native, value, true)) RaiseColumnError(column);
      FInsert->bindValue(static_cast<int>(k), value);
    }
  }
  if (FRawInsert) {
    FRawInsert->Exec();
  } else if (!FInsert->exec()) {
    const QSqlError error = FInsert->lastError();
    FInsert->finish();
    RaiseSqlError(error);
  }
  bool keptAsRowId = false;
  if (FKeepRowIds) {
    // As Qt reports it: no id (0) is no value.
    const QVariant id = !FRawInsert                       ? FInsert->lastInsertId()
                        : FRawInsert->LastInsertId() != 0 ? QVariant(FRawInsert->LastInsertId())
                                                          : QVariant();
    if (id.isValid()) {
      const qint64 rowId = id.toLongLong();
      std::string ref(1, kRowIdMarker);
      ref.append(reinterpret_cast<const char*>(&rowId), sizeof rowId);
      FRows.push_back(std::move(ref));
      // FCurrentPos -1 drops the decoded row, so visiting the posted row reads it back by its id.
      FCurrentPos = -1;  // read back when visited
      keptAsRowId = true;
    }
  }
  if (!keptAsRowId) {
    // Without a usable row id the values as set are kept; columns that were not set stay null here
    // even if the database filled them.
    FRows.push_back(EncodeRow(FBuffer));
    FCurrent = std::move(FBuffer);
    FCurrentPos = static_cast<int>(FRows.size()) - 1;
  }
  // The cursor ends on the posted row, the last entry of FRows.
  FPos = static_cast<int>(FRows.size()) - 1;
  FBuffer.clear();
  FAssigned.clear();
}

bool TADOQuery::GetFieldData(const TField& field, std::string& native) {
  // FieldNo is 1-based; slot indexes FColumns and the row vectors, and a slot out of range reports
  // no data.
  const int slot = field.FieldNo() - 1;
  if (slot < 0 || static_cast<std::size_t>(slot) >= FColumns.size()) return false;
  const std::optional<std::string>* value = nullptr;
  // While inserting or editing, values come from the row being built; otherwise from the current
  // stored row, loaded when needed.
  if (State() == dsInsert || State() == dsEdit) {
    if (static_cast<std::size_t>(slot) >= FBuffer.size()) return false;
    value = &FBuffer[static_cast<std::size_t>(slot)];
  } else {
    if (!HasCurrentRecord()) return false;
    LoadCurrent();
    value = &FCurrent[static_cast<std::size_t>(slot)];
  }
  // A null value is reported as no data.
  if (!*value) return false;
  native = **value;
  return true;
}

void TADOQuery::SetFieldData(TField& field, const std::string* native) {
  const int slot = field.FieldNo() - 1;
  // FBuffer is filled only by InternalInsert, so writes outside an insert are ignored.
  if (slot < 0 || static_cast<std::size_t>(slot) >= FBuffer.size()) return;
  const auto at = static_cast<std::size_t>(slot);
  if (native) {
    FBuffer[at] = *native;
  } else {
    FBuffer[at].reset();
  }
  // A field cleared to null is also marked as set, so the INSERT stores NULL instead of the
  // column's default.
  FAssigned[at] = true;
}

}  // namespace zam
