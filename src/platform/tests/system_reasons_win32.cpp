/*
 * Gives the system's own text for three Windows error codes, as win32::SystemMessage renders it:
 * ANSI, without the trailing line end.
 */
#include "platform/tests/system_reasons.h"
#include "platform/win32.h"

namespace zam::testing_support {

std::string FileNotFoundReason() { return win32::SystemMessage(ERROR_FILE_NOT_FOUND); }
std::string PathNotFoundReason() { return win32::SystemMessage(ERROR_PATH_NOT_FOUND); }
std::string SharingViolationReason() { return win32::SystemMessage(ERROR_SHARING_VIOLATION); }

}  // namespace zam::testing_support
