#include "tablefile/binary_stream_format.h"

namespace zam {

TzamCustomBinaryStreamFormat::TzamCustomBinaryStreamFormat() = default;

TzamCustomBinaryStreamFormat::~TzamCustomBinaryStreamFormat() = default;

// Columns of a table file are the table's fields by position; the names
// in the file play no part in matching.
void TzamCustomBinaryStreamFormat::MatchFieldName(TzamCustomMemTable&, int index, const AnsiString&) {
  FLoadMap[static_cast<std::size_t>(index)] = index;
}

}  // namespace zam
