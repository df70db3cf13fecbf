// Reading gettext's compiled catalogues: what msgfmt writes, in either byte order, and nothing
// outside the bytes whatever they hold.
#include "os/message_catalogue_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace dim::os {
namespace {

// A catalogue laid out as the format describes it: the header, the two tables, the strings.
std::string catalogue_bytes(const std::vector<std::pair<std::string, std::string>>& entries,
                            bool big_endian = false) {
  std::string out;
  // Appends 32 bits in the chosen order: 28 becomes 1c 00 00 00, or 00 00 00 1c when big-endian.
  const auto word = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      out += static_cast<char>((v >> shift) & 0xff);
    }
  };
  const auto n = static_cast<std::uint32_t>(entries.size());
  // The header is seven words, 28 bytes, and a table entry is two, a length and an offset. Five
  // entries put the translations at 68 and the first string at 108.
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * n;
  std::uint32_t at = translations + 8 * n;
  word(0x950412de);
  word(0);
  word(n);
  word(originals);
  word(translations);
  word(0);  // no hash table
  word(at);
  std::string strings;
  // All originals come before all translations, in the tables and among the strings alike. The
  // offset is taken before the string is added, and the length leaves out the NUL: the empty first
  // original is at 108 with length 0, the second at 109.
  for (int table = 0; table < 2; ++table) {
    for (const auto& [english, translated] : entries) {
      const std::string& s = table == 0 ? english : translated;
      word(static_cast<std::uint32_t>(s.size()));
      word(at + static_cast<std::uint32_t>(strings.size()));
      strings += s;
      strings += '\0';
    }
  }
  return out + strings;
}

// The explicit lengths 10 and 9 keep the NUL between singular and plural, where a plain literal
// would stop.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"{1}: no such option", "{1}: det finns ingen sådan flagga"},
    {std::string("file\0files", 10), std::string("fil\0filer", 9)},  // a plural
    {"menu\x04Quit", "Avsluta"},                                     // a context
    {"untranslated", ""},
};

TEST(MessageCatalogueFile, FindsEachPlainMessageInEitherByteOrder) {
  for (const bool big_endian : {false, true}) {
    const std::string bytes = catalogue_bytes(kEntries, big_endian);
    const auto file = MessageCatalogueFile::read(bytes);
    ASSERT_TRUE(file) << big_endian;
    EXPECT_STREQ(file->find("{1}: no such option"), "{1}: det finns ingen sådan flagga");
    EXPECT_EQ(file->size(), 1u);  // the header, the plural, the context and the empty one left out
    // Each of these is close to an entry: the singular of a plural, a message without its context,
    // the start of a longer one.
    for (const char* none : {"", "file", "Quit", "untranslated", "{1}: no such"})
      EXPECT_EQ(file->find(none), nullptr) << none;
  }
}

TEST(MessageCatalogueFile, RefusesBytesThatAreNoWholeCatalogue) {
  const std::string good = catalogue_bytes(kEntries);
  // Overwrites one word in little-endian order, the order of the good catalogue. Offsets 4, 8 and
  // 12 are the revision, the count and the originals' table; 28 + 4 is the first original's offset
  // and 28 + 8 the second's length. The table case also tries overflow: 0xfffffff0 plus 40 bytes
  // of entries wraps to 24 in 32 bits, which would seem to be inside.
  const auto with_word = [&](std::size_t offset, std::uint32_t v) {
    std::string bytes = good;
    for (unsigned i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return bytes;
  };
  std::string unended = good;
  // The last translation is empty, so this NUL is all it has and its length of 0 still fits.
  unended.back() = 'x';  // the last string's NUL gone
  // clang-format off
  const std::pair<const char*, std::string> cases[] = {
      {"empty",                   ""},
      {"another magic number",    with_word(0, 0x12345678)},
      {"a later major revision",  with_word(4, 0x10000)},
      {"more entries than room",  with_word(8, 0xffffffff)},
      {"a table outside",         with_word(12, 0xfffffff0)},
      {"a string outside",        with_word(28 + 4, 0xfffffffe)},
      {"a length past the end",   with_word(28 + 8, 0x7fffffff)},
      {"the last NUL missing",    unended},
  };
  // clang-format on
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(MessageCatalogueFile::read(bytes)) << what;
  // Every shorter prefix must be refused, even the one that lacks just the final NUL.
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_FALSE(MessageCatalogueFile::read(std::string_view(good).substr(0, size))) << size;
}

// The build's own Swedish catalogue, as msgfmt compiled it from po/sv.po.
TEST(MessageCatalogueFile, ReadsTheBuildsSwedishCatalogue) {
  const std::filesystem::path mo = std::filesystem::path(DIM_BINARY).parent_path() / "locale" /
                                   "sv" / "LC_MESSAGES" / "dimmelborg.mo";
  std::ifstream in(mo, std::ios::binary);
  ASSERT_TRUE(in) << mo;
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const auto file = MessageCatalogueFile::read(bytes);
  ASSERT_TRUE(file);
  EXPECT_STREQ(file->find("; see dimmelborg --help"), "; se dimmelborg --help");
  EXPECT_STREQ(file->find("the key script ran out while the program waits for a key"),
               "tangentskriptet tog slut medan programmet väntar på en tangent");
  std::ifstream po(std::filesystem::path(DIM_SOURCE_DIR) / "po" / "sv.po");
  std::size_t messages = 0;
  // The space after msgid keeps msgid_plural lines out of the count. Since the reader leaves out
  // plurals, contexts and empty translations, the sizes agree only while the catalogue has none of
  // these. Should the file not open, 0 - 1 wraps to a huge number and the comparison fails.
  for (std::string line; std::getline(po, line);) messages += line.starts_with("msgid ");
  EXPECT_EQ(file->size(), messages - 1);  // every message but the header
}

}  // namespace
}  // namespace dim::os
