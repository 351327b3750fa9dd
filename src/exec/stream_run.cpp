#include "exec/stream_run.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exec/child_process.h"
#include "exec/process_tree.h"
#include "exec/utf8_line_decoder.h"

namespace tiloma {
namespace {

constexpr size_t kReadChunkBytes = 256 * 1024;
// Then the loop serves its other watches and comes back: a flood cannot starve them.
constexpr size_t kMaxReadPerCall = 1024 * 1024;
// Fewer, larger reads of a flood.
constexpr int kStreamPipeBytes = 256 * 1024;
// Raw bytes kept of one line: the decoder's cap and room to finish its last character.
constexpr size_t kRawLineCap = kMaxChildLineBytes + 4;
constexpr std::string_view kBlockSeparator = "~~~";

void AppendCapped(std::string& to, std::string_view bytes, size_t cap) {
  if (to.size() < cap)
    to.append(bytes.substr(0, cap - to.size()));
}

// One raw line (no line feed in it) as a run's decoder turns it into text.
std::string DecodeLine(std::string_view raw) {
  Utf8LineDecoder decoder(kMaxChildLineBytes);
  std::string text;
  const Utf8LineDecoder::LineSink sink = [&text](std::string_view line) {
    if (!text.empty() && !line.empty())
      text.push_back(' ');  // an encoded line feed inside the line joins, it does not split
    text.append(line);
    return true;
  };
  decoder.Feed(raw, sink);
  decoder.Finish(sink);
  return text;
}

// A block's raw lines decoded, empty ones left out as a run's collector does.
std::string DecodeBlock(std::string_view raw) {
  std::string text;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t end = raw.find('\n', start);
    if (end == std::string_view::npos)
      end = raw.size();
    std::string line = DecodeLine(raw.substr(start, end - start));
    if (!line.empty()) {
      if (!text.empty())
        text.push_back('\n');
      text.append(line);
    }
    start = end + 1;
  }
  return text;
}

// A write to a pipe whose reader is gone raises SIGPIPE; it is held back and taken here, so
// the program never depends on how the signal is handled.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_only;
  sigset_t old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  const int saved = errno;
  if (n < 0 && errno == EPIPE) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

}  // namespace

std::unique_ptr<StreamRun> StreamRun::Start(const ShellInvocation& invocation, bool plugin) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return nullptr;
  UniqueFd input_read(ends[0]);
  UniqueFd input_write(ends[1]);
  std::unique_ptr<ChildProcess> child =
      StartChildWithInput(invocation.Program, invocation.Arguments, invocation.WorkingDirectory,
                          input_read.Get(), invocation.Environment);
  input_read.Reset();
  if (!child)
    return nullptr;
  // A click must never wait for a script that does not read.
  ::fcntl(input_write.Get(), F_SETFL, O_NONBLOCK);
  std::unique_ptr<StreamRun> run(new StreamRun);
  run->plugin_ = plugin;
  run->input_ = std::move(input_write);
  run->output_ = std::move(child->output.fd);
  child->output.ended = true;  // read here, not through the child's reader
  if (run->output_.Valid())
    ::fcntl(run->output_.Get(), F_SETPIPE_SZ, kStreamPipeBytes);  // a refusal only costs speed
  if (child->pid > 0)
    run->exit_fd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, child->pid, 0)));
  run->child_ = std::move(child);
  return run;
}

StreamRun::~StreamRun() {
  input_.Reset();
  const bool output_open = output_.Valid();
  output_.Reset();
  if (!child_)
    return;
  // A stream asked to stop, or one whose output a leftover still holds: the whole tree goes.
  // One that ended by itself leaves at most background jobs, told to end.
  if (output_open || !ChildReaped(*child_))
    KillProcessTree(*child_);
  else
    SignalChildGroup(*child_, SIGTERM);
  exit_fd_.Reset();
  CloseChild(child_);
}

pid_t StreamRun::Pid() const {
  return child_ ? ChildProcessId(*child_) : 0;
}

bool StreamRun::Exited() {
  return !child_ || ChildReaped(*child_);
}

int StreamRun::ExitCode() const {
  return child_ ? ChildExitCode(*child_) : -1;
}

void StreamRun::Store(std::string unit) {
  ++stored_;
  if (!first_taken_ && !has_first_) {
    first_ = std::move(unit);
    has_first_ = true;
    return;
  }
  newest_ = std::move(unit);
  has_newest_ = true;
}

void StreamRun::AddLine(std::string_view start, std::string_view rest) {
  if (!plugin_) {
    std::string line(start.substr(0, kRawLineCap));
    AppendCapped(line, rest, kRawLineCap);
    Store(std::move(line));
    return;
  }
  std::string joined;
  std::string_view whole = rest.substr(0, kRawLineCap);
  if (!start.empty()) {
    joined.assign(start);
    AppendCapped(joined, rest, kRawLineCap);
    whole = joined;
  }
  if (whole.size() >= kBlockSeparator.size() && whole.substr(0, 3) == kBlockSeparator &&
      whole.find_first_not_of(" \t\r", 3) == std::string_view::npos) {
    if (!block_.empty())
      Store(std::move(block_));
    block_.clear();
    return;
  }
  if (block_.size() >= kMaxStreamBlockBytes)
    return;
  if (!block_.empty())
    block_.push_back('\n');
  AppendCapped(block_, whole, kMaxStreamBlockBytes);
}

void StreamRun::TakeChunk(const char* data, size_t size) {
  if (!plugin_ && !first_taken_ && !has_first_) {
    // The first line counts too: it is what is shown first.
    const auto* feed = static_cast<const char*>(::memchr(data, '\n', size));
    if (feed == nullptr) {
      AppendCapped(partial_, std::string_view(data, size), kRawLineCap);
      return;
    }
    const size_t end = static_cast<size_t>(feed - data);
    AddLine(partial_, std::string_view(data, end));
    partial_.clear();
    data += end + 1;
    size -= end + 1;
  }
  if (!plugin_) {
    // Only the newest line matters: it lies between the chunk's last two line feeds, or ends
    // the line begun before the chunk.
    const auto* last = static_cast<const char*>(::memrchr(data, '\n', size));
    if (last == nullptr) {
      AppendCapped(partial_, std::string_view(data, size), kRawLineCap);
      return;
    }
    const size_t last_at = static_cast<size_t>(last - data);
    const auto* before = static_cast<const char*>(::memrchr(data, '\n', last_at));
    if (before != nullptr) {
      const size_t from = static_cast<size_t>(before - data) + 1;
      AddLine({}, std::string_view(data + from, last_at - from));
    } else {
      AddLine(partial_, std::string_view(data, last_at));
    }
    partial_.assign(data + last_at + 1, std::min(size - last_at - 1, kRawLineCap));
    return;
  }
  size_t start = 0;
  while (start < size) {
    const auto* feed = static_cast<const char*>(::memchr(data + start, '\n', size - start));
    if (feed == nullptr) {
      AppendCapped(partial_, std::string_view(data + start, size - start), kRawLineCap);
      return;
    }
    const size_t end = static_cast<size_t>(feed - data);
    AddLine(partial_, std::string_view(data + start, end - start));
    partial_.clear();
    start = end + 1;
  }
}

void StreamRun::EndOutput() {
  output_.Reset();
  if (!partial_.empty()) {
    const std::string rest = std::move(partial_);
    partial_.clear();
    AddLine(rest, {});
  }
  if (plugin_ && !block_.empty()) {
    Store(std::move(block_));
    block_.clear();
  }
}

bool StreamRun::ReadOutput() {
  if (!output_.Valid())
    return false;
  if (!buffer_)
    buffer_ = std::make_unique_for_overwrite<char[]>(kReadChunkBytes);
  const uint64_t stored_before = stored_;
  size_t taken = 0;
  while (taken < kMaxReadPerCall) {
    const ssize_t got = ::read(output_.Get(), buffer_.get(), kReadChunkBytes);
    if (got > 0) {
      taken += static_cast<size_t>(got);
      TakeChunk(buffer_.get(), static_cast<size_t>(got));
      if (static_cast<size_t>(got) < kReadChunkBytes)
        break;  // emptied: the watch tells when there is more
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    EndOutput();  // the end, or an error that ends it all the same
    break;
  }
  return stored_ != stored_before;
}

std::optional<std::string> StreamRun::TakeNewest() {
  if (has_first_) {
    has_first_ = false;
    first_taken_ = true;
    std::string text = plugin_ ? DecodeBlock(first_) : DecodeLine(first_);
    first_.clear();
    first_.shrink_to_fit();
    return text;
  }
  if (!has_newest_)
    return std::nullopt;
  has_newest_ = false;
  std::string text = plugin_ ? DecodeBlock(newest_) : DecodeLine(newest_);
  newest_.clear();
  return text;
}

std::string StreamRun::UnfinishedBlock() const {
  return plugin_ ? DecodeBlock(block_) : std::string();
}

bool StreamRun::WriteInputLine(std::string_view line) {
  if (!input_.Valid() || Exited())
    return false;
  std::string text(line);
  text.push_back('\n');
  // Up to PIPE_BUF bytes a pipe takes whole or refuses (EAGAIN): never half a line.
  if (text.size() > PIPE_BUF)
    return false;
  const ssize_t n = WriteWithoutSigpipe(input_.Get(), text.data(), text.size());
  if (n < 0 && errno == EPIPE)
    input_.Reset();  // the script closed its input: nothing will be read again
  return n == static_cast<ssize_t>(text.size());
}

}  // namespace tiloma
