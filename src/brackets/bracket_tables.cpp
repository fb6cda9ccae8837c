/*
 * Turns a bracket table's entry into its SQL statements and its load-failure message, and maps a
 * button's object name back to its entry by scanning kBracketTables in order.
 */
#include "brackets/bracket_tables.h"

#include <string>

namespace zam {

AnsiString DeleteStatement(const TBracketTable& table) { return "DELETE FROM " + AnsiString(table.table); }

AnsiString SelectStatement(const TBracketTable& table) { return "SELECT * FROM " + AnsiString(table.table); }

// The comparison is exact, letter case included, and the first match wins.
const TBracketTable* TableOfReadButton(std::string_view senderName) {
  for (const TBracketTable& t : kBracketTables)
    if (t.readButton == senderName) return &t;
  return nullptr;
}

const TBracketTable* TableOfSaveButton(std::string_view senderName) {
  for (const TBracketTable& t : kBracketTables)
    if (t.saveButton == senderName) return &t;
  return nullptr;
}

std::string LoadFailedMessage(const TBracketTable& table) { return std::string(table.dataFile) + kLoadFailedSuffix; }

}  // namespace zam
