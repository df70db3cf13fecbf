/*
 * Turns the bytes of a file or standard input into script items, reading only when asked. pull()
 * loops between the reader, which holds any half item, and the input; check_whole() runs a trial
 * pass over the same file and then rewinds, so it belongs before the first pull().
 */
#include "platform/scripts/script_stream.h"

#include <stdexcept>

#include "os/translate.h"
#include "os/wait.h"

namespace dim {

namespace {

os::InputFile open_script(const std::string& path) {
  return path == "-" ? os::InputFile::standard_input() : os::InputFile::open(path);
}

[[noreturn]] void cannot_read(const std::string& why) {
  throw std::runtime_error(tr("cannot read the key script: {1}", {why}));
}

}  // namespace

ScriptStream::ScriptStream(const std::string& path, KeyScriptForm form)
    : file_(open_script(path)), form_(form), reader_(form) {}

ScriptStream::~ScriptStream() = default;

bool ScriptStream::pull(std::deque<ScriptItem>& out, bool block, os::WaitHandle wake_fd) {
  for (;;) {
    while (const auto item = reader_.next()) out.push_back(*item);
    // Tested after the reader is drained, so that items completed by finish() still go out before
    // false is returned.
    if (ended_) return false;

    // A timeout of 0 only looks at what is there; -1 waits without end for input or a wake.
    const os::WaitResult ready = os::wait_for(file_.handle(), wake_fd, block ? -1 : 0);
    if (ready.failed) cannot_read(ready.error);
    if (!ready.input) return true;  // nothing yet, or woken

    char buffer[4096];
    const os::ReadResult got = file_.read(buffer, sizeof buffer);
    // Nothing could be read after all, so go back to waiting.
    if (got.status == os::ReadResult::Status::Again) continue;
    if (got.status == os::ReadResult::Status::Failed) cannot_read(got.error);
    if (got.status == os::ReadResult::Status::End) {
      ended_ = true;
      reader_.finish();
      continue;
    }
    const std::size_t before = out.size();
    reader_.feed(std::string_view(buffer, got.size));
    while (const auto item = reader_.next()) out.push_back(*item);
    // Blocking: back only with an item, or at the end (a half item waits for the rest).
    if (!block || out.size() > before) return true;
  }
}

bool ScriptStream::check_whole() {
  if (!file_.is_regular() || file_.size() > kLongestCheckedWhole) return false;
  // A reader of its own, so that reader_ is still at the start of the text when the real reading
  // begins.
  KeyScriptReader check(form_);
  char buffer[65536];
  for (;;) {
    const os::ReadResult got = file_.read(buffer, sizeof buffer);
    if (got.status == os::ReadResult::Status::Again) continue;
    if (got.status == os::ReadResult::Status::Failed) cannot_read(got.error);
    if (got.status == os::ReadResult::Status::End) break;
    check.feed(std::string_view(buffer, got.size));
    // The items are thrown away; only a KeyScriptError matters here, and draining after each piece
    // keeps the kept text small.
    while (check.next()) {}
  }
  check.finish();
  while (check.next()) {}
  return file_.rewind();
}

}  // namespace dim
