/*
 * Appends printed text to the target as UTF-8 and turns system errors into the machine's 16-bit
 * error codes, with 0 for success. Standard output is attached in the constructor; a path waits
 * for the first write that has text, and the file then serves the later writes too.
 */
#include "platform/recording/printer.h"

#include <initializer_list>
#include <string>

#include "machine/cp437.h"
#include "machine/errors.h"

namespace dim {

// ---- Printer -----------------------------------------------------------------------------------

std::uint16_t printer_error(std::error_code e, bool opening) {
  using std::errc;
  const auto any_of = [&](std::initializer_list<errc> kinds) {
    for (const errc kind : kinds)
      if (e == kind) return true;
    return false;
  };
  if (e == errc::no_space_on_device) return err::kOutOfPaper;
  if (any_of({errc::permission_denied, errc::read_only_file_system, errc::operation_not_permitted}))
    return err::kPermissionDenied;
  if (any_of(
          {errc::no_such_file_or_directory, errc::no_such_device_or_address, errc::no_such_device}))
    return err::kDeviceUnavailable;
  if (e == errc::io_error) return err::kDeviceFault;
  // An error outside the groups above is judged by when it came: too many open files, for one,
  // gives kDeviceUnavailable from an open and kDeviceIoError from a write.
  return opening ? err::kDeviceUnavailable : err::kDeviceIoError;
}

Printer::Printer(std::string target) : target_(std::move(target)) {
  if (target_ == "-") file_ = os::WrittenFile::standard_output();
}

Printer::~Printer() = default;

std::uint16_t Printer::write(std::string_view cp437_bytes) {
  // An empty write succeeds without opening anything, so a bad path shows up only with the first
  // real text.
  if (cp437_bytes.empty()) return 0;
  if (!file_.is_open()) {
    // Opened only now, so that a run that never prints never touches the target.
    std::error_code error;
    file_ = os::WrittenFile::appending(target_, error);
    if (error) return printer_error(error, true);
  }
  if (const std::error_code error = file_.write(utf8_from_cp437(cp437_bytes)))
    return printer_error(error, false);
  return 0;
}

}  // namespace dim
