#pragma once
// Tables, formats and streams for the table file format tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "memtable/mem_table.h"
#include "platform/exceptions.h"
#include "platform/memory_stream.h"
#include "stream_bytes.h"
#include "tablefile/binary_stream_format.h"

namespace zam::test {

// ID Integer (required) and NAME String(10), open, without rows.
inline void MakeTwoFieldTable(TzamMemTable& t) {
  t.FieldDefs().Add("ID", ftInteger, 0, true);
  t.FieldDefs().Add("NAME", ftString, 10, false);
  t.Open();
}

inline void AppendRow(TzamMemTable& t, int id, const char* name) {
  t.Append();
  t.FieldByName("ID").SetAsInteger(id);
  if (name) t.FieldByName("NAME").SetAsString(name);
  t.Post();
}

inline std::string SaveBytes(TzamMemTable& t, TzamCustomStreamFormat& format) {
  TMemoryStream m;
  t.SaveToStreamFormat(m, &format);
  return Contents(m);
}

inline std::string SaveBytes(TzamMemTable& t) {
  TzamBinaryStreamFormat format;
  return SaveBytes(t, format);
}

inline void LoadBytes(TzamMemTable& t, const std::string& bytes, TzamCustomStreamFormat& format) {
  TMemoryStream m;
  Fill(m, bytes);
  t.LoadFromStreamFormat(m, &format);
}

inline void LoadBytes(TzamMemTable& t, const std::string& bytes) {
  TzamBinaryStreamFormat format;
  LoadBytes(t, bytes, format);
}

// The exception class and message a call fails with ("" when it succeeds).
inline std::string Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "";
}

// The values of every row the cursor meets, as text, "|" between fields
// and "null" for null values.
inline std::vector<std::string> RowTexts(TzamMemTable& t) {
  std::vector<std::string> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::string row;
    for (int i = 0; i < t.FieldCount(); ++i) {
      if (i) row += "|";
      TField& f = t.Fields(i);
      row += f.IsNull() ? "null" : f.AsString();
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace zam::test
