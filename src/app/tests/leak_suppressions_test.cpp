// The sanitizer build's leak suppressions hide Qt's own allocations only: a
// block the program loses inside a slot (every frame below it Qt's) is still
// reported. Runs leak-probe in a process of its own with the suppressions
// file the test script uses.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define ZAM_WITH_ASAN 1
#else
#define ZAM_WITH_ASAN 0
#endif

namespace zam {
namespace {

TEST(LeakSuppressions, ALeakInsideASlotIsReported) {
  if (!ZAM_WITH_ASAN) GTEST_SKIP() << "needs the sanitizer build";
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 LSAN_OPTIONS=suppressions=") +
                              ZAM_SOURCE_DIR "/scripts/lsan.supp '" ZAM_LEAK_PROBE "' 2>&1";
  std::string report;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) report.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << report;
  EXPECT_NE(report.find("LeakSanitizer: detected memory leaks"), std::string::npos) << report;
  EXPECT_NE(report.find("4096 byte(s)"), std::string::npos) << report;
  EXPECT_NE(report.find("LoseABlockInASlot"), std::string::npos) << report;
}

}  // namespace
}  // namespace zam
