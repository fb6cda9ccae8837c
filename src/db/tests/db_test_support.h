#pragma once
// Helpers for the database tests: a scratch directory that is also the
// current directory, real SQLite files, and a message recorder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/message_service.h"

namespace zam::test {

class RecordingMessages final : public MessageService {
 public:
  void ShowMessage(const std::string& utf8Text) override { shown.push_back(utf8Text); }
  std::vector<std::string> shown;
};

inline void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string GetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates an SQLite database at `utf8Path` holding table T(ID, NAME) with
// `rows` rows, through a connection of its own.
inline void CreateDatabase(const std::string& utf8Path, int rows = 0) {
  const QString name = QStringLiteral("zam.test.create");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(utf8Path));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT)"));
    for (int i = 1; i <= rows; ++i) {
      ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES (%1, 'r%1')").arg(i)));
    }
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

// Rows of table T as seen by a separate connection; -1 on failure.
inline int CountRows(const std::string& utf8Path) {
  const QString name = QStringLiteral("zam.test.count");
  int count = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(utf8Path));
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec("SELECT COUNT(*) FROM T") && q.next()) count = q.value(0).toInt();
      q.finish();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return count;
}

// A fresh directory, made the current directory for the test's length, and
// a recorder installed as the message service.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    std::string pattern = "/tmp/zam-db-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    previous_ = SetMessageService(&messages_);
  }
  void TearDown() override {
    SetMessageService(previous_);
    ASSERT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::string oldCwd_;
  RecordingMessages messages_;
  MessageService* previous_ = nullptr;
};

}  // namespace zam::test
