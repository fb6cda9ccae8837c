/*
 * Opens a connection string into a named Qt database connection. The string's provider must match
 * the accepted one; the driver named in settings_ then chooses between a server database and a
 * local SQLite file. Each instance registers under a unique name, and Connected asks the Qt
 * registry rather than keeping its own flag. inTransaction_ allows one transaction at a time, and
 * lockWait_ is told when each begins and ends. Before-disconnect handlers run on every Close of an
 * open connection, and free notifications run once, at destruction.
 */
#include "db/ado_connection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <string>

#include "db/connection_string.h"
#include "db/server_connection.h"
#include "db/sqlite_session.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

constexpr char kDriver[] = "QSQLITE";
constexpr char kJetProvider[] = "Microsoft.Jet.OLEDB.4.0";

// Converts through UTF-8, so any character in a path or driver message reaches the ANSI conversion
// intact.
AnsiString ToAnsi(const QString& s) { return Utf8ToAnsi(s.toUtf8().toStdString()); }

// file: URI of an absolute path; every byte outside the unreserved set and
// '/' is percent-encoded, so '?', '#' and '%' in a name stay part of it.
QString FileUri(const QString& absolutePath) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray utf8 = absolutePath.toUtf8();
  QByteArray out = "file://";
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out += "?mode=rw";  // read-write, never create
  return QString::fromLatin1(out);
}

[[noreturn]] void RaiseClosed() { throw EDatabaseError("Operation is not allowed when the object is closed."); }

// Shared by all instances, so names run "zam.ado.0", "zam.ado.1" and so on, and never collide in
// the process-wide Qt registry.
std::atomic<unsigned> connectionCounter{0};

}  // namespace

TADOConnection::TADOConnection() : connectionName_(QStringLiteral("zam.ado.%1").arg(connectionCounter.fetch_add(1))) {}

// Close runs first so before-disconnect handlers fire while the database is still open. Handler
// exceptions are swallowed because a destructor must not throw. The registry entry is removed
// last.
TADOConnection::~TADOConnection() {
  Close();
  // Handlers may remove themselves while being called.
  auto notified = freeNotify_;
  for (auto& [id, handler] : notified) {
    try {
      if (handler) handler();
    } catch (...) {
    }
  }
  if (QSqlDatabase::contains(connectionName_)) QSqlDatabase::removeDatabase(connectionName_);
}

// The string can change only while closed; the open connection keeps the settings it was made
// with.
void TADOConnection::SetConnectionString(const WideString& connectionString) {
  if (Connected()) throw EDatabaseError("Operation is not allowed when the object is open.");
  connectionString_ = connectionString;
}

// The contains check comes first so that an unregistered name is never looked up. Passing false
// means the lookup never opens the database.
bool TADOConnection::Connected() const {
  return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

void TADOConnection::SetConnected(bool value) {
  if (!value) {
    Close();
  } else if (!Connected()) {
    DoConnect();
  }
}

// Order: provider check, then driver choice, then (for SQLite only) file checks, open and header
// probe. The server path returns early and skips all of the file checks.
void TADOConnection::DoConnect() {
  // Error messages name the file at most; never the connection string.
  const TConnectionString params = TConnectionString::Parse(WideToUtf8(connectionString_));
  if (!SameKeyword(params.Value("Provider").value_or(""), kJetProvider)) {
    throw EDatabaseError("Provider cannot be found. It may not be properly installed.");
  }
  const TDatabaseDriver driver = ParseDatabaseDriver(settings_.Driver);
  if (driver != TDatabaseDriver::Sqlite) {
    OpenServerDatabase(connectionName_, driver, settings_, params.Value("Data Source").value_or(""),
                       params.Value("Jet OLEDB:Database Password").value_or(""));
    inTransaction_ = false;
    return;
  }
  const std::string source = params.Value("Data Source").value_or("");
  // A source made only of spaces or tabs counts as absent.
  if (source.find_first_not_of(" \t") == std::string::npos) {
    throw EDatabaseError("No data source is given in the connection string.");
  }
  // A relative source resolves against the current directory when connecting, not when the string
  // was set.
  const QString path = QDir::current().absoluteFilePath(QString::fromUtf8(source));
  const QFileInfo info(path);
  if (!info.exists()) throw EDatabaseError("Could not find file '" + ToAnsi(path) + "'.");
  const std::string unrecognized = "Unrecognized database format '" + ToAnsi(path) + "'.";
  // SQLite would open an empty file as a new, empty database, so a zero-size file is refused as
  // unrecognized.
  if (!info.isFile() || info.size() == 0) throw EDatabaseError(unrecognized);

  QSqlDatabase db = DatabaseOnDriver(connectionName_, QLatin1String(kDriver));
  // Without the URI option the driver would not read the file: name or its mode=rw query.
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
  db.setDatabaseName(FileUri(path));
  if (!db.open()) {
    std::string reason = ToAnsi(db.lastError().text());
    db.close();
    throw EDatabaseError("Cannot open database '" + ToAnsi(path) + "'. " + reason);
  }
  // SQLite reads the file lazily: make it read the header now.
  bool valid = false;
  {
    QSqlQuery probe(db);
    // Reading schema_version forces the header read, so a file that is not a database fails here
    // rather than on first use.
    valid = probe.exec(QStringLiteral("PRAGMA schema_version")) && probe.next();
  }
  if (!valid) {
    db.close();
    throw EDatabaseError(unrecognized);
  }
  // Installed only after the file is confirmed to be a database.
  lockWait_.Install(db);
  inTransaction_ = false;
}

// Clears inTransaction_ even when already closed, so the flag never outlives the connection.
// Handlers run on a copy so they can remove themselves, and their exceptions are swallowed to keep
// the call noexcept.
void TADOConnection::Close() noexcept {
  if (!Connected()) {
    inTransaction_ = false;
    return;
  }
  // Handlers may remove themselves while being called.
  auto handlers = beforeDisconnect_;
  for (auto& [id, handler] : handlers) {
    try {
      if (handler) handler();
    } catch (...) {
    }
  }
  QSqlDatabase::database(connectionName_, false).close();  // rolls back what is pending
  inTransaction_ = false;
}

void TADOConnection::CheckActive() const {
  if (!Connected()) RaiseClosed();
}

// Transactions do not nest, and a successful call always returns 1. lockWait_ is told before the
// database begins the transaction.
int TADOConnection::BeginTrans() {
  CheckActive();
  if (inTransaction_) throw EDatabaseError("A transaction is already pending on this connection.");
  QSqlDatabase db = Database();
  lockWait_.BeginTransaction();
  if (!db.transaction()) throw EDatabaseError(ToAnsi(db.lastError().text()));
  inTransaction_ = true;
  return 1;
}

// inTransaction_ is cleared only after a successful commit, so a failed commit leaves the
// transaction pending and RollbackTrans still usable.
void TADOConnection::CommitTrans() {
  CheckActive();
  if (!inTransaction_) throw EDatabaseError("No transaction is active.");
  QSqlDatabase db = Database();
  if (!db.commit()) throw EDatabaseError(ToAnsi(db.lastError().text()));
  inTransaction_ = false;
  lockWait_.EndTransaction();
}

void TADOConnection::RollbackTrans() {
  CheckActive();
  if (!inTransaction_) throw EDatabaseError("No transaction is active.");
  QSqlDatabase db = Database();
  // A transaction the database already rolled back itself (a full disk, an
  // I/O error) is as good as rolled back here.
  if (!SqliteTransactionEnded(db) && !db.rollback()) throw EDatabaseError(ToAnsi(db.lastError().text()));
  // Cleared whether the rollback was done here or by the database itself.
  inTransaction_ = false;
  lockWait_.EndTransaction();
}

// Connects first if closed. The count is Qt's numRowsAffected, which is -1 when it cannot be
// determined.
int TADOConnection::ExecSQL(const WideString& statement) {
  if (!Connected()) Open();
  QSqlQuery query(Database());
  if (!query.exec(QString::fromStdU16String(statement))) {
    throw EDatabaseError(ToAnsi(query.lastError().text()));
  }
  return query.numRowsAffected();
}

// Returns an invalid handle when the name is not registered, instead of calling database() for an
// unknown name.
QSqlDatabase TADOConnection::Database() const {
  if (!QSqlDatabase::contains(connectionName_)) return QSqlDatabase();
  return QSqlDatabase::database(connectionName_, false);
}

// One id counter serves both handler maps, so an id is unique across them. Removing an unknown id
// does nothing.
int TADOConnection::AddBeforeDisconnect(std::function<void()> handler) {
  int id = nextHandlerId_++;
  beforeDisconnect_.emplace(id, std::move(handler));
  return id;
}

void TADOConnection::RemoveBeforeDisconnect(int id) noexcept { beforeDisconnect_.erase(id); }

int TADOConnection::AddFreeNotification(std::function<void()> handler) {
  int id = nextHandlerId_++;
  freeNotify_.emplace(id, std::move(handler));
  return id;
}

void TADOConnection::RemoveFreeNotification(int id) noexcept { freeNotify_.erase(id); }

}  // namespace zam
