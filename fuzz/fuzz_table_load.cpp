// Arbitrary bytes loaded into an in-memory table through a memory stream
// with the binary table file format's default configuration. A load either
// succeeds or fails with one of the system's exceptions; anything else
// escapes and aborts. A table that loaded is read through, saved and
// loaded again, twice: the second and third saves must be identical (the
// first may differ, and may even fail to load, as texts that are no valid
// code page 950 are stored with their unmappable bytes replaced).
//
// Differential mode, on every input: the bytes are loaded once more with
// every field taking its own value forms (an OnChange handler on each), and
// the outcome must equal the direct load's: the same failure, or the same
// values and saved bytes. A silent mismatch of the reader's direct column
// moves aborts.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "memtable/mem_table.h"
#include "platform/exceptions.h"
#include "platform/memory_stream.h"
#include "tablefile/binary_stream_format.h"
#include "tablefile/tests/load_paths.h"

namespace {

using namespace zam;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Saved(TzamMemTable& t, TzamBinaryStreamFormat& f) {
  TMemoryStream m;
  t.SaveToStreamFormat(m, &f);
  return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

void ReadThrough(TzamMemTable& t) {
  for (t.First(); !t.Eof(); t.Next()) {
    for (int i = 0; i < t.FieldCount(); ++i) {
      TField& f = t.Fields(i);
      if (f.IsNull()) continue;
      try {
        const TVariant v = f.AsVariant();
        (void)v;
      } catch (const Exception&) {
        // Some forms are not offered by some classes.
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Well inside the fuzzer's memory limit.
  TzamBinaryStreamFormat::SetRecordMemoryLimit(std::int64_t{256} << 20);
  Check(load_paths::LoadBothWays(std::string_view(reinterpret_cast<const char*>(data), size)).empty());
  TMemoryStream input;
  input.WriteBuffer(data, static_cast<std::int64_t>(size));
  input.SetPosition(0);
  TzamBinaryStreamFormat format;
  TzamMemTable table;
  table.SetName("mt1");
  bool loaded = false;
  try {
    table.LoadFromMemoryStream(input, &format);
    loaded = true;
  } catch (const Exception&) {
  }
  Check(table.StreamState() == mtssIdle);
  Check(table.RecordOverride() == nullptr);
  if (!loaded || !table.Active()) return 0;
  ReadThrough(table);

  std::string first;
  try {
    first = Saved(table, format);
  } catch (const Exception&) {
    return 0;  // a value the file held that the table cannot give back as stored
  }
  // What was saved must load, and saving is stable from then on.
  const auto reload = [&format](const std::string& bytes) {
    TzamMemTable again;
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    m.SetPosition(0);
    again.LoadFromMemoryStream(m, &format);
    return Saved(again, format);
  };
  std::string second;
  try {
    second = reload(first);
  } catch (const Exception&) {
    // Names that differed only in bytes that are no code page 950 text can
    // collide once those bytes are replaced ("A component named ...").
    return 0;
  }
  Check(reload(second) == second);
  return 0;
}
