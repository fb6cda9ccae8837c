#pragma once
// The tag byte that opens every value of a typed value stream and names its
// payload. Values from 0x15 up carry no payload; a byte of 0x80 or above is
// skipped as that byte minus 0x80.

#include <cstdint>

namespace zam {

enum ValueTag : std::uint8_t {
  tagNull = 0x00,      // ends a list
  tagList = 0x01,      // starts a list
  tagInt8 = 0x02,      // 1 byte, signed
  tagInt16 = 0x03,     // 2 bytes, signed, little-endian
  tagInt32 = 0x04,     // 4 bytes, signed, little-endian
  tagExtended = 0x05,  // 10 bytes, 80-bit extended float
  tagString = 0x06,    // 1-byte length, ANSI bytes
  tagIdent = 0x07,     // 1-byte length, bytes
  tagFalse = 0x08,
  tagTrue = 0x09,
  tagBinary = 0x0A,   // 4-byte count, bytes
  tagSet = 0x0B,      // names (1-byte length, bytes) closed by an empty one
  tagLString = 0x0C,  // 4-byte length, ANSI bytes
  tagNil = 0x0D,
  tagCollection = 0x0E,  // items closed by 0x00
  tagSingle = 0x0F,      // 4 bytes, 32-bit float
  tagCurrency = 0x10,    // 8 bytes, count of ten-thousandths
  tagDate = 0x11,        // 8 bytes, 64-bit float
  tagWString = 0x12,     // 4-byte count of UTF-16 code units, 2 bytes each
  tagInt64 = 0x13,       // 8 bytes, signed, little-endian
  tagUTF8String = 0x14,  // 4-byte count, UTF-8 bytes
};

}  // namespace zam
