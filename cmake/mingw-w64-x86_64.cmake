# Cross build for 64-bit Windows with Debian's MinGW-w64 (the "posix"
# thread model, so std::thread and std::mutex work), linked statically so
# the programs need no MinGW runtime DLLs beside them:
#   cmake -S . -B build-mingw -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZAM_GUI=OFF -DZAM_BENCH=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZAM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAM_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthread.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Header-only libraries of the build machine serve the target as they are.
set(ZAM_NLOHMANN_JSON_HEADERS /usr/include/nlohmann CACHE PATH "")
# GoogleTest is built from Debian's sources for the target.
set(ZAM_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "")
