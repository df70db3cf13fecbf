// Fuzzes the command line: arguments (separated by NUL bytes in the input) with option names,
// values, paths, --scale, --volume and key scripts. Parsing must end in one of its three
// outcomes: run with values in range, exit 0 with its text, or exit 2 with one line naming
// what is wrong. Nothing is run and no file is written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Paths the program would read at once (--script) stay inside a directory of the fuzzer's own,
// so that no input reads a device that never ends.
bool reads_a_device(const std::string& arg) {
  return arg.find("/dev") != std::string::npos || arg.find("/proc") != std::string::npos ||
         arg.find("/sys") != std::string::npos || arg == "-";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // --script - reads standard input: let it find nothing.
  if (!std::freopen("/dev/null", "r", stdin)) std::abort();
  // A directory of its own, made new (as mkdtemp would), and worked in.
  namespace fs = std::filesystem;
  std::random_device random;
  fs::path dir;
  std::error_code error;
  for (int tries = 0; tries < 100; ++tries) {
    dir = fs::temp_directory_path(error) / ("fuzz_command_line-" + std::to_string(random()));
    if (!error && fs::create_directory(dir, error)) break;
    if (error) std::abort();
    dir.clear();
  }
  if (dir.empty()) std::abort();
  fs::permissions(dir, fs::perms::owner_all, error);
  fs::current_path(dir, error);
  if (error) std::abort();
  std::FILE* f = std::fopen("script.txt", "w");
  if (!f) std::abort();
  std::fputs("# a script\n1\\r2\\r {Wait 0.5}x\n", f);
  std::fclose(f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  std::vector<std::string> args{"dimmelborg"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty()) args.push_back(current);
  for (const std::string& a : args)
    if (reads_a_device(a)) return -1;

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  dim::CommandLine command_line;
  std::ostringstream out, err;
  const auto status =
      dim::parse_command_line(static_cast<int>(args.size()), argv.data(), command_line, out, err);
  const std::string e = err.str();
  if (!status) {
    const auto& m = command_line.machine;
    if (!e.empty()) std::abort();
    if (m.volume < 0 || m.volume > 100) std::abort();
    const auto& w = command_line.window;
    if (w.scale && (*w.scale < 1 || *w.scale > 16)) std::abort();
    return 0;
  }
  if (*status == 0) {
    if (out.str().empty() || !e.empty()) std::abort();
  } else if (*status == dim::kBadCommandLine) {
    // One line, naming the program.
    if (e.rfind("dimmelborg: ", 0) != 0 || e.find('\n') != e.size() - 1) std::abort();
  } else {
    std::abort();
  }
  return 0;
}
