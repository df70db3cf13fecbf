// What a process does in its very last moment, when a request to end it could not be met in
// order (signals.h): the files it records are left as whole as they can be. Everything here is
// async-signal-safe: it runs in a signal handler, or on the signal thread while the program's
// other threads go on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dim::os {

// The one action of the last moment (nullptr: none), replacing the one there.
using LastWords = void (*)() noexcept;
void set_last_words(LastWords action) noexcept;
void say_last_words() noexcept;

// The size of the regular file at `path`; -1 when there is none.
std::int64_t regular_file_size_now(const char* path) noexcept;
// `n` bytes at `offset` of the regular file at `path`, and the file cut to `size` bytes.
bool mend_file_now(const char* path, std::uint64_t size, std::uint64_t offset, const void* bytes,
                   std::size_t n) noexcept;

}  // namespace dim::os
