#pragma once
// The console a command-line run writes to.

#include <cstdio>

namespace zam {

// Whether `stream` (stdout or stderr) is a terminal.
bool IsTerminal(std::FILE* stream);

// Makes the console show UTF-8 output as text where it needs telling.
void UseUtf8Console();

}  // namespace zam
