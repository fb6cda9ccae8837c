// File stream behaviour on POSIX file system objects: FIFOs, devices.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "platform/tests/temp_folder.h"

namespace zam {
namespace {

namespace fs = std::filesystem;

// Only regular files open, without ever blocking: a FIFO with no writer
// would hold the open forever.
TEST(FileStreamPosix, NonRegularFilesAreRefusedWithoutBlocking) {
  const testing_support::TempFolder folder("zam-stream-posix");
  const auto Path = [&](const std::string& name) { return folder.Path(name); };
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  fs::create_directory(Path("dir"));
  fs::create_symlink("/dev/zero", Path("zero"));
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"fifo", "Not a regular file."}, {"dir", "Is a directory"}, {"zero", "Not a regular file."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    try {
      TFileStream f(path, fmOpenRead | fmShareDenyWrite);
      ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + c.reason);
    }
    EXPECT_THROW(TFileStream(path, fmOpenReadWrite), EFOpenError);
    EXPECT_THROW(TFileStream(path, fmCreate), EFCreateError);
  }
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
}

}  // namespace
}  // namespace zam
