#pragma once
// The five contribution bracket tables, in the order every step of the
// update visits them, with their data files and the names of the hidden
// read and save buttons that serve them.

#include <array>
#include <string_view>

#include "platform/ansi.h"

namespace zam {

struct TBracketTable {
  std::string_view table;       // database table, e.g. "PER_LABORAMT"
  std::string_view dataFile;    // "mt" + table, no extension, current directory
  std::string_view readButton;  // sender name of its read tool
  std::string_view saveButton;  // sender name of its save tool
};

inline constexpr std::array<TBracketTable, 5> kBracketTables = {{
    {"PER_LABORAMT", "mtPER_LABORAMT", "btnREAD1", "btnSAVE1"},
    {"PER_LABORAMT2", "mtPER_LABORAMT2", "btnREAD2", "btnSAVE2"},
    {"PER_HEALTHAMT", "mtPER_HEALTHAMT", "btnREAD3", "btnSAVE3"},
    {"PER_HEALTHAMT2", "mtPER_HEALTHAMT2", "btnREAD4", "btnSAVE4"},
    {"PER_PENSION", "mtPER_PENSION", "btnREAD5", "btnSAVE5"},
}};

// The column every bracket table has, stamped on every inserted row.
inline constexpr char kBuildTimeField[] = "BUILD_TIME";

// Messages (UTF-8).
inline constexpr char kUpdatingMessage[] = "勞保/健保 級距表 更新中請稍後....";
inline constexpr char kLoadFailedSuffix[] = "載入失敗，請檢查檔案是否存在或確認執行步驟後再試一次....";
inline constexpr char kUpdateDoneMessage[] = "資料更新完成！！";
inline constexpr char kUpdateCancelledMessage[] = "交易取消，請稍後重試...";
inline constexpr char kReadDoneMessage[] = "已經讀取";
inline constexpr char kSavedMessage[] = "已經存入";
inline constexpr char kCloseWaitWindow[] = "CLOSE";
inline constexpr char kBackupFailedMessage[] = "資料庫備份失敗，未更新任何資料。";

// "DELETE FROM <table>" and "SELECT * FROM <table>".
AnsiString DeleteStatement(const TBracketTable& table);
AnsiString SelectStatement(const TBracketTable& table);

// The table whose read (save) button has exactly this object name, letter
// case included; null for any other name.
const TBracketTable* TableOfReadButton(std::string_view senderName);
const TBracketTable* TableOfSaveButton(std::string_view senderName);

// "<data file>載入失敗，..." (UTF-8).
std::string LoadFailedMessage(const TBracketTable& table);

}  // namespace zam
