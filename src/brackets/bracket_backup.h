#pragma once
// The copy of the five bracket tables that the update saves before it
// empties them: each table as it stands, structure and rows, written as a
// data file into DIR/backup/YYYYMMDD-HHMMSS/ (DIR the payroll directory),
// read on the update's own connection so that it sees, and stays inside,
// the update's transaction. The folder is a set of data files the update
// reads like any other: restoring is an update from that folder.

#include "platform/ansi.h"

namespace zam {

class TADOConnection;
class TzamMemTable;

inline constexpr char kBackupFolderName[] = "backup";

// The [Update] Backup setting of bracket-update.ini in `homeDir`: on unless
// it reads 0, false, no or off (any letter case).
bool BackupSetting(const AnsiString& homeDir);

// Creates homeDir/backup/<stamp of `now`> (with "-2", "-3", ... added when
// that folder exists already) and saves every bracket table into it through
// `table` with the read tool's steps: a query on the table, a copy with its
// structure, a save. Returns the folder (ANSI). Raises on any failure; what
// was written so far stays.
AnsiString BackupBracketTables(TADOConnection& connection, TzamMemTable& table, const AnsiString& homeDir,
                               double now);

}  // namespace zam
