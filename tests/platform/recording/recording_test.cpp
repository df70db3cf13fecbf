/*
 * Pictures, trace lines and printer text are written to disk and then read back through libpng,
 * nlohmann's JSON parser or as plain bytes, so the tests judge what a reader of the files would
 * get. A Picture filled by hand is the input for both the images and the trace's screen text. The
 * Trace is destroyed before its file is read, while the Printer's file is read with the Printer
 * still alive, since each write has to be there at once. The number and string writers are also
 * tried on their own, as one bad token would spoil a whole trace line.
 */
#include "platform/recording/json.h"
#include "platform/recording/plain_png.h"
#include "platform/recording/printer.h"
#include "platform/recording/screen_pictures.h"
#include "platform/recording/trace.h"

#include <gtest/gtest.h>

#include <png.h>
#include "support/temp_dir.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace dim {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

using test::TempDir;

// Binary mode keeps "\r\n" as it was written, which the printer tests compare. A file that cannot
// be opened gives an empty string, so a missing file shows up as a failed comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ordered_json keeps the keys in the order of the file; plain json would sort them and hide
// whether "t" and "ev" come first. A line that is not JSON, an empty one included, throws and
// fails the test.
std::vector<ordered_json> read_lines(const std::string& path) {
  std::vector<ordered_json> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(ordered_json::parse(line));
  return lines;
}

// One byte goes into one cell, from column 0 on, and the cells after the text keep what they had.
// Nothing is checked here: the row must exist and the text must fit in it.
void put_text(Picture& p, int row, std::string_view cp437) {
  for (std::size_t i = 0; i < cp437.size(); ++i)
    p.text[static_cast<std::size_t>(row)][i] = static_cast<std::uint8_t>(cp437[i]);
}

// ---- PNG ---------------------------------------------------------------------------------------

struct PngImage {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;
};

// For palette images only: pixels come back as one index a byte, row after row, so pixel (x, y) is
// at y * width + x. Throws if the file cannot be opened or libpng rejects it.
PngImage read_png(const std::string& path) {
  PngImage img;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports a fault by jumping back to this point, where
  // setjmp then returns nonzero. The structures and the file are released here because the normal
  // end of the function is never reached.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    throw std::runtime_error("bad PNG " + path);
  }
  png_init_io(png, f);
  png_read_info(png, info);
  img.width = png_get_image_width(png, info);
  img.height = png_get_image_height(png, info);
  img.bit_depth = png_get_bit_depth(png, info);
  img.colour_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int n = 0;
  // The palette libpng hands out belongs to its own structures, so it is copied before they are
  // destroyed.
  if (png_get_PLTE(png, info, &plte, &n)) img.palette.assign(plte, plte + n);
  png_set_packing(png);  // indexes as bytes, whatever the depth
  png_read_update_info(png, info);
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
  for (png_uint_32 y = 0; y < img.height; ++y)
    png_read_row(png, img.pixels.data() + y * img.width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return img;
}

// Both writers: libpng's, and the plain one of builds without libpng.
TEST(Png, IsIndexedWithTheSixteenColoursAndTheRastersIndexes) {
  Picture p;
  // Each channel runs differently, so that swapped channels cannot pass: colour 5 is red 80, green
  // 250, blue 15. The largest product, 15 * 16 = 240, still fits a byte.
  for (int i = 0; i < 16; ++i)
    p.colours[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 16),
                                              static_cast<std::uint8_t>(255 - i),
                                              static_cast<std::uint8_t>(i * 3)};
  // Neighbours differ, so two indexes packed into a byte in the wrong order would show: row 0
  // begins 0, 7, 14, 5. The step of 3 a row makes a shifted or repeated row show too, and all
  // sixteen indexes occur.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      p.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);

  TempDir dir;
  ASSERT_TRUE(write_png(dir / "s.png", p));
  {
    const std::string plain = plain_png(p);
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // read_png opens it.
    std::ofstream(dir / "plain.png", std::ios::binary)
        .write(plain.data(), static_cast<std::streamsize>(plain.size()));
  }
  for (const char* name : {"s.png", "plain.png"}) {
    SCOPED_TRACE(name);
    const PngImage img = read_png(dir / name);
    EXPECT_EQ(img.width, 640u);
    EXPECT_EQ(img.height, 200u);
    EXPECT_EQ(img.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(img.palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(img.palette[i].red, p.colours[i].r) << i;
      EXPECT_EQ(img.palette[i].green, p.colours[i].g) << i;
      EXPECT_EQ(img.palette[i].blue, p.colours[i].b) << i;
    }
    EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), p.pixels.begin()));
  }

  // write_png makes no directories and reports the failure by its result, without throwing.
  EXPECT_FALSE(write_png(dir / "missing/s.png", p));
}

TEST(ScreenPictures, AreNumberedInOrderInADirectoryMadeForThem) {
  TempDir dir;
  ScreenPictures shots(dir / "a/b");
  Picture p;
  shots.shot(p);
  // Only the second picture has this pixel, at index 4 * 640 + 3 = 2563 of its file: a shot takes
  // the picture as it is at that moment.
  p.at(3, 4) = 9;
  shots.shot(p);
  EXPECT_TRUE(fs::exists(dir / "a/b/0001.png"));
  EXPECT_EQ(read_png(dir / "a/b/0002.png").pixels[4 * 640 + 3], 9);
  EXPECT_FALSE(fs::exists(dir / "a/b/0003.png"));

  // A file where the directory should be.
  std::ofstream(dir / "file") << "x";
  // The fault comes out of the constructor, before any shot is taken.
  EXPECT_THROW(ScreenPictures(dir / "file"), std::runtime_error);
}

// ---- Trace -------------------------------------------------------------------------------------

TEST(Trace, WritesOneJsonObjectALineWithTimeAndEventFirst) {
  TempDir dir;
  Picture screen;
  put_text(screen, 0, "Du \x84r i ett \"hus\" \\ ");  // trailing blank goes
  // The last row, filled to its last column: there is no blank to trim, and a row or column left
  // out would show.
  put_text(screen, 24, std::string(80, 'x'));
  screen.text[5][0] = 0x01;  // a control code shows its glyph
  {
    // The block ends the Trace before its file is read. The times run from 7 to 13 without a gap,
    // so line i must carry 7 + i.
    Trace trace(dir / "t.jsonl");
    trace.wait(7, WaitFor::Paused, screen);
    trace.entry(8, "1.0000001", 1.00000012f, "");
    // An entry without a value has its message as the result, so "result" is a number in one line
    // and a string in the next.
    trace.entry(9, "\x86\"", std::nullopt, "Redo from start");
    trace.tone(10, ToneKind::Note, 36, 2711);
    trace.speaker_off(11);
    trace.bell(12);
    // Above 32767 on purpose: held in a signed 16-bit number this code would come out as -32755.
    trace.end(13, 32781);
  }
  const auto lines = read_lines(dir / "t.jsonl");
  ASSERT_EQ(lines.size(), 7u);
  const std::vector<std::string> events = {"wait",    "entry", "entry", "tone",
                                           "speaker", "bell",  "end"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto it = lines[i].begin();
    ASSERT_EQ(it.key(), "t");
    EXPECT_EQ(*it, 7 + i);
    ++it;
    ASSERT_EQ(it.key(), "ev");
    EXPECT_EQ(*it, events[i]);
  }

  const auto& wait = lines[0];
  EXPECT_EQ(wait["for"], "paused");
  ASSERT_EQ(wait["screen"].size(), 25u);
  EXPECT_EQ(wait["screen"][0], "Du är i ett \"hus\" \\");
  EXPECT_EQ(wait["screen"][1], "");
  EXPECT_EQ(wait["screen"][5], "☺");
  EXPECT_EQ(wait["screen"][24], std::string(80, 'x'));

  EXPECT_EQ(lines[1]["text"], "1.0000001");
  EXPECT_EQ(lines[1]["result"].get<float>(), 1.00000012f);
  EXPECT_EQ(lines[2]["text"], "å\"");
  EXPECT_EQ(lines[2]["result"], "Redo from start");
  // Compared as a whole object, so an extra key or another order of keys fails as well.
  EXPECT_EQ(lines[3],
            ordered_json::parse(R"({"t":10,"ev":"tone","kind":1,"ticks":36,"divisor":2711})"));
  EXPECT_EQ(lines[4]["on"], false);
  // A bell has nothing but its time and its event name.
  EXPECT_EQ(lines[5].size(), 2u);
  EXPECT_EQ(lines[6]["code"], 32781);
}

TEST(Trace, NumbersAreTheShortestTextThatReadsBackAsTheSameFloat) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.0f, "1"},
      {0.0f, "0"},
      {-3.0f, "-3"},
      {12.0f, "12"},
      {1.5f, "1.5"},
      {0.1f, "0.1"},
      {1.00000012f, "1.0000001"},
      {65536.0f, "65536"},
      {3.40282347e38f, "3.4028235e+38"},
  };
  // The text must be exact, read back to the same float and be valid JSON. For 1.00000012f the
  // neighbouring floats are 1 and about 1.00000024, so "1.0000001" is already enough to tell it
  // apart.
  for (const auto& c : cases) {
    const std::string text = json_number(c.value);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value) << text;
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
  }
  // Only the way back is checked here, not the text itself.
  const float tiny = 1e-45f;  // the smallest subnormal
  EXPECT_EQ(std::strtof(json_number(tiny).c_str(), nullptr), tiny);
}

// Where the library has no floating-point to_chars (wasm's), the trace's numbers come from
// printf and strtof: the same texts, over the values an entry gives and floats of every kind.
TEST(Trace, NumbersWithoutToCharsAreTheSameTexts) {
  // A failed ASSERT leaves only this lambda, so the loops below go on and report further values.
  // to_chars writes no terminating zero, hence the string is built from both ends.
  auto same = [](float v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    ASSERT_EQ(ec, std::errc());
    ASSERT_EQ(shortest_float_text(v), std::string(buf, end)) << std::hexfloat << v;
  };
  for (int i = -1000; i <= 100000; ++i) {
    same(static_cast<float>(i));
    same(static_cast<float>(i) / 10);
  }
  // At a power of two the floats below lie closer together than those above, which is where a
  // search for the shortest text easily goes wrong. The range runs from the smallest subnormal to
  // the largest exponent.
  for (int e = -149; e <= 127; ++e) same(std::ldexp(1.0f, e));  // the powers of two
  // A fixed start makes the sequence, and so any failure, the same on every run. The
  // multiplication wraps modulo 2^32, and the results are taken as bit patterns, which reaches
  // large, tiny and negative floats alike.
  std::uint32_t bits = 12345;
  for (int i = 0; i < 300000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // Infinities and NaNs turn up among the patterns and are passed over, having no JSON number.
    if (std::isfinite(v)) same(v);
  }
  same(3.40282347e38f);
  same(1e-45f);
  // to_chars gives "-0" here. Comparing values would not notice a lost sign, since -0 equals 0;
  // comparing texts does.
  same(-0.0f);
}

TEST(Trace, StringsEscapeQuotesBackslashesAndControls) {
  const std::string raw = std::string("a\"b\\c\n\t\x01") + '\x7f' + "å";
  const std::string lit = json_string(raw);
  EXPECT_EQ(nlohmann::json::parse(lit).get<std::string>(), raw);
  // A raw line break inside a string would cut one trace object into two lines.
  EXPECT_EQ(lit.find('\n'), std::string::npos);
}

// ---- Printer -----------------------------------------------------------------------------------

TEST(Printer, AppendsUtf8ToAFileOpenedOnTheFirstWrite) {
  TempDir dir;
  const std::string path = dir / "lpt";
  Printer printer(path);
  EXPECT_FALSE(fs::exists(path));  // nothing printed, nothing touched
  // Written after the Printer is made but before it prints: the old line survives only if the
  // first write opens the file for appending.
  std::ofstream(path) << "old\n";
  EXPECT_EQ(printer.write("Du \x84r\r\n"), 0);
  EXPECT_EQ(read_file(path), "old\nDu är\r\n");  // each write reaches the file at once
  EXPECT_EQ(printer.write("1"), 0);
  EXPECT_EQ(read_file(path), "old\nDu är\r\n1");
}

TEST(Printer, FailuresBecomeDeviceErrors) {
  // On Linux this device opens normally and fails every write for lack of space, so the error has
  // to be noticed in the write itself.
  Printer full("/dev/full");
  EXPECT_EQ(full.write("x"), 27);  // out of paper

  TempDir dir;
  Printer missing(dir / "no/such/dir/lpt");
  EXPECT_EQ(missing.write("x"), 68);  // device unavailable
  EXPECT_EQ(missing.write("x"), 68);  // and still, not a crash on the next write

  Printer directory(dir / "");
  EXPECT_EQ(directory.write("x"), 68);  // cannot be opened at all
}

// clang-format off
TEST(Printer, SystemErrorsMapOntoTheDeviceErrors) {
  // The numbers are errno values, and opening tells whether the fault came from opening the file
  // or from writing to it. Errors with no closer match, such as EINVAL, end up as 57.
  const struct {
    int e;
    bool opening;
    std::uint16_t error;
  } cases[] = {
      {ENOSPC, false, 27}, {EACCES, false, 70}, {EROFS, true, 70},   {EPERM, false, 70},
      {ENOENT, true, 68},  {ENXIO, false, 68},  {ENODEV, false, 68}, {EIO, false, 25},
      {EPIPE, false, 57},  {EINVAL, false, 57}, {EISDIR, true, 68},
  };
  // As the C library reports them and as the system does.
  for (const auto& c : cases)
    for (const std::error_category* category : {&std::generic_category(), &std::system_category()})
      EXPECT_EQ(printer_error(std::error_code(c.e, *category), c.opening), c.error)
          << c.e << " " << c.opening << " " << category->name();
  // A device that takes nothing without saying why.
  EXPECT_EQ(printer_error(std::io_errc::stream, false), 57);
}
// clang-format on

}  // namespace
}  // namespace dim
