// The program's standard streams: whether each is a terminal, whole writes to them, and standard
// error held back while a screen is drawn on the terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace dim::os {

enum class StandardStream : std::uint8_t { Input, Output, Error };

bool is_terminal(StandardStream stream);

// Opens /dev/null on each of the three standard descriptors that is closed, so that the first
// file or pipe the program opens never takes the place of one (a closed standard input read as
// the wake-up pipe would hang). Called first thing; false when one could not be opened.
bool open_closed_standard_streams();

// Writes all of `bytes`, going on after interruptions, unless the run was told to end meanwhile
// (a write that blocks, to a terminal nobody reads, must not hold the end up); false then and
// on failure.
bool write_all(StandardStream stream, std::string_view bytes);
// The same, with the reason when it fails: errc::broken_pipe when the reader has gone (after
// ignore_broken_pipe()), errc::interrupted when the run was told to end.
std::error_code write_whole(StandardStream stream, std::string_view bytes);

// A write to a pipe whose reader has gone fails, rather than ending the process.
void ignore_broken_pipe();

// The standard streams of the C and C++ libraries pass their bytes as they are, with no line
// ends of the system's own put in, and standard error is written at once.
void binary_standard_streams();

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
