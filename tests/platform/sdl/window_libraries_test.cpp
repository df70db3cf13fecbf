// What the window's libraries are told before they start: the environment of this test process,
// set up for each case and put back afterwards.
#include "platform/sdl/window_libraries.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace dim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNames[] = {"HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XCOMPOSECACHE",
                                  "DBUS_SESSION_BUS_ADDRESS"};

// Sets the variables of kNames to `values` (the others unset) for as long as it lives.
class Environment {
 public:
  explicit Environment(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const char* name : kNames) {
      if (const char* v = getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::map<std::string, std::string> saved_;
};

std::optional<std::string> variable(const char* name) {
  const char* v = getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// A listening socket at `path`, as a running session bus leaves in XDG_RUNTIME_DIR.
int listen_at(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(WindowLibraries, ACompressedComposeTableGetsAFolderInTheUsersCache) {
  const test::TempDir home;
  {
    const Environment env({{"HOME", home.path().string()}});
    prepare_window_libraries();
    const fs::path folder = home.path() / ".cache" / "dimmelborg" / "compose";
    EXPECT_EQ(variable("XCOMPOSECACHE"), folder.string());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  {
    const Environment env(
        {{"HOME", home.path().string()}, {"XDG_CACHE_HOME", (home.path() / "c").string()}});
    prepare_window_libraries();
    EXPECT_EQ(variable("XCOMPOSECACHE"), (home.path() / "c" / "dimmelborg" / "compose").string());
  }
  {
    const Environment env({{"HOME", home.path().string()}, {"XCOMPOSECACHE", "/mine"}});
    prepare_window_libraries();
    EXPECT_EQ(variable("XCOMPOSECACHE"), "/mine");  // the user's choice stays
  }
  {
    fs::create_directory(home.path() / ".compose-cache");  // libX11's own place, in use
    const Environment env({{"HOME", home.path().string()}});
    prepare_window_libraries();
    EXPECT_EQ(variable("XCOMPOSECACHE"), std::nullopt);
  }
  {
    const Environment env({});  // no home: nowhere to keep it
    prepare_window_libraries();
    EXPECT_EQ(variable("XCOMPOSECACHE"), std::nullopt);
  }
}

TEST(WindowLibraries, NoSessionBusIsLaunchedWhereNoneIsSetOrRunning) {
  const test::TempDir runtime;
  {
    const Environment env({{"XDG_RUNTIME_DIR", runtime.path().string()}});
    prepare_window_libraries();
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
  }
  {
    const Environment env({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/bus"}});
    prepare_window_libraries();
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/bus");
  }
  {
    const int bus = listen_at(runtime / "bus");  // the user's bus: libdbus finds it itself
    const Environment env({{"XDG_RUNTIME_DIR", runtime.path().string()}});
    prepare_window_libraries();
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), std::nullopt);
    close(bus);
  }
}

}  // namespace
}  // namespace dim
