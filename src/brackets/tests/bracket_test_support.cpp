/*
 * Gives the bracket tests a scratch working directory, raw SQLite reads and writes that bypass the
 * application's connection, data files written and read through the in-memory table and format the
 * tools use, and a driver that clicks main-window buttons inside a Qt event loop while answering
 * message boxes as they appear. QueryRows renders each cell as storage class, colon and text, so a
 * test checks both how SQLite stored a value and what it reads as; the other table readers build
 * on it. RunMainWindow installs a Qt message service for its run and restores the previous one
 * afterwards.
 */
#include "bracket_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>

#include "app/app_cursor.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_message_service.h"
#include "app/tests/qt_environment.h"
#include "app/wait_window.h"
#include "app/window_components.h"
#include "dataset/field.h"
#include "memtable/mem_table.h"
#include "platform/ansi.h"
#include "platform/message_service.h"
#include "tablefile/binary_stream_format.h"

namespace zam::test {
namespace {

// Maps SQLite's column type code to the word that prefixes each cell; any other code, SQLITE_NULL
// included, reads as null.
std::string StorageClass(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "integer";
    case SQLITE_FLOAT:
      return "real";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "blob";
    default:
      return "null";
  }
}

}  // namespace

// mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created directory's path;
// the test then runs inside it, where the tools read and write their data files.
WorkDir::WorkDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zam-brackets-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

WorkDir::~WorkDir() {
  std::error_code ec;
  // Every step takes an error_code, so failures are ignored instead of thrown from a destructor;
  // the previous directory is restored before anything is removed.
  std::filesystem::current_path(previous_, ec);
  // Read-only modes set by a test must not keep the directory alive.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

Rows QueryRows(const std::filesystem::path& db, const std::string& sql) {
  Rows rows;
  sqlite3* handle = nullptr;
  // Read-write, so that a journal left by a killed writer is rolled back.
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << db;
    sqlite3_close(handle);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(handle);
  } else {
    int rc;
    // Each cell becomes class:text, e.g. an integer 5 gives "integer:5" and a NULL gives "null:"
    // because sqlite3_column_text returns null for it.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        row.push_back(StorageClass(sqlite3_column_type(stmt, i)) + ":" +
                      (text ? reinterpret_cast<const char*>(text) : ""));
      }
      rows.push_back(std::move(row));
    }
    // Any end other than SQLITE_DONE is an error during the scan; the rows read before it are
    // still returned.
    if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(handle);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return rows;
}

Rows TableRows(const std::filesystem::path& db, const std::string& table) {
  return QueryRows(db, "SELECT * FROM " + table + " ORDER BY rowid");
}

std::vector<std::string> TableColumns(const std::filesystem::path& db, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : QueryRows(db, "SELECT name FROM pragma_table_info('" + table + "')"))
    names.push_back(row[0].substr(row[0].find(':') + 1));
  return names;
}

Rows RowsWithoutBuildTime(const std::filesystem::path& db, const std::string& table) {
  std::string list;
  for (const std::string& c : TableColumns(db, table))
    if (c != "BUILD_TIME") list += (list.empty() ? "" : ", ") + c;
  return QueryRows(db, "SELECT " + list + " FROM " + table + " ORDER BY rowid");
}

std::map<std::string, Rows> Snapshot(const std::filesystem::path& db) {
  std::map<std::string, Rows> tables;
  // Every table in sqlite_master, including any the tools did not create, keyed by name and read
  // in rowid order.
  for (const auto& row : QueryRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
    const std::string name = row[0].substr(row[0].find(':') + 1);
    tables[name] = TableRows(db, name);
  }
  return tables;
}

void Exec(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  // ASSERT_EQ returns from this void function on failure, so no statement runs on an unopened
  // handle.
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << db;
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(handle);
}

void WriteDataFile(const std::filesystem::path& path, const DataFileContent& content) {
  TzamBinaryStreamFormat format;
  TzamMemTable table;
  table.SetDefaultFormat(&format);
  // Field definitions go in before Open; each row's values are then matched to fields by position,
  // in content.fields order.
  for (const FileField& f : content.fields) table.FieldDefs().Add(f.name, f.type, f.size);
  table.Open();
  for (const auto& row : content.rows) {
    table.Append();
    for (std::size_t i = 0; i < row.size(); ++i) table.Fields(static_cast<int>(i)).SetAsVariant(row[i]);
    table.Post();
  }
  table.SaveTableFile(Utf8ToAnsi(path.string()));
}

Rows ReadDataFile(const std::filesystem::path& path) {
  TzamBinaryStreamFormat format;
  TzamMemTable table;
  table.SetDefaultFormat(&format);
  table.LoadTableFile(Utf8ToAnsi(path.string()));
  table.Open();
  // The first row holds the field names; data rows follow, with <null> for null fields and the
  // ANSI text converted to UTF-8 otherwise.
  Rows rows(1);
  for (int i = 0; i < table.FieldCount(); ++i) rows[0].push_back(table.Fields(i).FieldName());
  for (table.First(); !table.Eof(); table.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < table.FieldCount(); ++i) {
      TField& f = table.Fields(i);
      row.push_back(f.IsNull() ? "<null>" : AnsiToUtf8(f.AsString()));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

WindowRun RunMainWindow(const std::vector<std::string>& clicks, const std::function<void(std::size_t)>& beforeClick) {
  App();
  WindowRun run;
  QtMessageService messages;
  MessageService* previous = SetMessageService(&messages);
  {
    TfrmMain window;
    InstallWindowComponents(window);
    window.show();

    QTimer answer;
    // Polls every 2 ms for an active modal message box, because the box's own event loop holds the
    // click loop until it is answered.
    answer.setInterval(2);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Boxes live on the stack, so a later one may take an earlier one's
      // address: the answered mark goes on the box itself.
      if (box == nullptr || box->property("zamAnswered").toBool()) return;
      box->setProperty("zamAnswered", true);
      BoxSeen seen;
      seen.text = box->text().toStdString();
      seen.icon = box->icon();
      seen.title = box->windowTitle().toStdString();
      // Records what the screen showed when the box came up: text, icon, title, whether a wait
      // window was visible and whether the hourglass was on.
      seen.waitWindowUp = CurrentWaitWindow() != nullptr && CurrentWaitWindow()->isVisible();
      seen.hourglass = ScreenCursor() == crHourGlass;
      run.boxes.push_back(seen);
      // OK where the box has one, otherwise reject, so that every box ends.
      if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
      else
        box->reject();
    });
    answer.start();

    QTimer watchdog;
    watchdog.setSingleShot(true);
    // After two minutes the loop ends with code 99, which the check below reports as a handler
    // that never returned.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(120000);

    // Runs once the event loop has started, so the clicks happen inside it and message boxes can
    // be answered.
    QTimer::singleShot(0, &window, [&] {
      for (std::size_t n = 0; n < clicks.size(); ++n) {
        const std::string& name = clicks[n];
        // beforeClick gets the click's index, so a test can change files or the database between
        // clicks.
        if (beforeClick) beforeClick(n);
        auto* button = window.findChild<QPushButton*>(QString::fromStdString(name));
        if (button == nullptr) {
          ADD_FAILURE() << "no button " << name;
          break;
        }
        button->click();
        if (!window.isVisible()) return;  // the close ends the loop
      }
      // The window stays: look at the screen as the next events leave it
      // (the end of the loop removes every wait window).
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      run.waitWindowUp = CurrentWaitWindow() != nullptr && CurrentWaitWindow()->isVisible();
      run.hourglass = ScreenCursor() == crHourGlass;
      QCoreApplication::exit(55);
    });
    const int rc = QApplication::exec();
    EXPECT_NE(rc, 99) << "the handler did not end";
    // A hidden main window means a handler closed it; the screen state is then read after the loop
    // has ended.
    run.mainWindowClosed = !window.isVisible();
    if (run.mainWindowClosed) {
      run.waitWindowUp = CurrentWaitWindow() != nullptr && CurrentWaitWindow()->isVisible();
      run.hourglass = ScreenCursor() == crHourGlass;
    }
  }
  SetMessageService(previous);
  return run;
}

// Deletes wait windows left as top-level widgets, found by object name, and resets the cursor, so
// one test's screen state does not carry into the next.
void CleanUpWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmWait") delete w;
  SetScreenCursor(crDefault);
}

std::string LocalTimeText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The millisecond part is the epoch count modulo 1000, e.g. a count ending in 123 gives 123.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  // Local time as YYYY-MM-DD HH:MM:SS.mmm; tm_year counts from 1900 and tm_mon from 0, hence the
  // additions.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
  return text;
}

}  // namespace zam::test
