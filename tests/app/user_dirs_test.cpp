/*
 * Checks which settings, window and screenshot paths come out of a given set of environment
 * variables. Each case passes a map through a lookup callback, so the process's real environment
 * plays no part. The second test also writes a user-dirs.dirs file into a temporary directory for
 * the lookup to find.
 */
#include "app/user_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace dim {
namespace {

UserDirs with(const std::map<std::string, std::string>& vars) {
  return user_dirs([&](const char* name) -> const char* {
    const auto it = vars.find(name);
    // Null stands for an unset variable, distinct from one set to an empty string. The pointer is
    // valid only while the caller's map lives.
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

// clang-format off
TEST(UserDirs, XdgVariablesWinOverHomeAndBadOnesCountAsUnset) {
  const UserDirs home = with({{"HOME", "/home/p"}});
  EXPECT_EQ(home.settings_file, "/home/p/.config/dimmelborg/dimmelborg.conf");
  EXPECT_EQ(home.window_file, "/home/p/.local/state/dimmelborg/window.conf");
  EXPECT_EQ(home.screenshot_dir, "/home/p/Pictures/dimmelborg");

  const UserDirs xdg = with({{"HOME", "/home/p"},
                             {"XDG_CONFIG_HOME", "/c"},
                             {"XDG_STATE_HOME", "/s"},
                             {"XDG_PICTURES_DIR", "/pics"}});
  EXPECT_EQ(xdg.settings_file, "/c/dimmelborg/dimmelborg.conf");
  EXPECT_EQ(xdg.window_file, "/s/dimmelborg/window.conf");
  EXPECT_EQ(xdg.screenshot_dir, "/pics/dimmelborg");

  // A relative path and an empty value both fall back to the defaults under HOME.
  const UserDirs relative =
      with({{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_STATE_HOME", ""}});
  EXPECT_EQ(relative.settings_file, "/home/p/.config/dimmelborg/dimmelborg.conf");
  EXPECT_EQ(relative.window_file, "/home/p/.local/state/dimmelborg/window.conf");

  // Without HOME there is no base to build on, so the paths stay empty.
  const UserDirs nobody = with({});
  EXPECT_EQ(nobody.settings_file, "");
  EXPECT_EQ(nobody.window_file, "");
  EXPECT_EQ(nobody.screenshot_dir, "");
}
// clang-format on

// clang-format off
TEST(UserDirs, PicturesFromUserDirsFile) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "config");
  // The temporary stream closes at the semicolon, so the text is on disk before the lookup reads
  // it.
  std::ofstream(dir / "config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Skrivbord\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const std::string config = dir / "config";
  EXPECT_EQ(with({{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", config}}).screenshot_dir,
            "/home/p/Bilder/dimmelborg");
  // The variable beats the file's entry.
  EXPECT_EQ(with({{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", config}, {"XDG_PICTURES_DIR", "/x"}})
                .screenshot_dir,
            "/x/dimmelborg");
  // Reopening truncates the file, so the Bilder entry is gone.
  std::ofstream(dir / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"relative/path\"\n";
  EXPECT_EQ(with({{"HOME", "/home/p"}, {"XDG_CONFIG_HOME", config}}).screenshot_dir,
            "/home/p/Pictures/dimmelborg");
}
// clang-format on

}  // namespace
}  // namespace dim
