// The printer of the printer copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "os/files.h"

namespace dim {

// The printer of the printer copy: code page 437 turned into UTF-8, each write passed through
// at once; a failure is the run-time error of the device.
class Printer {
 public:
  explicit Printer(std::string target);  // "-": standard output; a path is opened for appending on
                                         // the first write
  ~Printer();
  std::uint16_t write(std::string_view cp437_bytes);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

 private:
  std::string target_;
  os::WrittenFile file_;
};

// The run-time error of a printer failure, from the system's error; `opening` for a failure to
// open the device, which makes it unavailable rather than faulty.
std::uint16_t printer_error(std::error_code error, bool opening);

}  // namespace dim
