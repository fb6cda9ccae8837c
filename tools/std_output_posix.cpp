/*
 * No stream mode to set; wait statuses decode through WIFEXITED/WEXITSTATUS.
 */
#include <sys/wait.h>

#include "std_output.h"

namespace zam::tool {

void UseBinaryStandardOutput() {}

int ExitCodeOfSystem(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace zam::tool
