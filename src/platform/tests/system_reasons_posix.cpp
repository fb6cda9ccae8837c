/*
 * Gives the POSIX wording the tests expect: strerror's ENOENT text for a missing file and a
 * missing path, and a fixed sentence otherwise.
 */
#include <cerrno>
#include <cstring>

#include "platform/tests/system_reasons.h"

namespace zam::testing_support {

std::string FileNotFoundReason() { return std::strerror(ENOENT); }
std::string PathNotFoundReason() { return std::strerror(ENOENT); }
std::string SharingViolationReason() {
  return "The process cannot access the file because it is being used by another process.";
}

}  // namespace zam::testing_support
