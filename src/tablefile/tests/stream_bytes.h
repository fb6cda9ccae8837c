#pragma once
// Helpers for the value stream tests: bytes from hex text, a memory stream
// holding given bytes, and the bytes a writer produced.

#include <cstdint>
#include <sstream>
#include <string>

#include "platform/memory_stream.h"

namespace zam::test {

inline std::string Hex(const std::string& text) {
  std::istringstream in(text);
  std::string out, token;
  while (in >> token) {
    if (token == "|") continue;
    out += static_cast<char>(std::stoi(token, nullptr, 16));
  }
  return out;
}

inline std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline void Fill(TMemoryStream& m, const std::string& bytes) {
  m.Clear();
  m.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  m.SetPosition(0);
}

inline std::string Contents(const TMemoryStream& m) {
  return std::string(static_cast<const char*>(m.Memory()),
                     static_cast<std::size_t>(const_cast<TMemoryStream&>(m).Size()));
}

}  // namespace zam::test
