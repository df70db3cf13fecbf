// The variables the command-string fuzzers let their input reference, and the way the input
// picks them: byte 0x01 followed by a selector byte stands for the reference to variable
// selector % count; every other byte (0x01 before a selector past the table too) passes as it is,
// so hand-made references with any type code and identifier still reach the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "notation/grammar.h"

namespace dim::fuzz {

struct Variables {
  VariableTable table;
  std::vector<std::uint16_t> refs_id;
  std::vector<VarType> refs_type;

  void add(VarValue v) {
    const VarType t = type_of(v);
    refs_id.push_back(table.add(std::move(v)));
    refs_type.push_back(t);
  }
  Cp437Text ref(std::size_t i) const { return variable_reference(refs_id[i], refs_type[i]); }

  // `music` chooses the text variables' contents.
  explicit Variables(bool music) {
    add(std::int16_t{0});
    add(std::int16_t{1});
    add(std::int16_t{-1});
    add(std::int16_t{32767});
    add(std::int16_t{-32768});
    add(std::int16_t{200});
    add(0.5f);
    add(-2.5f);
    add(3.0e9f);
    add(std::numeric_limits<float>::infinity());
    add(std::numeric_limits<float>::quiet_NaN());
    add(65535.4f);
    add(2.5);
    add(-32768.5);
    add(1.0e300);
    add(2147483647.5);
    // A text that runs itself through X.
    const std::size_t self = refs_id.size();
    add(Cp437Text{});
    table[refs_id[self]] = (music ? "C" : "R1") + Cp437Text("X") + ref(self);
    add(music ? Cp437Text("T255L64CDEFGAB") : Cp437Text("BM0,0NU5P1,2"));
    add(music ? Cp437Text("MBO6N84.") : Cp437Text("S255TA45R100"));
    add(Cp437Text{});  // the empty text
    // A text whose own references reach the numbers.
    const std::size_t nested = refs_id.size();
    add(Cp437Text{});
    table[refs_id[nested]] = (music ? "T=" + ref(5) : "C=" + ref(1)) + "X" + ref(self + 1);
  }

  Cp437Text expand(const std::uint8_t* data, std::size_t size) const {
    Cp437Text out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0x01 && i + 1 < size && data[i + 1] < 2 * refs_id.size()) {
        out += ref(data[i + 1] % refs_id.size());
        ++i;
      } else {
        out.push_back(static_cast<char>(data[i]));
      }
    }
    return out;
  }
};

}  // namespace dim::fuzz
