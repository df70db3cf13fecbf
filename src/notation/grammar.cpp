// The command-string grammar shared by music and drawing strings.
#include "notation/grammar.h"

#include <cmath>

#include "machine/errors.h"

namespace dim {
namespace {

[[noreturn]] void fail(ErrorCode code = err::kIllegalFunctionCall) { throw RuntimeError(code); }

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Capitals are enough, because next() has already raised lower-case letters.
bool is_letter(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }

// The type codes a reference may carry; 0, 1, 5, 6 and 7 are never made.
bool is_type_code(std::uint8_t c) { return c == 2 || c == 3 || c == 4 || c == 8; }

// A floating value as a command-string number: rounded to nearest (halves to even) to a 32-bit
// integer, then its low 16 bits, with bit 15 set when the value is negative.
std::int16_t rounded_to_16(double v) {
  // NaN has to stop here: both range comparisons below are false for it, and the cast would be
  // undefined.
  if (!std::isfinite(v)) fail(err::kOverflow);
  const double r = std::nearbyint(v);
  // Beyond 32 bits the rounded value has no 32-bit form to cut from.
  if (r < -2147483648.0 || r > 2147483647.0) fail(err::kOverflow);
  const auto whole = static_cast<std::int32_t>(r);
  auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(whole) & 0xFFFFu);
  // For -40000 the low half is 0x63C0, which alone would read as 25536; with bit 15 set it is
  // 0xE3C0, or -7232.
  if (whole < 0) low = static_cast<std::uint16_t>(low | 0x8000u);
  return static_cast<std::int16_t>(low);
}

}  // namespace

// ---- Variables ----------------------------------------------------------------------------------

std::uint16_t VariableTable::add(VarValue initial) {
  // Ids are 16 bits wide, so 0xFFFF is the last one that can be given out.
  if (vars_.size() > 0xFFFF) throw RuntimeError(err::kOutOfMemory);
  vars_.push_back(std::move(initial));
  return static_cast<std::uint16_t>(vars_.size() - 1);
}

// An id that exists but holds another type gives null too, so a reference must match in both.
const VarValue* VariableTable::find(std::uint16_t id, VarType type) const {
  if (id >= vars_.size()) return nullptr;
  const VarValue& v = vars_[id];
  return type_of(v) == type ? &v : nullptr;
}

// The case numbers follow the order of the alternatives in VarValue; reordering those means
// changing this switch as well.
VarType type_of(const VarValue& v) {
  switch (v.index()) {
    case 0: return VarType::Integer;
    case 1: return VarType::Text;
    case 2: return VarType::Single;
    default: return VarType::Double;
  }
}

// read_variable_reference takes these three bytes apart in the same order: type, low byte, high
// byte. Id 0x1234 is stored as 0x34, then 0x12.
Cp437Text variable_reference(std::uint16_t id, VarType type) {
  Cp437Text r;
  r.push_back(static_cast<char>(type));
  r.push_back(static_cast<char>(id & 0xFF));
  r.push_back(static_cast<char>(id >> 8));
  return r;
}

// ---- The cursor ---------------------------------------------------------------------------------

std::optional<std::uint8_t> CommandCursor::next() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  if (pos_ >= text_.size()) return std::nullopt;
  // Set after the blanks are skipped, so back() returns to the character itself.
  last_ = pos_;
  auto c = static_cast<std::uint8_t>(text_[pos_++]);
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  return c;
}

// Undoes one read only; a second call without a read between stays at the same place.
void CommandCursor::back() { pos_ = last_; }

// Reference bytes are binary and may equal a blank or a lower-case letter, which next() would skip
// or change.
std::optional<std::uint8_t> CommandCursor::raw() {
  if (pos_ >= text_.size()) return std::nullopt;
  last_ = pos_;
  return static_cast<std::uint8_t>(text_[pos_++]);
}

// ---- Numbers ------------------------------------------------------------------------------------

CommandNumber read_command_number(CommandCursor& cur, const VariableTable& vars) {
  const auto c = cur.next();
  if (!c) return {};
  if (is_letter(*c)) {
    cur.back();  // the next command
    return {};
  }
  return {true, read_signed_number(cur, vars, *c)};
}

std::int16_t read_signed_number(CommandCursor& cur, const VariableTable& vars, std::uint8_t first) {
  // Signs are read in a loop: a long run of them must not grow the stack.
  bool negative = false;
  std::uint8_t c = first;
  while (c == '+' || c == '-') {
    // Each minus flips the sign, so "--5" gives 5.
    if (c == '-') negative = !negative;
    const auto n = cur.next();
    if (!n) fail();
    c = *n;
  }
  const std::uint16_t magnitude =
      c == '=' ? static_cast<std::uint16_t>(number_value(read_variable_reference(cur, vars)))
               : read_digits(cur, c);
  // Negating in unsigned arithmetic wraps instead of overflowing: a variable holding -5 has
  // magnitude 65531, and a minus before it gives 5.
  return static_cast<std::int16_t>(negative ? static_cast<std::uint16_t>(0u - magnitude)
                                            : magnitude);
}

// `first` must be the character just read from `cur`, since back() may return to it. When it is no
// digit the result is 0.
std::uint16_t read_digits(CommandCursor& cur, std::uint8_t first) {
  constexpr int kMaxDigits = 5;
  std::uint16_t value = 0;
  std::optional<std::uint8_t> c = first;
  int digits = 0;
  while (c && is_digit(*c)) {
    // Wraps at 16 bits: 70000 gives 4464.
    value = static_cast<std::uint16_t>(value * 10u + (*c - '0'));
    // Leading zeros count as digits too, so "00012" also has to end the text, trailing blanks
    // aside.
    if (++digits == kMaxDigits) {
      // A fifth digit must end the text.
      if (cur.next()) fail();
      return value;
    }
    c = cur.next();
  }
  // A semicolon ends the number and is consumed; any other character is left for the next read.
  if (c && *c != ';') cur.back();
  return value;
}

const VarValue& read_variable_reference(CommandCursor& cur, const VariableTable& vars) {
  // Checked first because the three raw() results are dereferenced without a test.
  if (cur.left() < 3) fail();
  const std::uint8_t type = *cur.raw();
  const std::uint8_t low = *cur.raw();
  const std::uint8_t high = *cur.raw();
  if (!is_type_code(type)) fail();
  const auto id = static_cast<std::uint16_t>(low | (high << 8));
  const VarValue* v = vars.find(id, static_cast<VarType>(type));
  if (!v) fail();
  return *v;
}

std::int16_t number_value(const VarValue& v) {
  switch (type_of(v)) {
    case VarType::Integer: return std::get<std::int16_t>(v);
    case VarType::Single: return rounded_to_16(static_cast<double>(std::get<float>(v)));
    case VarType::Double: return rounded_to_16(std::get<double>(v));
    case VarType::Text: break;
  }
  fail(err::kTypeMismatch);
}

// Returns a reference into the value, so the value must outlive its use.
const Cp437Text& text_value(const VarValue& v) {
  if (const auto* text = std::get_if<Cp437Text>(&v)) return *text;
  fail(err::kTypeMismatch);
}

}  // namespace dim
