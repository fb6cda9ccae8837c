#pragma once
// Byte-exact table files used by the format tests.

#include <string>

#include "stream_bytes.h"

namespace zam::test {

// Signature, layout 251 and the definitions of the two-field table: ID
// (Integer, required) and NAME (String of 10).
inline const std::string kTwoFieldHead =
    "54 50 46 30 | 03 FB 00 | 01"
    " 06 02 49 44 | 06 07 49 6E 74 65 67 65 72 | 02 00 | 06 02 49 44 | 06 00 | 02 0A | 09 | 08"
    " | 06 04 44 61 74 61 | 06 00"
    " 06 04 4E 41 4D 45 | 06 06 53 74 72 69 6E 67 | 02 0A | 06 04 4E 41 4D 45 | 06 00 | 02 0A | 08 | 08"
    " | 06 04 44 61 74 61 | 06 00"
    " | 00 | 01 00";
inline const std::string kTwoFieldTypeHeader = " | 01 02 02 02 03 02 01 00";

// One row: ID 7, NAME AB, status 0. 102 bytes.
inline std::string TwoFieldOneRowFile() {
  return Hex(kTwoFieldHead + kTwoFieldTypeHeader + " | 01 | 01 02 00 08 02 07 08 06 02 41 42 00 | 00");
}
// No rows. 90 bytes.
inline std::string TwoFieldEmptyFile() { return Hex(kTwoFieldHead + kTwoFieldTypeHeader + " | 01 00"); }
// One row with NAME null.
inline std::string TwoFieldNullNameFile() {
  return Hex(kTwoFieldHead + kTwoFieldTypeHeader + " | 01 | 01 02 00 08 02 07 09 00 | 00");
}
// The one-row file without its data type header.
inline std::string TwoFieldNoHeaderFile() {
  return Hex(kTwoFieldHead + " | 01 | 01 02 00 08 02 07 08 06 02 41 42 00 | 00");
}

// Layout 100: no version, eight values per definition, no index section,
// bare values per record without null flags. Rows (7, AB) and (8, CD).
inline std::string Layout100File() {
  return Hex(
      "54 50 46 30 | 01"
      " 06 02 49 44 | 06 07 49 6E 74 65 67 65 72 | 02 00 | 06 02 49 44 | 06 00 | 02 0A | 09 | 08"
      " 06 04 4E 41 4D 45 | 06 06 53 74 72 69 6E 67 | 02 0A | 06 04 4E 41 4D 45 | 06 00 | 02 0A | 08 | 08"
      " | 00 | 01 02 02 02 03 02 01 00"
      " | 01 | 02 07 06 02 41 42 | 02 08 06 02 43 44 | 00");
}

// A one-field definition list with the given type name (layout 251).
inline std::string OneFieldFile(const std::string& typeNameHex) {
  return Hex("54 50 46 30 | 03 FB 00 | 01 06 01 58 | " + typeNameHex +
             " | 02 00 | 06 01 58 | 06 00 | 02 0A | 08 | 08 | 06 04 44 61 74 61 | 06 00 | 00 | 01 00"
             " | 01 01 02 00 | 01 00");
}

}  // namespace zam::test
