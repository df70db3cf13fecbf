#include "platform/recording/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "machine/clocks.h"

namespace dim {

// ---- WavWriter ---------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kHeaderBytes = 44;
// The RIFF sizes are 32 bits wide: a longer recording stops there (about 12 hours).
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;

void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

std::array<unsigned char, kHeaderBytes> wav_header(std::uint32_t data_bytes) {
  std::array<unsigned char, kHeaderBytes> h{};
  unsigned char* p = h.data();
  std::copy_n("RIFF", 4, p);
  put32(p + 4, 36 + data_bytes);
  std::copy_n("WAVEfmt ", 8, p + 8);
  put32(p + 16, 16);  // size of the format chunk
  put16(p + 20, 1);   // PCM
  put16(p + 22, 1);   // mono
  put32(p + 24, kSampleRate);
  put32(p + 28, kSampleRate * 2);  // bytes per second
  put16(p + 32, 2);                // bytes per frame
  put16(p + 34, 16);               // bits per sample
  std::copy_n("data", 4, p + 36);
  put32(p + 40, data_bytes);
  return h;
}

}  // namespace

WavWriter::WavWriter(const char* path) : path_(path), file_(std::fopen(path, "wb")) {
  if (!file_)
    throw std::runtime_error("cannot open the WAV file " + path_ + ": " + std::strerror(errno));
  // The header goes out at once, so that a device that takes nothing is found before the run.
  const auto header = wav_header(0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
      std::fflush(file_) != 0) {
    const std::string reason = std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
    throw std::runtime_error("cannot write the WAV file " + path_ + ": " + reason);
  }
}

void WavWriter::fail() {
  if (ok_)
    failure_ = "cannot write the WAV file " + path_ + ": " + std::strerror(errno ? errno : EIO);
  ok_ = false;
}

WavWriter::~WavWriter() { close(); }

void WavWriter::write(const std::int16_t* samples, std::size_t n) {
  if (!file_ || !ok_) return;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, (kMaxDataBytes - samples_ * 2) / 2));
  unsigned char bytes[512];
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min(n - done, sizeof bytes / 2);
    for (std::size_t i = 0; i < chunk; ++i)
      put16(bytes + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
    errno = 0;
    if (std::fwrite(bytes, 2, chunk, file_) != chunk) {
      fail();
      return;
    }
    done += chunk;
    samples_ += chunk;
  }
}

bool WavWriter::close() {
  if (!file_) return ok_;
  errno = 0;
  if (std::fflush(file_) != 0) fail();
  if (ok_) {
    const auto header = wav_header(static_cast<std::uint32_t>(samples_ * 2));
    errno = 0;
    if (::pwrite(::fileno(file_), header.data(), header.size(), 0) !=
        static_cast<ssize_t>(header.size()))
      fail();
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    return ok_;
  }
  // After a failure the file keeps what reached it, and its header says as much, so that it
  // still plays as far as it got.
  std::fclose(file_);
  file_ = nullptr;
  const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size >= static_cast<off_t>(kHeaderBytes)) {
    const auto data = std::min<std::uint64_t>(
        (static_cast<std::uint64_t>(st.st_size) - kHeaderBytes) & ~std::uint64_t{1}, kMaxDataBytes);
    if (::ftruncate(fd, static_cast<off_t>(kHeaderBytes + data)) == 0) {
      const auto header = wav_header(static_cast<std::uint32_t>(data));
      [[maybe_unused]] const ssize_t n = ::pwrite(fd, header.data(), header.size(), 0);
    }
  }
  if (fd >= 0) ::close(fd);
  return false;
}

}  // namespace dim
