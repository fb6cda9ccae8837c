#pragma once
// The table file reader moves most columns straight between the value
// stream and the record slots; a field with an OnChange handler takes the
// field's own value forms instead. LoadBothWays loads the same bytes both
// ways and tells how the outcomes differ (empty when they agree): the same
// failure (class and message), or the same rows, values and saved bytes.
// Used by the tests and by the load fuzz target.

#include <cstdint>
#include <string>
#include <string_view>

#include "memtable/mem_table.h"
#include "platform/exceptions.h"
#include "platform/memory_stream.h"
#include "tablefile/binary_stream_format.h"

namespace zam::load_paths {

struct Outcome {
  std::string failure;  // "<class>: <message>" when the load failed
  std::string values;   // every row's values (null or the variant's byte form)
  std::string saved;    // the table saved again, or the failure of that save
};

// `generic`: every field gets an OnChange handler as soon as the load opens
// the table, before any row is read.
inline Outcome Load(std::string_view bytes, bool generic) {
  Outcome out;
  TMemoryStream input;
  input.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  input.SetPosition(0);
  TzamBinaryStreamFormat format;
  TzamMemTable table;
  table.SetName("mt1");
  if (generic) {
    table.AfterOpen = [](TDataSet& d) {
      for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).OnChange = [](TField&) {};
    };
  }
  try {
    table.LoadFromMemoryStream(input, &format);
  } catch (const Exception& e) {
    out.failure = std::string(e.ClassName()) + ": " + e.Message();
    return out;
  }
  if (!table.Active()) return out;
  for (table.First(); !table.Eof(); table.Next()) {
    for (int i = 0; i < table.FieldCount(); ++i) {
      TField& f = table.Fields(i);
      out.values += f.FieldName() + "=";
      try {
        out.values += f.IsNull() ? std::string("null") : f.AsVariant().Pack();
      } catch (const Exception& e) {
        out.values += std::string(e.ClassName()) + ": " + e.Message();
      }
      out.values += ";";
    }
    out.values += "\n";
  }
  try {
    TMemoryStream m;
    table.SaveToStreamFormat(m, &format);
    out.saved.assign(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
  } catch (const Exception& e) {
    out.saved = std::string("save failed: ") + e.ClassName() + ": " + e.Message();
  }
  return out;
}

// What differs between the direct and the generic load of `bytes`.
inline std::string LoadBothWays(std::string_view bytes) {
  const Outcome direct = Load(bytes, false), generic = Load(bytes, true);
  if (direct.failure != generic.failure) return "failure: [" + direct.failure + "] vs [" + generic.failure + "]";
  if (direct.values != generic.values) return "values:\n" + direct.values + "vs\n" + generic.values;
  if (direct.saved != generic.saved) return "saved bytes differ";
  return {};
}

}  // namespace zam::load_paths
