# Writes the compiled catalogues FOLDER/LANG/LC_MESSAGES/dimmelborg.mo of each of LANGUAGES
# (comma-separated) into OUTPUT, a source that the Windows program is built with:
#   cmake -DLANGUAGES=sv -DFOLDER=build/locale -DOUTPUT=built_in_catalogues.cpp -P this
string(REPLACE "," ";" languages "${LANGUAGES}")
set(arrays "")
set(entries "")
foreach(lang ${languages})
  file(READ ${FOLDER}/${lang}/LC_MESSAGES/dimmelborg.mo hex HEX)
  file(SIZE ${FOLDER}/${lang}/LC_MESSAGES/dimmelborg.mo size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 16 bytes, so that the source stays readable to the tools that show it (CMake's
  # expressions have no counted repetition).
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  string(MAKE_C_IDENTIFIER ${lang} id)
  string(APPEND arrays "const unsigned char k_${id}[${size}] = {\n    ${bytes}};\n")
  string(APPEND entries "      {\"${lang}\", as_text(k_${id})},\n")
endforeach()
file(WRITE ${OUTPUT}.new
"// Generated from po/ by cmake/built_in_catalogues.cmake.
#include \"os/built_in_catalogues.h\"

namespace dim::os {

namespace {

${arrays}
template <std::size_t n>
std::string_view as_text(const unsigned char (&bytes)[n]) {
  return {reinterpret_cast<const char*>(bytes), n};
}

}  // namespace

std::span<const BuiltInCatalogue> built_in_catalogues() {
  static const BuiltInCatalogue catalogues[] = {
${entries}  };
  return catalogues;
}

}  // namespace dim::os
")
file(RENAME ${OUTPUT}.new ${OUTPUT})
