#pragma once
// Helpers for the bracket tool tests: a scratch payroll directory that is
// the current directory, real SQLite databases read back as text, data
// files written through the in-memory table, and the main window driven
// offscreen with its message boxes answered and recorded.

#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/tests/qt_environment.h"
#include "dataset/field_types.h"
#include "dataset/variant.h"

namespace zam::test {

// A fresh directory, made the current directory for the object's life.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Rows as text: every value as "<type>:<text>" with the SQLite storage
// class ("null", "integer", "real", "text", "blob") so that 5 and 5.0 differ.
using Rows = std::vector<std::vector<std::string>>;
Rows QueryRows(const std::filesystem::path& db, const std::string& sql);
// Every row of `table` in row id order.
Rows TableRows(const std::filesystem::path& db, const std::string& table);
// The columns of `table`, in order.
std::vector<std::string> TableColumns(const std::filesystem::path& db, const std::string& table);
// Every row of `table` in row id order, every column but BUILD_TIME.
Rows RowsWithoutBuildTime(const std::filesystem::path& db, const std::string& table);
// Every table of the database with its rows.
std::map<std::string, Rows> Snapshot(const std::filesystem::path& db);
// Runs statements on the database (fails the test on an error).
void Exec(const std::filesystem::path& db, const std::string& sql);

// A data file's content: field definitions and rows of variants.
struct FileField {
  std::string name;
  TFieldType type;
  int size = 0;
};
struct DataFileContent {
  std::vector<FileField> fields;
  std::vector<std::vector<TVariant>> rows;
};
// Writes `content` into `path` through an in-memory table and a default
// binary table file format.
void WriteDataFile(const std::filesystem::path& path, const DataFileContent& content);
// The rows of a data file, each value as its text form ("<null>" for null),
// with the field names first.
Rows ReadDataFile(const std::filesystem::path& path);

// A message box that came up while the window ran.
struct BoxSeen {
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::string title;
  bool waitWindowUp = false;  // a wait window was on screen
  bool hourglass = false;     // the application cursor was the hourglass
};

struct WindowRun {
  std::vector<BoxSeen> boxes;
  bool mainWindowClosed = false;
  bool waitWindowUp = false;  // after the clicks, once pending events ran
  bool hourglass = false;
};

// Creates the main window in the current directory with its components,
// shows it, and clicks the buttons named in `clicks` one after the other
// inside the message loop, answering every message box with OK. Stops
// after a click that closed the main window. `beforeClick`, when given,
// runs before each click with the click's position.
WindowRun RunMainWindow(const std::vector<std::string>& clicks,
                        const std::function<void(std::size_t)>& beforeClick = {});

// Removes wait windows left on screen and lifts the hourglass.
void CleanUpWindows();

// Local time now as the database keeps it: "YYYY-MM-DD HH:MM:SS.SSS".
std::string LocalTimeText();

}  // namespace zam::test
