// Standard error held while a screen is drawn, on Windows: both the C library's stream and the
// system's handle go into the hold, a writer is never blocked by a full pipe, and what comes
// after the release goes where standard error went before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "os/standard_streams.h"

namespace dim::os {
namespace {

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StderrHold, HoldsTheStreamAndTheHandleAndGivesThemBackAfter) {
  const char* path = "stderr_hold_test.txt";
  binary_standard_streams();  // as the program has it: standard error unbuffered
  // Standard error goes to a file of the test's own meanwhile.
  const int original = _dup(_fileno(stderr));
  const HANDLE original_handle = GetStdHandle(STD_ERROR_HANDLE);
  const int file = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(_dup2(file, _fileno(stderr)), 0);
  _close(file);
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));

  const HANDLE before = GetStdHandle(STD_ERROR_HANDLE);
  std::string held;
  {
    StderrHold hold;
    hold.hold();
    std::fputs("from the C library\n", stderr);
    DWORD done = 0;
    const char system_text[] = "from the system\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), system_text, sizeof system_text - 1, &done, nullptr);
    // More than a pipe holds: written without blocking, the first 64 KiB kept.
    const std::string line(1000, 'x');
    for (int i = 0; i < 200; ++i) std::fputs(line.c_str(), stderr);
    held = hold.release();
  }
  // The handle standard error had is the one it has again, still open: the C library's
  // stream and the handle write on into the same file.
  EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), before);
  std::fputs("after", stderr);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(before, "\n", 1, &written, nullptr));

  _dup2(original, _fileno(stderr));
  _close(original);
  SetStdHandle(STD_ERROR_HANDLE, original_handle);

  EXPECT_EQ(held.substr(0, 35), "from the C library\nfrom the system\n");
  EXPECT_EQ(held.size(), 64u * 1024u);
  EXPECT_EQ(contents(path), "after\n");
  std::remove(path);
}

}  // namespace
}  // namespace dim::os
