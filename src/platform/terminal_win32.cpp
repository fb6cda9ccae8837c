/*
 * Uses the C runtime's _isatty on the stream's descriptor, and switches the console's output code
 * page to UTF-8.
 */
#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace zam {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace zam
