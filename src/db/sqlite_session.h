#pragma once
// SQLite specifics of a connection's session, on the handle behind Qt's
// SQLite driver; for other drivers every call does nothing.

#include <QSqlDatabase>

struct sqlite3;

namespace zam {

// The SQLite handle of an open QSQLITE connection, or null.
sqlite3* SqliteHandle(const QSqlDatabase& db);

// True when `db` is an SQLite connection whose transaction the database has
// already ended itself (after a full disk or an I/O error SQLite rolls the
// transaction back and returns to autocommit).
bool SqliteTransactionEnded(const QSqlDatabase& db);

// One bounded wait for the locks of a whole transaction: each time another
// connection holds a lock this one needs, the handler waits and retries
// while the transaction's total waiting stays within kBudgetMs; then the
// statement fails with SQLITE_BUSY and the caller cancels. A large
// transaction meets a reader's lock at every page cache spill, so a wait
// per lock request would add up without bound. Outside a transaction each
// statement has the budget to itself.
class TSqliteLockWait {
 public:
  static constexpr int kBudgetMs = 5000;

  // Installs the handler on the connection's handle (replacing the driver's
  // busy timeout). The object must outlive the connection's open state.
  void Install(const QSqlDatabase& db);
  // A transaction begins with the whole budget, which lasts until it ends
  // (SQLite's own autocommit flag cannot tell: a COMMIT waiting for its
  // lock has already set it).
  void BeginTransaction() noexcept {
    waitedMs_ = 0;
    inTransaction_ = true;
  }
  void EndTransaction() noexcept { inTransaction_ = false; }

 private:
  static int OnBusy(void* self, int count);

  int waitedMs_ = 0;
  bool inTransaction_ = false;
};

}  // namespace zam
