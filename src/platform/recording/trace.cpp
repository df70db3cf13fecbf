/*
 * Turns each event into one JSON object and hands it to line(), which holds the mutex while it
 * writes, so that lines from two threads never mix. The text is built before the lock is taken:
 * lines stand in the order in which the threads reach line(), which need not be the order of their
 * ticks. The first failure is kept in failure_ and silences the trace from then on.
 */
#include "platform/recording/trace.h"

#include <stdexcept>

#include "machine/cp437.h"
#include "os/files.h"
#include "platform/recording/json.h"

namespace dim {

// A row that shows "HI" and then blanks gives "HI", and a blank row gives an empty string. Taking
// single bytes off the end is sound, since the byte of a space never occurs inside a longer UTF-8
// sequence.
std::array<std::string, kTextRows> text_rows(const Picture& picture) {
  std::array<std::string, kTextRows> rows;
  for (int r = 0; r < kTextRows; ++r) {
    std::string& row = rows[static_cast<std::size_t>(r)];
    // Each cell as the glyph it shows, so that a row has one character per column.
    for (const std::uint8_t c : picture.text[static_cast<std::size_t>(r)])
      append_utf8(row, unicode_of(c));
    while (!row.empty() && row.back() == ' ') row.pop_back();
  }
  return rows;
}

// ---- Trace -------------------------------------------------------------------------------------

Trace::Trace(const std::string& path) : name_(path == "-" ? "on standard error" : path) {
  if (path == "-") {
    out_ = stderr;
    return;
  }
  os::clear_error();
  out_ = std::fopen(path.c_str(), "wb");  // the same bytes, "\n" line ends, on every system
  if (!out_)
    throw std::runtime_error("cannot write the trace " + path + ": " + os::last_error().message());
  owned_ = true;
}

Trace::~Trace() {
  if (owned_) std::fclose(out_);
}

void Trace::line(std::string json) {
  std::lock_guard lock(mutex_);
  // Keeps the reason of the first failure, which a later one would otherwise replace.
  if (!failure_.empty()) return;
  json.push_back('\n');
  if (const std::error_code error = os::write_through(out_, json))
    failure_ = "cannot write the trace " + name_ + ": " + error.message();
}

std::string Trace::failure() const {
  // Another thread may be setting the text in line(), so it is copied under the lock.
  std::lock_guard lock(mutex_);
  return failure_;
}

namespace {

// Leaves the object open for the caller to add its fields and the closing brace: head(120, "bell")
// gives {"t":120,"ev":"bell" and bell() adds only the brace. `ev` goes in unescaped, so it must
// need no escaping.
std::string head(std::uint64_t t, std::string_view ev) {
  return "{\"t\":" + std::to_string(t) + ",\"ev\":\"" + std::string(ev) + "\"";
}

}  // namespace

void Trace::wait(std::uint64_t t, WaitFor what, const Picture& picture) {
  std::string json =
      head(t, "wait") + ",\"for\":\"" + std::string(wait_name(what)) + "\",\"screen\":[";
  const auto rows = text_rows(picture);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) json.push_back(',');
    json += json_string(rows[i]);
  }
  line(json + "]}");
}

void Trace::entry(std::uint64_t t, std::string_view cp437_text, std::optional<float> value,
                  std::string_view rejection) {
  // The type of "result" tells the outcome: a number for a value, a string for a rejection. The
  // test is for presence, so an entry of 0 is still a number.
  line(head(t, "entry") + ",\"text\":" + json_string(utf8_from_cp437(cp437_text)) + ",\"result\":" +
       (value ? json_number(*value) : json_string(utf8_from_cp437(rejection))) + "}");
}

void Trace::tone(std::uint64_t t, ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) {
  line(head(t, "tone") + ",\"kind\":" + std::to_string(static_cast<int>(kind)) +
       ",\"ticks\":" + std::to_string(ticks) + ",\"divisor\":" + std::to_string(divisor) + "}");
}

void Trace::speaker_off(std::uint64_t t) { line(head(t, "speaker") + ",\"on\":false}"); }

void Trace::bell(std::uint64_t t) { line(head(t, "bell") + "}"); }

void Trace::end(std::uint64_t t, std::uint16_t code) {
  line(head(t, "end") + ",\"code\":" + std::to_string(code) + "}");
}

}  // namespace dim
