#include "memtable/zam_move.h"

#include <gtest/gtest.h>

#include <string>

namespace zam {
namespace {

// Every count from none to past the word stores, at every alignment: the
// count's bytes are zero, nothing before or after them is touched.
TEST(ZeroBlock, ClearsExactlyItsBytes) {
  for (std::size_t count = 0; count <= 40; ++count) {
    for (std::size_t at = 0; at < 8; ++at) {
      std::string bytes(64, '\x5A');
      ZeroBlock(bytes.data() + 8 + at, count);
      const std::string expected =
          std::string(8 + at, '\x5A') + std::string(count, '\0') + std::string(56 - at - count, '\x5A');
      ASSERT_EQ(bytes, expected) << "count " << count << " at " << at;
    }
  }
}

}  // namespace
}  // namespace zam
