// The program's standard streams: whether each is a terminal, whole writes to them, and standard
// error held back while a screen is drawn on the terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace dim::os {

enum class StandardStream : std::uint8_t { Input, Output, Error };

bool is_terminal(StandardStream stream);

// Writes all of `bytes`, going on after interruptions, unless the run was told to end meanwhile
// (a write that blocks, to a terminal nobody reads, must not hold the end up); false then and
// on failure.
bool write_all(StandardStream stream, std::string_view bytes);

// A stream of its own on standard error as it is now: it stays there while standard error is
// held (below). Standard error itself when that is a terminal, or when no copy can be made.
std::FILE* standard_error_copy();

// A write to a pipe whose reader has gone fails, rather than ending the process.
void ignore_broken_pipe();

// What is written to standard error goes into a pipe while one is held (the libraries beneath
// write there, over a screen drawn on the terminal); release() puts standard error back and
// returns what was written meanwhile (a full pipe dropped the rest: standard error never
// blocks).
class StderrHold {
 public:
  StderrHold() = default;
  ~StderrHold() { (void)release(); }
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;

  void hold();  // nothing happens when it cannot be held, or is held already
  std::string release();

 private:
  int saved_ = -1;
  int pipe_ = -1;  // the pipe's reading end
};

}  // namespace dim::os
