/*
 * Reads the sqlite3 handle out of Qt's driver. The handle serves an autocommit check and a busy
 * handler whose waiting budget is shared across one transaction. BeginTransaction and
 * EndTransaction must bracket each transaction so the budget lasts for the transaction rather than
 * for each statement.
 */
#include "db/sqlite_session.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace zam {

sqlite3* SqliteHandle(const QSqlDatabase& db) {
  if (!db.isOpen() || db.driver() == nullptr) return nullptr;
  const QVariant handle = db.driver()->handle();
  // The type-name check keeps a handle from another driver from being read as a sqlite3 pointer.
  if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(handle.constData());
}

bool SqliteTransactionEnded(const QSqlDatabase& db) {
  sqlite3* handle = SqliteHandle(db);
  return handle != nullptr && sqlite3_get_autocommit(handle) != 0;
}

void TSqliteLockWait::Install(const QSqlDatabase& db) {
  waitedMs_ = 0;
  inTransaction_ = false;
  if (sqlite3* handle = SqliteHandle(db)) sqlite3_busy_handler(handle, &TSqliteLockWait::OnBusy, this);
}

int TSqliteLockWait::OnBusy(void* self, int count) {
  // Short sleeps first, as SQLite's own busy timeout does.
  static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  auto* wait = static_cast<TSqliteLockWait*>(self);
  // A new busy episode (count 0) restarts the budget only outside a transaction; inside one, the
  // waits keep adding up.
  if (count == 0 && !wait->inTransaction_) wait->waitedMs_ = 0;
  const int left = kBudgetMs - wait->waitedMs_;
  // Returning 0 makes SQLite give up and report SQLITE_BUSY.
  if (left <= 0) return 0;
  constexpr int kSteps = static_cast<int>(std::size(kDelaysMs));
  // Delays follow the table and then stay at 100 ms. For example, count 3 sleeps 10 ms, count 20
  // sleeps 100 ms, and with only 40 ms of budget left the sleep is 40 ms.
  const int delay = std::min(left, kDelaysMs[std::min(count, kSteps - 1)]);
  // The time actually slept counts: a sleep may overrun on a busy machine.
  const auto start = std::chrono::steady_clock::now();
  sqlite3_sleep(delay);
  const auto slept = std::chrono::steady_clock::now() - start;
  wait->waitedMs_ += std::max(delay, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slept).count()));
  return 1;
}

}  // namespace zam
