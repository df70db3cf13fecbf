#include "platform/recording/wav_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "machine/clocks.h"
#include "os/files.h"
#include "os/last_words.h"
#include "os/translate.h"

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

// The file being recorded, for the last moment of a process that is ended before it could
// complete it: its header then tells what reached the file (os/last_words.h).
std::array<char, 4096> g_recorded_path{};

void mend_recorded_file() noexcept {
  const char* path = g_recorded_path.data();
  const std::int64_t size = os::regular_file_size_now(path);
  if (size < static_cast<std::int64_t>(kHeaderBytes)) return;
  const auto data = std::min<std::uint64_t>(
      (static_cast<std::uint64_t>(size) - kHeaderBytes) & ~std::uint64_t{1}, kMaxDataBytes);
  const auto header = wav_header(static_cast<std::uint32_t>(data));
  os::mend_file_now(path, kHeaderBytes + data, 0, header.data(), header.size());
}

}  // namespace

namespace {

os::WrittenFile open_wav(const std::string& path) {
  std::error_code error;
  os::WrittenFile file = os::WrittenFile::output(path, error);
  if (error)
    throw std::runtime_error(tr("cannot open the WAV file {1}: {2}", {path, error.message()}));
  return file;
}

}  // namespace

WavWriter::WavWriter(const char* path) : WavWriter(path, open_wav(path)) {}

WavWriter::WavWriter(std::string path, os::WrittenFile file) : path_(std::move(path)) {
  std::error_code error = file.truncate(0);
  if (!error) file_ = file.into_stream(error);
  if (error) {
    file.discard();
    throw std::runtime_error(tr("cannot open the WAV file {1}: {2}", {path_, error.message()}));
  }
  // The header goes out at once, so that a device that takes nothing is found before the run.
  const auto header = wav_header(0);
  os::clear_error();
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
      std::fflush(file_) != 0) {
    const std::string reason = os::last_error().message();
    std::fclose(file_);
    file_ = nullptr;
    throw std::runtime_error(tr("cannot write the WAV file {1}: {2}", {path_, reason}));
  }
  if (path_.size() < g_recorded_path.size()) {
    std::copy_n(path_.c_str(), path_.size() + 1, g_recorded_path.data());
    os::set_last_words(mend_recorded_file);
  }
}

void WavWriter::fail(std::error_code error) {
  if (ok_) failure_ = tr("cannot write the WAV file {1}: {2}", {path_, error.message()});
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
    os::clear_error();
    if (std::fwrite(bytes, 2, chunk, file_) != chunk) {
      fail(os::last_error());
      return;
    }
    done += chunk;
    samples_ += chunk;
  }
}

void WavWriter::write_silence(std::uint64_t n) {
  if (!file_ || !ok_) return;
  n = std::min<std::uint64_t>(n, (kMaxDataBytes - samples_ * 2) / 2);
  static const std::array<unsigned char, 65536> kZeros{};
  while (n > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, kZeros.size() / 2));
    os::clear_error();
    if (std::fwrite(kZeros.data(), 2, chunk, file_) != chunk) {
      fail(os::last_error());
      return;
    }
    n -= chunk;
    samples_ += chunk;
  }
}

bool WavWriter::full() const { return samples_ >= kMaxDataBytes / 2; }

bool WavWriter::close() {
  if (!file_) return ok_;
  os::set_last_words(nullptr);  // completed here from now on
  os::clear_error();
  if (std::fflush(file_) != 0) fail(os::last_error());
  if (ok_) {
    // In place at the start, leaving the stream where it is.
    const auto header = wav_header(static_cast<std::uint32_t>(samples_ * 2));
    if (const std::error_code error = os::write_at(file_, 0, header.data(), header.size()))
      fail(error);
    os::clear_error();
    if (std::fclose(file_) != 0) fail(os::last_error());
    file_ = nullptr;
    return ok_;
  }
  // After a failure the file keeps what reached it, and its header says as much, so that it
  // still plays as far as it got.
  std::fclose(file_);
  file_ = nullptr;
  os::FileInPlace file(path_);
  const std::optional<std::uint64_t> size = file.size();
  if (size && *size >= kHeaderBytes) {
    const auto data =
        std::min<std::uint64_t>((*size - kHeaderBytes) & ~std::uint64_t{1}, kMaxDataBytes);
    if (file.truncate(kHeaderBytes + data)) {
      const auto header = wav_header(static_cast<std::uint32_t>(data));
      file.write_at(0, header.data(), header.size());
    }
  }
  return false;
}

}  // namespace dim
