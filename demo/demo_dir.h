#pragma once
// A demo payroll working directory:
//
//   orvex.ini        [File] Root=QUILLBANK.mdb, Root1=<the directory>/
//   QUILLBANK.mdb    the payroll database (SQLite), bracket tables of year 110
//   brackets-111.db  the same tables with the year 111 rows: the source the
//                    export tools write the data files mtPER_* from
//   mtPER_*          the five data files (see WriteDataFiles)

#include <filesystem>
#include <string>

#include "platform/ansi.h"

namespace zam::demo {

inline constexpr char kOrvexIniName[] = "orvex.ini";
inline constexpr char kPayrollDatabaseName[] = "QUILLBANK.mdb";
inline constexpr char kNewBracketsDatabaseName[] = "brackets-111.db";
inline constexpr int kCurrentYear = 110;  // the year the payroll database holds
inline constexpr int kNewYear = 111;      // the year the update installs

// The bytes of orvex.ini for the payroll directory `dir` (absolute, in the
// file system's UTF-8): CR LF line ends, values in code page 950, Root1 the
// directory with one trailing '/'.
AnsiString OrvexIniText(const std::filesystem::path& dir);

// Creates `dir` when needed and writes the files listed above into it,
// replacing files of the same names. Raises EDemoError.
void MakeDemoDirectory(const std::filesystem::path& dir);

// Writes the five data files mtPER_LABORAMT ... mtPER_PENSION into `dir`
// from the tables of `dir`/brackets-111.db.
void WriteDataFiles(const std::filesystem::path& dir);

}  // namespace zam::demo
