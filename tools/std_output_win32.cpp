/*
 * Puts stdout and stderr in binary mode and passes std::system's result through as the exit code.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "std_output.h"

namespace zam::tool {

void UseBinaryStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

int ExitCodeOfSystem(int status) { return status; }

}  // namespace zam::tool
