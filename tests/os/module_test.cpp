#include "os/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace dim
