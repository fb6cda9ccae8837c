# Helpers shared by the subsystem build files.

# zam_library(NAME SOURCES... [DEPS libs...])
# A static library whose headers are included as "<subsystem>/<file>.h" from src/.
function(zam_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# zam_test(NAME SOURCES... [DEPS libs...])
# A GoogleTest executable registered with CTest; tests run with the source
# tree's fixtures reachable through ZAM_SOURCE_DIR.
function(zam_test name)
  if(NOT ZAM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Under Wine the build machine's root is drive Z:.
    target_compile_definitions(${name} PRIVATE ZAM_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
  else()
    target_compile_definitions(${name} PRIVATE ZAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # One run of the whole program (through CMAKE_CROSSCOMPILING_EMULATOR,
    # e.g. Wine): starting the emulator per test case costs too much.
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# zam_platform_sources(LIST_VAR)
# Drops from the list the files of the other platform: *_win32.cpp except on
# Windows, *_posix.cpp there.
function(zam_platform_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# zam_subsystem(NAME [DEPS libs...] [TEST_DEPS libs...])
# The library of one subsystem folder: every *.cpp beside the calling
# CMakeLists.txt (of this platform), and one test program of every
# tests/*.cpp.
function(zam_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zam_platform_sources(sources)
  zam_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  zam_platform_sources(tests)
  if(tests)
    zam_test(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
