#pragma once
// Standard output and standard error as byte streams: on Windows the C
// runtime would turn every "\n" into "\r\n" (std_output_win32.cpp); POSIX
// systems make no such difference (std_output_posix.cpp).

namespace zam::tool {

void UseBinaryStandardOutput();

// The exit code of a command run by std::system, or -1 when it did not end
// normally.
int ExitCodeOfSystem(int status);

}  // namespace zam::tool
