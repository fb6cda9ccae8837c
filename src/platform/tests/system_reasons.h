#pragma once
// The operating system's own wording of the failures the tests provoke, as
// the file stream reports them (strerror on POSIX systems, FormatMessageW
// on Windows, whose wording also differs between Windows and Wine).

#include <string>

namespace zam::testing_support {

std::string FileNotFoundReason();
std::string PathNotFoundReason();
std::string SharingViolationReason();

}  // namespace zam::testing_support
