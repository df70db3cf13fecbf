// The command-string grammar that music strings and drawing strings share: reading characters,
// numbers, variable references and substrings of a text, one command at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "machine/cp437.h"

namespace dim {

// ---- Variables that command strings may reference ---------------------------------------------

// The type codes of a variable reference.
enum class VarType : std::uint8_t { Integer = 2, Text = 3, Single = 4, Double = 8 };

using VarValue = std::variant<std::int16_t, Cp437Text, float, double>;

// The program's table of variables that command strings may reference. A reference carries an
// index into this table; nothing is ever read through an identifier taken as an address.
class VariableTable {
 public:
  // Adds a variable and returns its identifier.
  std::uint16_t add(VarValue initial);
  VarValue& operator[](std::uint16_t id) { return vars_.at(id); }
  // The variable that a reference names, or nullptr when it names none of that type.
  const VarValue* find(std::uint16_t id, VarType type) const;

 private:
  std::vector<VarValue> vars_;
};

VarType type_of(const VarValue& v);

// The three-character text that designates a variable inside a command string: the type code,
// then the identifier, low byte first.
Cp437Text variable_reference(std::uint16_t id, VarType type);

// ---- Reading a command string -----------------------------------------------------------------

// A read position in one text.
class CommandCursor {
 public:
  CommandCursor() = default;
  explicit CommandCursor(std::string_view text) : text_(text) {}

  // The next character: blanks and tabs skipped, a to z read as A to Z. nullopt at the end.
  std::optional<std::uint8_t> next();
  // Puts the cursor back on the character that next() (or raw()) has just read.
  void back();
  // The next character as it stands, nothing skipped.
  std::optional<std::uint8_t> raw();
  std::size_t left() const { return text_.size() - pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t last_ = 0;  // where the last character read started
};

// One row of a notation's command table.
template <class Operation>
struct CommandRow {
  std::uint8_t character;
  bool takes_number;
  Operation operation;
};

// Looks a character up by its low seven bits; raises "Illegal function call" when none matches.
template <class Operation>
const CommandRow<Operation>& find_command(std::span<const CommandRow<Operation>> table,
                                          std::uint8_t c);

struct CommandNumber {
  bool present = false;
  std::int16_t value = 1;  // 1 when absent
};

// The number of a command that takes one (absent at the end of the text or before a letter).
CommandNumber read_command_number(CommandCursor& cur, const VariableTable& vars);
// A signed number starting with `first` (already read): "=" reference, "+" and "-" signs, digits.
std::int16_t read_signed_number(CommandCursor& cur, const VariableTable& vars, std::uint8_t first);
// The digit reader starting with `first` (already read): wraps in 16 bits, consumes a ";" after
// the digits, at most five digits (the fifth only at the very end of the text).
std::uint16_t read_digits(CommandCursor& cur, std::uint8_t first);
// A variable reference (three characters as they stand) and its value.
const VarValue& read_variable_reference(CommandCursor& cur, const VariableTable& vars);
// The value of a number variable as a command-string number ("Type mismatch" for a text).
std::int16_t number_value(const VarValue& v);
// The text of a text variable ("Type mismatch" for a number).
const Cp437Text& text_value(const VarValue& v);

}  // namespace dim

#include "notation/grammar_impl.h"
