// Runs the program binary headless with a key script and reads back what it left: the exit
// status, standard error, the trace and the screens.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dim::e2e {

namespace fs = std::filesystem;
using nlohmann::json;

// run() starts the program in a new folder of its own, waits for it to end and loads its output,
// error text and trace into a Result. The Result's queries scan the trace events in file order,
// while pictures are read from the folder only when asked for, through read_png(). The folder
// stays on disk after the run for that reason. Trace and pictures land there only when run() adds
// its headless options.
struct PngPicture {  // a screen picture as read back from its PNG file
  int width = 0, height = 0;
  // Row by row from the top, width entries to a row.
  std::vector<unsigned char> index;  // colour index per pixel
  std::vector<std::array<unsigned char, 3>> palette;
  int count(int colour) const {
    int n = 0;
    for (unsigned char c : index) n += (c == colour);
    return n;
  }
  // Needs x below width and y below height: in a picture 640 wide, at(3, 2) reads entry 2 * 640 +
  // 3 = 1283.
  int at(int x, int y) const { return index[static_cast<std::size_t>(y * width + x)]; }
};

// Gives nullopt for a file that cannot be opened, one libpng rejects, or one without a palette.
inline std::optional<PngPicture> read_png(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngPicture s;
  // libpng reports an error by jumping back here with a nonzero value, so this branch frees its
  // structures and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return std::nullopt;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  s.width = static_cast<int>(png_get_image_width(png, info));
  s.height = static_cast<int>(png_get_image_height(png, info));
  // Without a palette the pixels are not colour indexes; this takes the same way out as a libpng
  // error.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) longjmp(png_jmpbuf(png), 1);
  png_colorp pal = nullptr;
  int n = 0;
  png_get_PLTE(png, info, &pal, &n);
  // The palette memory belongs to libpng and goes with the read structure, so the colours are
  // copied out.
  for (int i = 0; i < n; ++i) s.palette.push_back({pal[i].red, pal[i].green, pal[i].blue});
  png_set_packing(png);  // one byte a pixel, whatever the bit depth
  // Must come after the packing request and before the rows are read, so that libpng applies it.
  png_read_update_info(png, info);
  s.index.resize(static_cast<std::size_t>(s.width * s.height));
  // libpng writes through these pointers straight into index, which must not be resized from here
  // on.
  std::vector<png_bytep> rows(static_cast<std::size_t>(s.height));
  for (int y = 0; y < s.height; ++y)
    rows[static_cast<std::size_t>(y)] = &s.index[static_cast<std::size_t>(y * s.width)];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return s;
}

struct Result {
  // Stays -1 until run() has collected the program's end.
  int status = -1;
  std::string out, err, printed;
  std::vector<json> trace;
  fs::path dir;

  std::vector<json> events(const std::string& ev) const {
    std::vector<json> r;
    for (const auto& e : trace)
      if (e["ev"] == ev) r.push_back(e);
    return r;
  }
  std::vector<json> waits(const std::string& what) const {
    std::vector<json> r;
    // The "for" key is looked up only once the event is known to be a wait.
    for (const auto& e : trace)
      if (e["ev"] == "wait" && e["for"] == what) r.push_back(e);
    return r;
  }
  // The 25 text rows at the last wait.
  std::vector<std::string> last_screen() const {
    for (auto it = trace.rbegin(); it != trace.rend(); ++it)
      if ((*it)["ev"] == "wait") return (*it)["screen"].get<std::vector<std::string>>();
    return {};
  }
  // Empty when the trace holds no end event.
  std::optional<json> end() const {
    for (const auto& e : trace)
      if (e["ev"] == "end") return e;
    return std::nullopt;
  }
  // Pictures count from 1: screen(1) reads 0001.png.
  std::optional<PngPicture> screen(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", n);
    return read_png(dir / "screens" / name);
  }
  // Counts up from 0001.png and stops at the first number missing, so 0001, 0002 and 0004 give 2.
  int screen_count() const {
    int n = 0;
    while (fs::exists(
        dir / "screens" /
        (std::string(4 - std::to_string(n + 1).size(), '0') + std::to_string(n + 1) + ".png")))
      ++n;
    return n;
  }
};

// Characters of a UTF-8 text.
inline std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  // Skips UTF-8 continuation bytes, those of the form 10xxxxxx: "DÅ" is 3 bytes but 2 characters.
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A file that cannot be opened reads as an empty string.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the binary with `args` (after --headless and the trace and screens options unless
// `plain`), standard input from /dev/null.
inline Result run(std::vector<std::string> args, bool headless = true,
                  const std::vector<std::string>& env = {}) {
  Result r;
  // The process id keeps test processes apart, the serial the runs within one.
  static int serial = 0;
  r.dir = fs::temp_directory_path() /
          ("dimmelborg-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  // An earlier process with the same id may have left files here.
  fs::remove_all(r.dir);
  fs::create_directories(r.dir);
  std::vector<std::string> argv{DIM_BINARY};
  if (headless) {
    argv.insert(argv.end(), {"--headless", "--trace", (r.dir / "trace.jsonl").string(), "--screens",
                             (r.dir / "screens").string()});
  }
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    // Output goes to files, not pipes, so the parent can simply wait without having to drain
    // anything.
    const int out = ::open((r.dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((r.dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // This runs in the child, so the test's own environment stays as it was.
    for (const auto& e : env) {  // NAME=VALUE sets, NAME= unsets
      const auto eq = e.find('=');
      if (eq + 1 == e.size()) ::unsetenv(e.substr(0, eq).c_str());
      else ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // execv wants a null-terminated array of pointers; they point into argv, which must not change
    // any more.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A signal gives 128 plus its number, so SIGKILL (9) reads as 137; 127 also stands for a binary
  // that could not be started.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(r.dir / "stdout");
  r.err = slurp(r.dir / "stderr");
  // With no trace file the loop does not run and trace stays empty; a line that is not JSON makes
  // parse throw.
  std::ifstream t(r.dir / "trace.jsonl");
  for (std::string line; std::getline(t, line);)
    if (!line.empty()) r.trace.push_back(json::parse(line));
  return r;
}

}  // namespace dim::e2e
