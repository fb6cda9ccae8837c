/*
 * Implements a test stream format over a line-split copy of the stream. Writing goes
 * WriteDefinitions then WriteRows, both appending text through Put and choosing fields by
 * FSaveMap. Reading needs PrepareRead first, which loads the remaining bytes into FLines;
 * ReadDefinitions, SelectLoadFields and ReadRows then take lines in order through Next, which
 * advances FLine. SelectLoadFields peeks at the column header to fill FColumns, which
 * MatchFieldName uses to point FLoadMap entries at file columns.
 */
#pragma once
// A small text format for the table's tests: one line per field definition
// and one line per row, values as the fields' text, tab-separated.
//
//   FIELDS <count>
//   <name> TAB <type text> TAB <size> TAB <required 0/1>     (count lines)
//   ROWS
//   <row status> TAB <value> TAB <value> ...                  (per row)
//   END
//
// A null value is written as \N; tabs, line feeds and backslashes inside
// values are escaped. File columns are matched to fields by name.

#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "memtable/stream_format.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace zam::test_support {

class TTextTableFormat : public TzamCustomStreamFormat {
 public:
  // Counted so FailedSaveRestoresTheTable can check that definitions were written once before the
  // row failure.
  int writeDefinitionsCalls = 0;

  void WriteDefinitions(TzamCustomMemTable& table) override {
    ++writeDefinitionsCalls;
    std::string out;
    int count = 0;
    // Counts the saved fields; negative map entries mark fields left out.
    for (std::int32_t e : FSaveMap) count += e >= 0 ? 1 : 0;
    // Without sfSaveDef, the header says 0 and no definition lines follow.
    out += "FIELDS " + std::to_string(sfDef.Contains(sfSaveDef) ? count : 0) + "\n";
    if (sfDef.Contains(sfSaveDef)) {
      for (std::size_t i = 0; i < FSaveMap.size(); ++i) {
        if (FSaveMap[i] < 0) continue;
        TField& f = table.Fields(static_cast<int>(i));
        // The type text comes from FieldTypeText by data type, and the reader turns it back with
        // MemTableFieldTypeFromText.
        out += f.FieldName() + "\t" + std::string(FieldTypeText[f.DataType()]) + "\t" + std::to_string(f.Size()) +
               "\t" + (f.Required() ? "1" : "0") + "\n";
      }
    }
    Put(out);
  }

  void WriteRows(TzamCustomMemTable& table) override {
    std::string out = "ROWS\n";
    std::string header;
    for (std::size_t i = 0; i < FSaveMap.size(); ++i) {
      // The header names the saved fields in order; the "#" added below is stripped again by
      // SelectLoadFields.
      if (FSaveMap[i] >= 0) header += (header.empty() ? "" : "\t") + table.Fields(static_cast<int>(i)).FieldName();
    }
    out += "#" + header + "\n";
    table.SetRowsSaved(0);
    table.SetSavedCompletely(true);
    TzamIndex& index = table.CurrentIndex();
    const int n = index.Count();
    for (int i = 0; i < n; ++i) {
      // Checked before each row and only for positive limits: with a limit of 1, the second pass
      // breaks and marks the save incomplete.
      if (table.SaveLimit() > 0 && table.RowsSaved() >= table.SaveLimit()) {
        table.SetSavedCompletely(false);
        break;
      }
      // Reports every 100th row as a share of n, e.g. row 200 of 400 gives 50.
      if (i % 100 == 0) table.ReportProgress(static_cast<int>(static_cast<double>(i) / n * 100), mtpcSave);
      PzamRecord rec = index.Get(i);
      // Field reads now come from rec instead of the cursor row, so the cursor does not move.
      table.SetRecordOverride(rec);
      table.RefreshCalcFields(rec);
      // Hidden rows are skipped before OnSaveRecord and are not counted.
      if (!table.IsRecordVisible(rec, false)) continue;
      bool accept = true;
      if (table.OnSaveRecord) table.OnSaveRecord(table, accept);
      if (!accept) continue;
      out += std::to_string(rec->RowStatus);
      for (std::size_t k = 0; k < FSaveMap.size(); ++k) {
        if (FSaveMap[k] < 0) continue;
        TField& f = table.Fields(static_cast<int>(k));
        if (table.OnSaveField) table.OnSaveField(table, static_cast<int>(k), f);
        // A null is written as \N; a value that is literally \N is escaped to \\N, so the two stay
        // apart.
        out += "\t" + (f.IsNull() ? std::string("\\N") : Escape(f.AsString()));
      }
      out += "\n";
      table.SetRowsSaved(table.RowsSaved() + 1);
    }
    out += "END\n";
    Put(out);
  }

  void PrepareRead(TzamCustomMemTable& table) override {
    TzamCustomStreamFormat::PrepareRead(table);
    // Reads from the current position to the end, and a negative remainder counts as zero.
    const std::int64_t size = FDataStream->Size() - FDataStream->Position();
    FText.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    FDataStream->ReadBuffer(FText.data(), static_cast<std::int64_t>(FText.size()));
    FLines.clear();
    std::size_t start = 0;
    // Splits on line feeds; a final line feed gives no trailing empty line, so "a\nb\n" becomes
    // two lines.
    while (start < FText.size()) {
      std::size_t end = FText.find('\n', start);
      if (end == std::string::npos) end = FText.size();
      FLines.push_back(FText.substr(start, end - start));
      start = end + 1;
    }
    FLine = 0;
  }

  void ReadDefinitions(TzamCustomMemTable& table) override {
    const std::string head = Next();
    if (head.rfind("FIELDS ", 0) != 0) throw EReadError("Invalid stream format");
    // The count after "FIELDS " is how many definition lines follow.
    const int count = std::stoi(head.substr(7));
    bool seen = false;
    try {
      for (int i = 0; i < count; ++i) {
        const std::vector<std::string> parts = Split(Next());
        if (parts.size() != 4) throw EReadError("Invalid property value");
        // Only the first definition line, and only with sfLoadDef, closes the table and clears its
        // definitions and fields; FIELDS 0 changes nothing.
        if (!seen && sfDef.Contains(sfLoadDef)) {
          table.Close();
          table.FieldDefs().Clear();
          table.DiscardFields();
        }
        seen = true;
        const TFieldType type = MemTableFieldTypeFromText(parts[1]);
        if (sfDef.Contains(sfLoadDef)) {
          TFieldDef& def = table.FieldDefs().Add(parts[0], type, std::stoi(parts[2]), parts[3] == "1");
          // Creating the field now makes it persistent, so it survives a later Close and Open.
          def.CreateField(table);
        }
      }
    } catch (...) {
      // A table that was closed for new definitions is reopened before the error goes on.
      if (seen) table.Open();
      throw;
    }
    // The table is reopened only if definitions were read, so with FIELDS 0 a closed table stays
    // closed.
    if (seen) table.Open();
  }

  void MatchFieldName(TzamCustomMemTable&, int index, const AnsiString& name) override {
    for (std::size_t c = 0; c < FColumns.size(); ++c) {
      // c is the column's position in the file; if a name appears twice, the later column wins.
      if (FColumns[c] == name) FLoadMap[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(c);
    }
  }

  void SelectLoadFields(TzamCustomMemTable& table) override {
    // Looks at the column line without moving FLine; substr(1) drops the leading "#".
    if (FLine < FLines.size() && FLines[FLine] == "ROWS" && FLine + 1 < FLines.size()) {
      FColumns = Split(FLines[FLine + 1].substr(1));
    }
    TzamCustomStreamFormat::SelectLoadFields(table);
  }

  void ReadRows(TzamCustomMemTable& table) override {
    // The column line is skipped, since FLoadMap was already built from it.
    if (Next() != "ROWS") throw EReadError("Invalid property value");
    Next();  // column names
    // The insert state lets the fields write into the record override.
    const TDataSetState previous = table.SetTempState(dsInsert);
    PzamRecord rec = nullptr;
    try {
      table.ResetAutoIncrement();
      table.SetRowsLoaded(0);
      table.SetLoadedCompletely(true);
      TzamCommon& s = table.Storage();
      int tick = 0;
      for (;;) {
        const std::string line = Next();
        if (line == "END") break;
        // The total is unknown here, so every 100th line reports a fixed 50 percent.
        if (++tick % 100 == 0) table.ReportProgress(50, mtpcLoad);
        // With a limit of 2, the third data line stops the load and marks it incomplete.
        if (table.LoadLimit() > 0 && table.RowsLoaded() >= table.LoadLimit()) {
          table.SetLoadedCompletely(false);
          break;
        }
        const std::vector<std::string> parts = Split(line);
        rec = s.AllocateRecord();
        table.SetRecordOverride(rec);
        // Column 0 holds the row status, so field values start at column 1, hence the +1 below.
        rec->RowStatus = static_cast<std::uint8_t>(std::stoi(parts.at(0)));
        for (std::size_t i = 0; i < FLoadMap.size(); ++i) {
          if (FLoadMap[i] < 0) continue;
          TField& f = table.Fields(static_cast<int>(i));
          const std::string& v = parts.at(static_cast<std::size_t>(FLoadMap[i]) + 1);
          if (v == "\\N") {
            f.Clear();
          } else {
            f.SetAsString(Unescape(v));
            // The autoincrement counter rises to the largest loaded value, so the next Append
            // continues after it.
            if (&f == table.AutoIncField() && f.AsInteger() > s.AutoIncLast()) s.SetAutoIncLast(f.AsInteger());
          }
          if (table.OnLoadField) table.OnLoadField(table, static_cast<int>(i), f);
        }
        bool accept = true;
        if (table.OnLoadRecord) table.OnLoadRecord(table, accept);
        if (accept) {
          // Accepted rows get the next slot and unique number, are marked stored and join the
          // record list; deleted ones are counted.
          rec->Slot = s.NextSlot();
          s.SetNextSlot(s.NextSlot() + 1);
          rec->UniqueId = s.NextUniqueId();
          s.SetNextUniqueId(s.NextUniqueId() + 1);
          rec->RecFlags = rfStored;
          s.RecordList().Add(rec);
          if (rec->RowStatus == rsDeleted) s.SetDeletedRows(s.DeletedRows() + 1);
          table.SetRowsLoaded(table.RowsLoaded() + 1);
        } else {
          // A rejected record is released and never uses a slot or number.
          s.ReleaseRecord(rec, true, true);
        }
        // Now owned by the list or released, so the catch below must not release it again.
        rec = nullptr;
      }
    } catch (...) {
      // Frees a record that was allocated but not yet kept, then resets the override and state
      // before rethrowing.
      if (rec) table.Storage().ReleaseRecord(rec, true, true);
      table.SetRecordOverride(nullptr);
      table.RestoreState(previous);
      throw;
    }
    table.SetRecordOverride(nullptr);
    table.RestoreState(previous);
  }

 private:
  void Put(const std::string& s) { FDataStream->WriteBuffer(s.data(), static_cast<std::int64_t>(s.size())); }
  std::string Next() {
    // Running out of lines raises, so a stream without END fails here.
    if (FLine >= FLines.size()) throw EReadError("Stream read error");
    return FLines[FLine++];
  }
  // Every tab starts a new part: "a\t\tb" gives "a", "" and "b", and an empty line gives one empty
  // part.
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    return parts;
  }
  // Each tab, line feed and backslash becomes a backslash pair, so no value can break the line or
  // column layout.
  static std::string Escape(const std::string& v) {
    std::string out;
    for (char c : v) {
      if (c == '\\')
        out += "\\\\";
      else if (c == '\t')
        out += "\\t";
      else if (c == '\n')
        out += "\\n";
      else
        out += c;
    }
    return out;
  }
  // A backslash followed by t or n gives a tab or line feed, and any other character after it is
  // kept as it is; a final lone backslash stays.
  static std::string Unescape(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) {
        const char c = v[++i];
        out += c == 't' ? '\t' : (c == 'n' ? '\n' : c);
      } else {
        out += v[i];
      }
    }
    return out;
  }

  // The whole unread stream, kept so FLines can be cut from it.
  std::string FText;
  std::vector<std::string> FLines;
  // Index of the next line Next returns; PrepareRead resets it to 0.
  std::size_t FLine = 0;
  // Column names from the header line, in file order.
  std::vector<std::string> FColumns;
};

}  // namespace zam::test_support
