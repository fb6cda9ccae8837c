// make-demo DIR: writes a demo payroll working directory into DIR (created
// when needed) for the bracket table update.
#include <exception>
#include <iostream>

#include "demo/demo_dir.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::cerr << "usage: make-demo DIR\n";
    return 2;
  }
  try {
    zam::demo::MakeDemoDirectory(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "make-demo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
