// The recording of the speaker as a WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "os/files.h"

namespace dim {

// A WAV file of 16-bit mono samples at 48000 Hz. The header is written at open with the sizes of
// an empty recording and completed when the writer closes, also when the program ends early by
// an exception.
class WavWriter {
 public:
  explicit WavWriter(const char* path);  // throws std::runtime_error when it cannot be opened
  // Into a file opened already (os::WrittenFile::output), which it empties; throws as above.
  WavWriter(std::string path, os::WrittenFile file);
  ~WavWriter();
  // Never throws; a failed write is remembered (ok() turns false) and later writes are dropped.
  void write(const std::int16_t* samples, std::size_t n);
  // n samples of silence, as write() would put them.
  void write_silence(std::uint64_t n);
  // Completes the header and closes the file; false if anything failed. Runs once.
  bool close();
  bool ok() const { return ok_; }
  // Empty while everything could be written; else what went wrong, naming the file.
  const std::string& failure() const { return failure_; }
  std::uint64_t samples_written() const { return samples_; }
  // The file holds as much as its header can tell (about 12 hours): later samples are dropped.
  bool full() const;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

 private:
  void fail(std::error_code error);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::uint64_t samples_ = 0;
  bool ok_ = true;
  std::string failure_;
};

}  // namespace dim
