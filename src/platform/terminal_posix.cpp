#include <unistd.h>

#include "platform/terminal.h"

namespace zam {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

// Terminals here take UTF-8 as it comes.
void UseUtf8Console() {}

}  // namespace zam
