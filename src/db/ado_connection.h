#pragma once
// The connection to the payroll database, with the ADO connection's
// operations over Qt SQL.
//
// The connection string names the Microsoft Jet OLE DB 4.0 provider and a
// "Data Source". The database settings (db/database_settings.h) choose the
// driver: with the SQLite driver (the default on this platform) the data
// source is an SQLite database file, opened through QSQLITE; the other
// drivers are opened as db/server_connection.h says, with the connection
// string's "Jet OLEDB:Database Password" as their password. A relative file name is resolved against
// the process's current directory. The file is opened read-write and never
// created: a missing file, or one that is not an SQLite database, fails the
// connect. "Jet OLEDB:Database Password" is accepted and not used, since
// SQLite files have no password; it never appears in an error message.
// Other keywords ("Persist Security Info", "User ID", ...) are accepted and
// ignored. No login prompt is ever shown.
//
// Each object has its own Qt connection name; use it from the thread that
// created it.

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <map>

#include "db/database_settings.h"
#include "db/sqlite_session.h"
#include "platform/ansi.h"

namespace zam {

class TADOConnection {
 public:
  TADOConnection();
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  // Changing the string of an open connection raises EDatabaseError.
  const WideString& ConnectionString() const noexcept { return connectionString_; }
  void SetConnectionString(const WideString& connectionString);

  // Which driver the connection string is opened with; changing them takes
  // effect at the next connect.
  const TDatabaseSettings& DatabaseSettings() const noexcept { return settings_; }
  void SetDatabaseSettings(const TDatabaseSettings& settings) { settings_ = settings; }

  bool LoginPrompt() const noexcept { return loginPrompt_; }
  void SetLoginPrompt(bool value) noexcept { loginPrompt_ = value; }

  bool Connected() const;
  // Open does nothing on an open connection; otherwise the database is open
  // afterwards or EDatabaseError is raised and the connection stays closed.
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  // Closes the database; a pending transaction is rolled back. Nothing
  // happens when already closed. Never raises.
  void Close() noexcept;

  // Transactions, one level deep. All raise EDatabaseError on a closed
  // connection; BeginTrans also when one is already pending, CommitTrans and
  // RollbackTrans when none is, or when the database refuses. A failed
  // commit leaves the transaction pending. BeginTrans returns the level (1).
  // Waits for other connections' locks are bounded per transaction
  // (TSqliteLockWait). A roll back of a transaction the database has ended
  // itself succeeds.
  int BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const noexcept { return inTransaction_; }

  // Runs a statement that returns no rows (connecting first when closed) and
  // returns the number of rows it affected. Raises EDatabaseError.
  int ExecSQL(const WideString& statement);

  // For the query layer: the Qt database behind this connection (valid while
  // Connected), its connection name, and handlers called just before the
  // connection closes, so that queries on it can close first.
  QSqlDatabase Database() const;
  const QString& ConnectionName() const noexcept { return connectionName_; }
  int AddBeforeDisconnect(std::function<void()> handler);
  void RemoveBeforeDisconnect(int id) noexcept;
  // Handlers called when the connection object is destroyed (after it has
  // closed), so that queries attached to it can let go of it.
  int AddFreeNotification(std::function<void()> handler);
  void RemoveFreeNotification(int id) noexcept;

  // Raises EDatabaseError "Operation is not allowed when the object is
  // closed." unless the connection is open.
  void CheckActive() const;

 private:
  void DoConnect();

  WideString connectionString_;
  TDatabaseSettings settings_;
  bool loginPrompt_ = false;
  bool inTransaction_ = false;
  QString connectionName_;
  std::map<int, std::function<void()>> beforeDisconnect_;
  std::map<int, std::function<void()>> freeNotify_;
  int nextHandlerId_ = 1;
  TSqliteLockWait lockWait_;
};

}  // namespace zam
