// Template parts of the command-string grammar.
#pragma once

#include "machine/errors.h"

namespace dim {

template <class Operation>
const CommandRow<Operation>& find_command(std::span<const CommandRow<Operation>> table,
                                          std::uint8_t c) {
  for (const auto& row : table) {
    if ((row.character & 0x7F) == (c & 0x7F)) return row;
  }
  throw RuntimeError(err::kIllegalFunctionCall);
}

}  // namespace dim
