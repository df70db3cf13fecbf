/*
 * Builds a whole PNG in memory as a string: signature, header, palette, image data and end mark.
 * plain_png prepares the data of each chunk, and chunk() frames it with its length and checksum.
 * The rows are first gathered into one buffer, because both the split into stored blocks and the
 * Adler-32 run over all of them together.
 */
#include "platform/recording/plain_png.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dim {

namespace {

// Each entry is the CRC-32 remainder of one byte value, worked out bit by bit at compile time, so
// that crc32 can take a byte per step.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = make_crc_table();

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = kCrcTable[(c ^ static_cast<std::uint8_t>(b)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFFu));
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Marks the place after the length: the CRC covers the type and the data, but not the length.
  const std::size_t start = out.size();
  out.append(type);
  out.append(data);
  put32(out, crc32(std::string_view(out).substr(start)));
}

}  // namespace

std::string plain_png(const Picture& screen) {
  std::string png("\x89PNG\r\n\x1a\n", 8);

  std::string header;
  put32(header, kScreenWidth);
  put32(header, kScreenHeight);
  // The explicit size keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no interlace
  chunk(png, "IHDR", header);

  std::string palette;
  for (const Rgb& c : screen.colours) {
    palette.push_back(static_cast<char>(c.r));
    palette.push_back(static_cast<char>(c.g));
    palette.push_back(static_cast<char>(c.b));
  }
  chunk(png, "PLTE", palette);

  // The rows, each after its filter byte (0: none).
  std::string raw;
  raw.reserve(static_cast<std::size_t>(kScreenHeight) * (kScreenWidth + 1));
  for (int y = 0; y < kScreenHeight; ++y) {
    raw.push_back('\0');
    // Pixels go out unchanged as palette indexes, so they must be below 16 to match the palette.
    const auto* row = screen.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
    raw.append(reinterpret_cast<const char*>(row), kScreenWidth);
  }
  // A zlib stream of stored blocks, at most 65535 bytes each, and the Adler-32 of the rows.
  std::string zlib("\x78\x01", 2);
  constexpr std::size_t kBlock = 65535;
  for (std::size_t at = 0; at < raw.size(); at += kBlock) {
    const std::size_t n = raw.size() - at < kBlock ? raw.size() - at : kBlock;
    // Only the last block carries the final flag. At 640x200 the rows take 200 x 641 = 128200
    // bytes: blocks of 65535 and 62665.
    zlib.push_back(at + n == raw.size() ? '\x01' : '\x00');
    const auto len = static_cast<std::uint16_t>(n);
    // Deflate wants the length and its complement low byte first, unlike the big-endian numbers of
    // put32.
    const auto nlen = static_cast<std::uint16_t>(~len);
    zlib.push_back(static_cast<char>(len & 0xFFu));
    zlib.push_back(static_cast<char>(len >> 8));
    zlib.push_back(static_cast<char>(nlen & 0xFFu));
    zlib.push_back(static_cast<char>(nlen >> 8));
    zlib.append(raw, at, n);
  }
  // Reducing both sums at every byte keeps them below 65536, so they pack into one 32-bit number.
  std::uint32_t a = 1, b = 0;
  for (const char ch : raw) {
    a = (a + static_cast<std::uint8_t>(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  put32(zlib, (b << 16) | a);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace dim
