/*
 * Records a run: events as lines of JSON, screens as numbered PNG files, printed text as UTF-8.
 * The three parts share no state, and each closes only the output it opened itself. A trace event
 * is built as a complete string and goes out through line(), whose lock keeps lines from different
 * threads apart. A picture goes from ScreenShots::shot() through write_png() to encode_png().
 * Failures are told in different ways: the Trace and ScreenShots constructors and shot() throw,
 * write_png() returns false, and Printer::write() returns an error code, 0 for success.
 */
#include "platform/common/recorder.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "console/cp437.h"
#include "frame/errors.h"

namespace dim {

// ---- JSON --------------------------------------------------------------------------------------

std::string json_string(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (const char ch : utf8) {
    // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative and
    // pass for control characters; they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string json_number(float value) {
  if (!std::isfinite(value)) return "null";  // JSON has no such numbers
  char buf[32];
  // The shortest text that reads back as the same float.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "null";
  return std::string(buf, end);
}

std::array<std::string, kTextRows> text_rows(const Picture& screen) {
  std::array<std::string, kTextRows> rows;
  for (int r = 0; r < kTextRows; ++r) {
    // Spaces at the end are dropped, so a blank row becomes an empty string but keeps its place in
    // the array.
    std::string& row = rows[static_cast<std::size_t>(r)];
    // Each cell as the glyph it shows, so that a row has one character per column.
    for (const std::uint8_t c : screen.text[static_cast<std::size_t>(r)]) append_utf8(row, unicode_of(c));
    while (!row.empty() && row.back() == ' ') row.pop_back();
  }
  return rows;
}

// ---- Trace -------------------------------------------------------------------------------------

Trace::Trace(const std::string& path) {
  if (path == "-") {
    // Borrowed: owned_ is not set on this path, so stderr is not closed.
    out_ = stderr;
    return;
  }
  out_ = std::fopen(path.c_str(), "w");
  if (!out_) throw std::runtime_error("cannot write the trace " + path + ": " + std::strerror(errno));
  owned_ = true;
}

Trace::~Trace() {
  if (owned_) std::fclose(out_);
}

void Trace::line(const std::string& json) {
  std::lock_guard lock(mutex_);
  std::fwrite(json.data(), 1, json.size(), out_);
  std::fputc('\n', out_);
  // Flushed line by line, so that the lines already recorded survive a crash of the program.
  std::fflush(out_);
}

namespace {

// Gives an object that is still open: head(5, "bell") is {"t":5,"ev":"bell" and the caller adds
// its fields and the closing brace. `ev` is not escaped, so it must be plain text.
std::string head(std::uint64_t t, std::string_view ev) {
  return "{\"t\":" + std::to_string(t) + ",\"ev\":\"" + std::string(ev) + "\"";
}

}  // namespace

void Trace::wait(std::uint64_t t, WaitFor what, const Picture& screen) {
  std::string json = head(t, "wait") + ",\"for\":\"" + std::string(wait_name(what)) + "\",\"screen\":[";
  const auto rows = text_rows(screen);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) json.push_back(',');
    json += json_string(rows[i]);
  }
  line(json + "]}");
}

void Trace::entry(std::uint64_t t, std::string_view cp437_text, std::optional<float> value,
                  std::string_view rejection) {
  // The result is a number when there is a value, else the rejection as a string; a value that is
  // not finite comes out as null.
  line(head(t, "entry") + ",\"text\":" + json_string(utf8_from_cp437(cp437_text)) + ",\"result\":" +
       (value ? json_number(*value) : json_string(utf8_from_cp437(rejection))) + "}");
}

void Trace::tone(std::uint64_t t, std::uint8_t kind, std::uint16_t ticks, std::uint16_t divisor) {
  line(head(t, "tone") + ",\"kind\":" + std::to_string(kind) + ",\"ticks\":" + std::to_string(ticks) +
       ",\"divisor\":" + std::to_string(divisor) + "}");
}

void Trace::speaker_off(std::uint64_t t) { line(head(t, "speaker") + ",\"on\":false}"); }

void Trace::bell(std::uint64_t t) { line(head(t, "bell") + "}"); }

void Trace::end(std::uint64_t t, std::uint16_t code) {
  line(head(t, "end") + ",\"code\":" + std::to_string(code) + "}");
}

// ---- PNG ---------------------------------------------------------------------------------------

namespace {

// libpng reports its errors by longjmp; nothing with a destructor lives in this frame.
bool encode_png(std::FILE* file, const Picture& screen) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in a libpng call below comes back to this line with a value other than zero. png and
  // info are not assigned between here and the clean-up, so they still hold what is to be
  // destroyed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // One palette index in each byte, so a row of pixels goes out just as it is stored.
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = screen.colours[static_cast<std::size_t>(i)].r;
    palette[i].green = screen.colours[static_cast<std::size_t>(i)].g;
    palette[i].blue = screen.colours[static_cast<std::size_t>(i)].b;
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    // libpng takes rows as non-const pointers but does not change them.
    auto* row = const_cast<png_bytep>(screen.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Picture& screen) {
  // Looked at before the file is opened, so a broken picture leaves an older file at `path` alone.
  for (const std::uint8_t p : screen.pixels)
    if (p > 15) return false;  // not a colour index: the picture is broken
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = encode_png(file, screen);
  // Buffered bytes may fail only at the flush or the close, on a full disk for example, so both
  // decide the result.
  if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
  if (std::fclose(file) != 0) ok = false;
  // An incomplete file is removed rather than left to pass for a screen.
  if (!ok) std::remove(path.c_str());
  return ok;
}

// ---- Screens -----------------------------------------------------------------------------------

ScreenShots::ScreenShots(std::string dir) : dir_(std::move(dir)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_))
    throw std::runtime_error("cannot make the screens directory " + dir_ +
                             (ec ? ": " + ec.message() : ": not a directory"));
}

void ScreenShots::shot(const Picture& screen) {
  char name[32];
  // With count_ at 0 the name is 0001.png; past 9999 the number just grows longer.
  std::snprintf(name, sizeof name, "%04d.png", count_ + 1);
  const std::string path = (std::filesystem::path(dir_) / name).string();
  if (!write_png(path, screen)) throw std::runtime_error("cannot write the screen " + path);
  // Counted only after success, so a failed shot leaves no gap in the numbers.
  ++count_;
}

// ---- Printer -----------------------------------------------------------------------------------

std::uint16_t printer_error(int e, bool opening) {
  switch (e) {
    case ENOSPC: return err::kOutOfPaper;
    case EACCES:
    case EROFS:
    case EPERM: return err::kPermissionDenied;
    case ENOENT:
    case ENXIO:
    case ENODEV: return err::kDeviceUnavailable;
    case EIO: return err::kDeviceFault;
    // For other errors the moment decides: unavailable if the target was being opened, an I/O
    // error if it was being written.
    default: return opening ? err::kDeviceUnavailable : err::kDeviceIoError;
  }
}

Printer::Printer(std::string target) : target_(std::move(target)) {
  if (target_ == "-") fd_ = STDOUT_FILENO;
}

Printer::~Printer() {
  if (owned_) ::close(fd_);
}

std::uint16_t Printer::write(std::string_view cp437_bytes) {
  if (cp437_bytes.empty()) return 0;
  if (fd_ < 0) {
    // Opened only now, so that a run that never prints never touches the target.
    const int fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // fd_ stays negative, so the next write tries to open the target again.
    if (fd < 0) return printer_error(errno, true);
    fd_ = fd;
    owned_ = true;
  }
  const std::string bytes = utf8_from_cp437(cp437_bytes);
  std::size_t done = 0;
  // write(2) may take only a part: if it takes 60 of 100 bytes, the next turn sends the 40 from
  // offset 60.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // What was written before the error stays written, so repeating the whole call would print
      // that part twice.
      return printer_error(errno, false);
    }
    if (n == 0) return err::kDeviceIoError;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace dim
