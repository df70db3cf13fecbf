#include "os/module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace dim {
namespace {

// The desktop module is looked for beside the program: the folder of the running file itself,
// not the working directory nor where it was started from.
TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  const auto folder = os::program_folder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "os_module_test")) << *folder;
}

TEST(Module, ThatCannotBeLoadedSaysWhyAndHasNothing) {
  const os::Module module("/nonexistent/dimmelborg-desktop.so");
  EXPECT_FALSE(module.loaded());
  EXPECT_NE(module.error().find("/nonexistent/dimmelborg-desktop.so"), std::string::npos)
      << module.error();
  EXPECT_EQ(module.symbol("dim_desktop_module"), nullptr);
}

TEST(Module, CheckedIsReadOnceWholeAndNotLoadedWhenRefused) {
  test::TempDir dir;
  std::ofstream(dir / "m.so") << std::string(100, 'm');
  // clang-format off
  const struct { std::size_t largest; std::size_t seen; } cases[] = {
      {100, 100}, {1000, 100}, {99, 100}, {10, 11},  // a byte more than `largest` at most
  };
  // clang-format on
  for (const auto& c : cases) {
    std::size_t seen = 0;
    const os::Module module(dir / "m.so", c.largest, [&](std::string_view bytes) {
      seen = bytes.size();
      EXPECT_EQ(bytes.find_first_not_of('m'), std::string_view::npos);
      return std::string("refused");
    });
    EXPECT_EQ(seen, c.seen) << c.largest;
    EXPECT_FALSE(module.loaded());
    EXPECT_EQ(module.error(), "refused");
  }
  // Not even looked at: a directory and a FIFO (which would wait for a writer).
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::string& path : {dir.path().string(), dir / "fifo"}) {
    const os::Module module(path, 100, [](std::string_view) -> std::string {
      ADD_FAILURE() << "checked";
      return {};
    });
    EXPECT_FALSE(module.loaded());
    EXPECT_EQ(module.error(), path + " is not a regular file");
  }
}

}  // namespace
}  // namespace dim
