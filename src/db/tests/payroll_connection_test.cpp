/*
 * Tests ConnectPayrollDatabase, which reads the [File] section of orvex.ini in a home directory
 * and fills in a default Root and a Root1 directory. It writes the file back only when these
 * values change, then builds the connection string with PayrollConnectionString and opens the
 * TADOConnection. Each test runs in a fresh scratch directory that is also the current directory,
 * with a recorder standing in for the message service. A failed connect therefore appears as
 * exactly one recorded message, while the call itself returns normally. A failure to write the ini
 * instead raises EIniFileException before any connect is tried. The password comes from
 * bracket-update.ini when that file sets one, else from a built-in default.
 */
#include "db/payroll_connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "db/ado_connection.h"
#include "db/connection_string.h"
#include "db/tests/db_test_support.h"
#include "platform/exceptions.h"

namespace zam {
namespace {

using test::CountRows;
using test::CreateDatabase;
using test::FileExists;
using test::GetFile;
using test::PutFile;

// The fixed parts of the expected connection string on either side of the Data Source value. The
// suffix carries the built-in default password, because these tests write no settings file.
const std::string kPrefix = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
const std::string kSuffix = ";Persist Security Info=False;Jet OLEDB:Database Password=QT27419306";

class PayrollConnectionTest : public test::ScratchDirTest {
 protected:
  std::string Ini() const { return GetFile(Path("orvex.ini")); }
  // The stored string is wide. Converting it with WideToAnsi lets it be compared with the byte
  // strings written to the ini, including the code page 950 path in RootCases.
  std::string Conn() const { return WideToAnsi(ado_.ConnectionString()); }
  // Reads Data Source back through the parser, so a quoted value is compared without its quotes.
  std::string DataSource() const {
    return TConnectionString::Parse(WideToUtf8(ado_.ConnectionString())).Value("Data Source").value_or("?");
  }
  // The single message a failed connect shows. Tests compare the whole recorded list with it.
  std::vector<std::string> FailureShown() const { return {kConnectFailedMessage}; }

  TADOConnection ado_;
};

TEST_F(PayrollConnectionTest, MissingIniIsCreatedWithTheDefaults) {
  CreateDatabase(Path("QUILLBANK.mdb"));
  ConnectPayrollDatabase(ado_, dir_);
  // The new file uses CRLF line ends. Root1 is set to the home directory because the default Root
  // has no directory part.
  EXPECT_EQ(Ini(), "[File]\r\nRoot=QUILLBANK.mdb\r\nRoot1=" + dir_ + "\r\n");
  EXPECT_EQ(Conn(), kPrefix + "QUILLBANK.mdb" + kSuffix);
  EXPECT_TRUE(ado_.Connected());
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(PayrollConnectionTest, MissingDatabaseIsReportedAndNothingIsCreated) {
  ConnectPayrollDatabase(ado_, dir_);  // returns normally
  EXPECT_EQ(messages_.shown, FailureShown());
  EXPECT_EQ(messages_.shown[0], "資料庫連線錯誤，請重新設定資料庫連線...");
  EXPECT_FALSE(ado_.Connected());
  // Opening must not create a missing database. The ini is still written with the defaults, since
  // that write comes before the connect step.
  EXPECT_FALSE(FileExists(Path("QUILLBANK.mdb")));
  EXPECT_EQ(Ini(), "[File]\r\nRoot=QUILLBANK.mdb\r\nRoot1=" + dir_ + "\r\n");
}

TEST_F(PayrollConnectionTest, NonDatabaseFileIsReportedAndKept) {
  // A file that is not a database fails to open and is left exactly as it was.
  PutFile(Path("QUILLBANK.mdb"), "not a database at all, just some text\r\n");
  ConnectPayrollDatabase(ado_, dir_);
  EXPECT_EQ(messages_.shown, FailureShown());
  EXPECT_FALSE(ado_.Connected());
  EXPECT_EQ(GetFile(Path("QUILLBANK.mdb")), "not a database at all, just some text\r\n");
}

// One configuration: the ini text before and after the call, the Data Source expected in the
// connection string, and the database file to create so the connect succeeds.
struct RootCase {
  const char* name;
  std::string iniBefore;
  std::string iniAfter;
  std::string dataSource;
  std::string database;  // file to create (UTF-8), empty: none
};

TEST_F(PayrollConnectionTest, RootCases) {
  ASSERT_EQ(::mkdir(Path("data").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("資料").c_str(), 0755), 0);
  const std::string abs = dir_ + "/data/pay.db";
  const std::string big5Dir = dir_ + "/\xB8\xEA\xAE\xC6/";  // "資料" in code page 950
  // Root1 becomes the directory part of Root up to and including its last '/', or the home
  // directory when Root has none. A differing Root1 is replaced, and that comparison is case
  // sensitive. Comment lines, the line-end style and other sections are kept. An empty Root
  // becomes the default name.
  const RootCase cases[] = {
      {"absolute path", "; HR\r\n[File]\r\nRoot=" + abs + "\r\n",
       "; HR\r\n[File]\r\nRoot=" + abs + "\r\nRoot1=" + dir_ + "/data/\r\n", abs, abs},
      {"bare name", "[File]\r\nRoot=pay.db\r\nRoot1=old\r\n", "[File]\r\nRoot=pay.db\r\nRoot1=" + dir_ + "\r\n",
       "pay.db", dir_ + "/pay.db"},
      {"relative with directory", "[File]\nRoot=data/pay.db\n", "[File]\nRoot=data/pay.db\nRoot1=data/\n",
       "data/pay.db", abs},
      {"empty Root", "[File]\r\nRoot=\r\n[Other]\r\nX=1\r\n",
       "[File]\r\nRoot=QUILLBANK.mdb\r\nRoot1=" + dir_ + "\r\n[Other]\r\nX=1\r\n", "QUILLBANK.mdb",
       dir_ + "/QUILLBANK.mdb"},
      {"Root1 compared with case", "[File]\nRoot=data/pay.db\nRoot1=DATA/\n", "[File]\nRoot=data/pay.db\nRoot1=data/\n",
       "data/pay.db", abs},
      {"cp950 directory", "[File]\r\nRoot=" + big5Dir + "p.db\r\n",
       "[File]\r\nRoot=" + big5Dir + "p.db\r\nRoot1=" + big5Dir + "\r\n", big5Dir + "p.db", dir_ + "/資料/p.db"},
  };
  // Data Source keeps Root as written. A relative Root resolves against the current directory,
  // which the fixture has set to the home directory.
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.shown.clear();
    PutFile(Path("orvex.ini"), c.iniBefore);
    // Several rows share the same database file, so it is created only once.
    if (!c.database.empty() && !FileExists(c.database)) CreateDatabase(c.database);
    ConnectPayrollDatabase(ado_, dir_);
    EXPECT_EQ(Ini(), c.iniAfter);
    EXPECT_EQ(Conn(), kPrefix + c.dataSource + kSuffix);
    EXPECT_TRUE(ado_.Connected());
    EXPECT_TRUE(messages_.shown.empty());
  }
}

// Files written by other programs: the configured database is the one
// connected, never the default beside it.
TEST_F(PayrollConnectionTest, ByteOrderMarksAndCrLineEndsFindTheConfiguredDatabase) {
  // Different row counts tell the two files apart: the UPDATE touches every row, so it returns 3
  // only on the configured database.
  CreateDatabase(Path("QUILLBANK.mdb"), 1);
  CreateDatabase(Path("PAYROLL.mdb"), 3);
  // The rows are a UTF-8 byte order mark with and without Root1, and a file with bare CR line
  // ends. Had Root been missed, the default name would have been connected and written into the
  // ini, which the last check rules out.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string cases[] = {
      bom + "[File]\r\nRoot=PAYROLL.mdb\r\nRoot1=" + dir_ + "\r\n",
      bom + "[File]\r\nRoot=PAYROLL.mdb\r\n",
      "[File]\rRoot=PAYROLL.mdb\rRoot1=" + dir_ + "\r",
  };
  for (const std::string& before : cases) {
    SCOPED_TRACE(before);
    PutFile(Path("orvex.ini"), before);
    ConnectPayrollDatabase(ado_, dir_);
    EXPECT_EQ(Conn(), kPrefix + "PAYROLL.mdb" + kSuffix);
    ASSERT_TRUE(ado_.Connected());
    EXPECT_EQ(ado_.ExecSQL(u"UPDATE T SET ID = ID"), 3);
    EXPECT_EQ(Ini().find("QUILLBANK"), std::string::npos) << Ini();
  }
}

TEST_F(PayrollConnectionTest, UndecodableIniRaisesTheWriteError) {
  CreateDatabase(Path("QUILLBANK.mdb"), 1);
  const std::string before = "\xEF\xBB\xBF[File]\r\nRoot=\xB8\xEA.mdb\r\n";  // not UTF-8
  PutFile(Path("orvex.ini"), before);
  // A byte order mark declares UTF-8, but the Root bytes are not valid UTF-8. The call raises the
  // same message as an unwritable file, connects nothing, and leaves the file byte for byte as
  // before.
  try {
    ConnectPayrollDatabase(ado_, dir_);
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + dir_ + "/orvex.ini");
  }
  EXPECT_FALSE(ado_.Connected());
  EXPECT_EQ(Ini(), before);
}

TEST_F(PayrollConnectionTest, SemicolonInRootIsQuotedAndCannotAddKeys) {
  // A real file whose name contains ';' shows that Root is quoted in the connection string rather
  // than split. The connect reaches that file and deletes its two rows.
  CreateDatabase(Path("a;b.db"), 2);
  PutFile(Path("orvex.ini"), "[File]\r\nRoot=" + dir_ + "/a;b.db\r\n");
  ConnectPayrollDatabase(ado_, dir_);
  EXPECT_EQ(Conn(), kPrefix + "\"" + dir_ + "/a;b.db\"" + kSuffix);
  EXPECT_EQ(DataSource(), dir_ + "/a;b.db");
  ASSERT_TRUE(ado_.Connected());
  EXPECT_EQ(ado_.ExecSQL(u"DELETE FROM T"), 2);

  // A Root that tries to name another database stays one file name.
  CreateDatabase(Path("other.db"));
  const std::string sly = "x.db;Data Source=" + dir_ + "/other.db";
  PutFile(Path("orvex.ini"), "[File]\r\nRoot=" + sly + "\r\n");
  ConnectPayrollDatabase(ado_, dir_);
  // The whole text, embedded Data Source included, comes back as one value. No file has that name,
  // so the connect fails instead of opening other.db.
  EXPECT_EQ(DataSource(), sly);
  EXPECT_FALSE(ado_.Connected());
  EXPECT_EQ(messages_.shown, FailureShown());
}

TEST_F(PayrollConnectionTest, EqualRoot1LeavesTheFileUntouched) {
  CreateDatabase(Path("pay.db"));
  // Keys and values have blanks around them, and a comment follows. Root and Root1 are read
  // trimmed, and Root1 already matches, so nothing needs writing.
  const std::string before = "[File]\r\n Root = pay.db \r\n Root1 = " + dir_ + "\r\n; end";
  PutFile(Path("orvex.ini"), before);
  struct stat st1 {
  }, st2{};
  ASSERT_EQ(::stat(Path("orvex.ini").c_str(), &st1), 0);
  ASSERT_EQ(::chmod(Path("orvex.ini").c_str(), 0444), 0);  // a write would fail for ordinary users
  ConnectPayrollDatabase(ado_, dir_);
  ASSERT_EQ(::stat(Path("orvex.ini").c_str(), &st2), 0);
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(st1.st_ino, st2.st_ino);  // not replaced
  EXPECT_TRUE(ado_.Connected());
}

TEST_F(PayrollConnectionTest, TwoCallsGiveTheSameFileAndString) {
  CreateDatabase(Path("QUILLBANK.mdb"), 1);
  PutFile(Path("orvex.ini"), "[Other]\nA=1\n");
  ConnectPayrollDatabase(ado_, dir_);
  const std::string ini1 = Ini(), conn1 = Conn();
  // An open transaction with a pending delete. Reconnecting must end it without committing.
  ado_.BeginTrans();
  ado_.ExecSQL(u"DELETE FROM T");
  ConnectPayrollDatabase(ado_, dir_);  // reconnects; the pending work is dropped
  EXPECT_EQ(Ini(), ini1);
  EXPECT_EQ(Conn(), conn1);
  // The [File] section is appended after the existing section and follows its LF line ends.
  EXPECT_EQ(ini1, "[Other]\nA=1\n[File]\nRoot=QUILLBANK.mdb\nRoot1=" + dir_ + "\n");
  EXPECT_TRUE(ado_.Connected());
  EXPECT_FALSE(ado_.InTransaction());
  // A separate read-only connection still counts one row, so the delete was not committed.
  EXPECT_EQ(CountRows(Path("QUILLBANK.mdb")), 1);
}

TEST_F(PayrollConnectionTest, ReconnectsToTheNewDatabaseOrEndsClosed) {
  CreateDatabase(Path("one.db"), 1);
  CreateDatabase(Path("two.db"), 2);
  PutFile(Path("orvex.ini"), "[File]\nRoot=one.db\n");
  ConnectPayrollDatabase(ado_, dir_);
  ASSERT_TRUE(ado_.Connected());
  PutFile(Path("orvex.ini"), "[File]\nRoot=two.db\n");
  ConnectPayrollDatabase(ado_, dir_);
  EXPECT_EQ(ado_.ExecSQL(u"DELETE FROM T"), 2);
  PutFile(Path("orvex.ini"), "[File]\nRoot=gone.db\n");
  // A configured database that no longer exists leaves the connection closed rather than still on
  // two.db, and shows the failure message.
  ConnectPayrollDatabase(ado_, dir_);
  EXPECT_FALSE(ado_.Connected());
  EXPECT_EQ(messages_.shown, FailureShown());
}

// Root is empty, so the first write is needed; no permission bit is involved,
// so this holds for root too.
TEST_F(PayrollConnectionTest, UnwritableIniRaisesBeforeConnecting) {
  CreateDatabase(Path("pay.db"));
  PutFile(Path("orvex.ini"), "[File]\nRoot=pay.db\n");
  ConnectPayrollDatabase(ado_, dir_);
  ASSERT_TRUE(ado_.Connected());

  // A plain file used as the home directory, and /proc, make the write fail for any user, root
  // included.
  PutFile(Path("notadir"), "x");
  const std::string homes[] = {Path("notadir"), "/proc"};
  for (const std::string& home : homes) {
    SCOPED_TRACE(home);
    try {
      // The connection opened by the first call must still be open afterwards, showing that the
      // write fails before any close or reconnect.
      ConnectPayrollDatabase(ado_, home);
      ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + home + "/orvex.ini");
    }
    EXPECT_TRUE(ado_.Connected());  // untouched: the connect step was not reached
    EXPECT_TRUE(messages_.shown.empty());
  }
}

TEST_F(PayrollConnectionTest, ReadOnlyIniRaisesForOrdinaryUsers) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root; see UnwritableIniRaisesBeforeConnecting";
  // Root1 differs from the home directory, so a write is needed, and the read-only mode refuses
  // it.
  const std::string before = "[File]\r\nRoot=pay.db\r\nRoot1=elsewhere\r\n";
  PutFile(Path("orvex.ini"), before);
  ASSERT_EQ(::chmod(Path("orvex.ini").c_str(), 0444), 0);
  try {
    ConnectPayrollDatabase(ado_, dir_);
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + dir_ + "/orvex.ini");
  }
  EXPECT_EQ(Ini(), before);
}

TEST_F(PayrollConnectionTest, PasswordComesFromOurOwnSettingsAndIsNeverShown) {
  CreateDatabase(Path("QUILLBANK.mdb"));
  // The password holds a ';', so it has to be quoted in the connection string just as Data Source
  // is.
  const std::string settings = "[Database]\r\nDbPassword=se;cret\r\n";
  PutFile(Path("bracket-update.ini"), settings);
  ConnectPayrollDatabase(ado_, dir_);
  EXPECT_TRUE(ado_.Connected());
  EXPECT_EQ(Conn(), kPrefix + "QUILLBANK.mdb;Persist Security Info=False;Jet OLEDB:Database Password=\"se;cret\"");
  // The settings file is only read, and the password is never copied into orvex.ini.
  EXPECT_EQ(GetFile(Path("bracket-update.ini")), settings);
  EXPECT_EQ(Ini().find("cret"), std::string::npos);
  EXPECT_EQ(ReadDatabasePassword(dir_), "se;cret");
  // Without a settings file the built-in default is returned.
  EXPECT_EQ(ReadDatabasePassword(Path("nowhere")), "QT27419306");

  // Every failure text of the connect step leaves the password out.
  ado_.Close();
  // Three roots that cannot open: a missing file, a file that is not a database, and a name
  // holding the default password and a ';'. Each failure's text is searched for the password.
  for (const char* root : {"missing.mdb", "bracket-update.ini", "QT27419306.mdb;x"}) {
    SCOPED_TRACE(root);
    PutFile(Path("orvex.ini"), std::string("[File]\nRoot=") + root + "\n");
    // Built directly and opened with Open, which raises EDatabaseError, unlike
    // ConnectPayrollDatabase, which shows a message and returns.
    ado_.SetConnectionString(AnsiToWide(PayrollConnectionString(root, "se;cret")));
    try {
      ado_.Open();
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("se;cret"), std::string::npos) << e.what();
    }
  }
}

TEST(PayrollDirectory, LastSlashOutsideDoubleByteCharacters) {
  // The result keeps everything up to and including the last '/'. A path with no '/', the empty
  // one included, gives the fallback directory.
  EXPECT_EQ(PayrollDirectory("/pay/QB.mdb", "/home"), "/pay/");
  EXPECT_EQ(PayrollDirectory("QB.mdb", "/home"), "/home");
  EXPECT_EQ(PayrollDirectory("", "/home"), "/home");
  EXPECT_EQ(PayrollDirectory("a/b/", "/home"), "a/b/");
  // 0xA4 0x5C is one double-byte character whose trail byte is a backslash.
  EXPECT_EQ(PayrollDirectory("/d/\xA4\x5C.mdb", "/h"), "/d/");
  // There is no '/' in this path, so the fallback comes back even though a plain backslash follows
  // the double-byte character.
  EXPECT_EQ(PayrollDirectory("\xA4\x5C\\x", "/h"), "/h");
}

}  // namespace
}  // namespace zam
