#include "exec/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "exec/orphan_reaper.h"
#include "exec/shell_command.h"
#include "exec/spawn_program.h"

namespace tiloma {

// The exit record of one child.
struct ChildReapRecord {
  std::mutex mutex;
  pid_t pid = 0;
  int exit_code = -1;
  bool running = true;
  bool zombie_held = false;  // exit recorded with WNOWAIT, not yet collected
  UniqueFd exit_fd;          // pidfd: readable once the child has exited; opened when needed
  bool exit_fd_tried = false;
  // Set by a poll that saw the pidfd not readable; the next check takes that answer instead
  // of asking waitid again, once.
  bool polled_running = false;
};

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr size_t kMaxDrainPerCallBytes = 1024 * 1024;
// What a pipe may hold once its reader only discards: fewer, larger drains of a flood.
constexpr int kDiscardPipeBytes = 1024 * 1024;
constexpr size_t kSpliceChunkBytes = 1024 * 1024;

void CollectZombie(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  ForgetOwnChild(pid);
}

// Where discarded output goes; opened once, kept for the life of the program.
int DiscardFd() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

// Records the exit once the child has ended; never waits. WNOWAIT keeps the zombie, so the pid
// and the group id stay ours until the owner closes the handle. With `trust_poll`, the answer
// of a poll made just before stands in for the waitid. Called with the mutex held.
bool CheckExit(ChildReapRecord& record, bool trust_poll = false) {
  if (!record.running)
    return true;
  if (std::exchange(record.polled_running, false) && trust_poll)
    return false;
  siginfo_t info{};
  const int rc = ::waitid(P_PID, static_cast<id_t>(record.pid), &info, WEXITED | WNOHANG | WNOWAIT);
  if (rc == 0 && info.si_pid == 0)
    return false;
  if (rc == 0) {
    record.exit_code = info.si_code == CLD_EXITED ? (info.si_status & 0xFF) : 1;
    record.zombie_held = true;
  } else if (errno == EINTR) {
    return false;
  } else {
    record.exit_code = 1;  // collected elsewhere: the status is lost
  }
  record.running = false;
  return true;
}

// The pidfd, opened the first time a wait needs it: most runs end with their output and never
// do. Safe while the exit is not recorded: the pid stays ours until it is collected. -1 when the
// kernel has none. Called with the mutex held.
int ExitFd(ChildReapRecord& record) {
  if (!record.exit_fd_tried && record.running) {
    record.exit_fd_tried = true;
    // Close-on-exec by definition.
    record.exit_fd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, record.pid, 0)));
  }
  return record.exit_fd.Get();
}

struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

std::optional<PipeEnds> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::nullopt;
  PipeEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
  // The child's end blocks: a script that writes faster than we read must wait, not fail
  // with EAGAIN. (A write end has no other status flags to keep.)
  if (::fcntl(ends.write.Get(), F_SETFL, 0) != 0)
    return std::nullopt;
  return ends;
}

// A child: standard input from /dev/null, the captured streams into their pipes (the others
// stay ours); a run's leads a process group of its own, so its tree can be stopped as one.
SpawnOptions OptionsFor(const PipeEnds* out, const PipeEnds* err,
                        const std::string& working_directory, ChildStart how) {
  SpawnOptions options;
  options.Input = how.Input;
  if (out != nullptr)
    options.Output = out->write.Get();
  if (err != nullptr)
    options.Error = err->write.Get();
  options.NewProcessGroup = how.OwnGroup;
  options.EndWithThread = how.EndWithThread;
  options.WorkingDirectory = working_directory;
  return options;
}

int Spawn(pid_t& pid, const std::string& program, char* const* argv, char* const* envp,
          const PipeEnds* out, const PipeEnds* err, const std::string& working_directory,
          ChildStart how) {
  SpawnOptions options = OptionsFor(out, err, working_directory, how);
  options.Environment = envp;
  return SpawnProgram(pid, program, argv, options);
}

// A child whose program could not be executed: it has ended with status 1 and wrote nothing.
std::unique_ptr<ChildProcess> ExitedChild(bool capture_output, bool capture_error) {
  auto child = std::make_unique<ChildProcess>();
  child->capture_output = capture_output;
  child->capture_error = capture_error;
  child->record = std::make_shared<ChildReapRecord>();
  child->record->exit_code = 1;
  child->record->running = false;
  return child;
}

// Reads what `reader` holds now, at most `limit` bytes, feeding the decoder.
// Moves what the pipe holds to /dev/null inside the kernel; false when splice cannot be used
// here (the caller then reads). Ends the stream at its end.
bool Discard(ChildProcess::Reader& reader, size_t limit) {
  const int sink = DiscardFd();
  if (sink < 0)
    return false;
  if (!reader.discarding) {
    reader.discarding = true;
    if (!std::exchange(reader.enlarged, true))
      ::fcntl(reader.fd.Get(), F_SETPIPE_SZ, kDiscardPipeBytes);  // a refusal only costs speed
  }
  size_t taken = 0;
  while (taken < limit) {
    const ssize_t moved =
        ::splice(reader.fd.Get(), nullptr, sink, nullptr, kSpliceChunkBytes, SPLICE_F_NONBLOCK);
    if (moved > 0) {
      taken += static_cast<size_t>(moved);
      continue;
    }
    if (moved < 0 && errno == EINTR)
      continue;
    if (moved < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    if (moved < 0 && taken == 0 && (errno == EINVAL || errno == ENOSYS))
      return false;
    reader.ended = true;
    reader.fd.Reset();
    return true;
  }
  return true;
}

// A stream that is only discarded, or whose line is full and is only searched for its line
// feed, is read once a slice: a flood, with line feeds or without, costs a bounded share of a
// core and makes its writer wait instead of spinning.
short DiscardingEvents(const ChildProcess::Reader& reader) {
  return reader.discarding || reader.decoder.LineFull() ? 0 : POLLIN;
}

// One buffer for each thread that reads children's streams, not one for each child: what a
// read brings is decoded before the next, and the runs a loop starts together would otherwise
// each take 64 kB of heap once a second.
char* ReadBuffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer)
    buffer = std::make_unique_for_overwrite<char[]>(kReadChunkBytes);  // reads fill it
  return buffer.get();
}

void ReadInto(ChildProcess::Reader& reader, const Utf8LineDecoder::LineSink& sink, size_t limit,
              bool last_line_counts) {
  if (reader.ended)
    return;
  if (std::exchange(reader.polled_idle, false))
    return;  // the poll just made found nothing: a read would only say EAGAIN
  // Past what is kept, a flood costs no copy and no decoding.
  if (reader.decoder.Declined() && Discard(reader, limit))
    return;
  char* const buffer = ReadBuffer();
  size_t taken = 0;
  while (taken < limit) {
    const ssize_t got = ::read(reader.fd.Get(), buffer, kReadChunkBytes);
    if (got > 0) {
      taken += static_cast<size_t>(got);
      reader.decoder.Feed(std::string_view(buffer, static_cast<size_t>(got)), sink);
      if (reader.decoder.LineFull() && !std::exchange(reader.enlarged, true))
        ::fcntl(reader.fd.Get(), F_SETPIPE_SZ, kDiscardPipeBytes);  // fewer, larger reads
      // A short read has emptied the pipe: the next poll tells when there is more (or the end),
      // which a second read would only learn as EAGAIN. Once the writers are gone the next
      // read is the end itself.
      if (static_cast<size_t>(got) < kReadChunkBytes && !reader.hung_up && !reader.read_until_empty)
        return;
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    // End of stream (or an error that ends it all the same).
    reader.ended = true;
    reader.fd.Reset();
    if (last_line_counts)
      reader.decoder.Finish(sink);
    return;
  }
}

}  // namespace

// Asked only when a start failed.
bool IsStartableProgram(const std::string& program) {
  struct stat info {};
  return ::stat(program.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && info.st_size > 0 &&
         ::access(program.c_str(), X_OK) == 0;
}

ChildProcess::~ChildProcess() {
  launch.reset();  // the child is out of our memory before its pid may be let go
  output.fd.Reset();
  error.fd.Reset();
  if (!record || pid <= 0)
    return;
  std::lock_guard lock(record->mutex);
  if (CheckExit(*record)) {
    if (record->zombie_held)
      CollectZombie(pid);
    else
      ForgetOwnChild(pid);
    record->zombie_held = false;
  } else {
    // The orphan reaper collects it when it ends; the owner does not wait for it.
    ReleaseOwnChild(pid);
  }
}

std::unique_ptr<ChildProcess> StartChildWithArgs(std::string_view program_view,
                                                 const std::vector<std::string>& args,
                                                 std::string_view working_directory,
                                                 bool capture_output, bool capture_error,
                                                 ChildStart how) {
  const std::string program(program_view);
  std::optional<PipeEnds> out;
  std::optional<PipeEnds> err;
  if (capture_output && !(out = MakePipe()))
    return nullptr;
  if (capture_error && !(err = MakePipe()))
    return nullptr;
  pid_t pid = 0;
  const PipeEnds* out_ends = out ? &*out : nullptr;
  const PipeEnds* err_ends = err ? &*err : nullptr;
  std::string directory(working_directory);
  std::unique_ptr<UnwaitedLaunch> launch;
  int rc = 0;
  if (how.Unwaited && how.EndWithThread) {
    launch = std::make_unique<UnwaitedLaunch>(program, args, how.Environment,
                                              OptionsFor(out_ends, err_ends, directory, how));
    rc = SpawnUnwaited(pid, *launch);
  } else {
    const ArgumentVector argv(program, args);
    std::optional<ArgumentVector> envp;
    if (how.Environment != nullptr && !how.Environment->empty())
      envp.emplace(EnvironmentWith(*how.Environment));
    char* const* environment = envp ? envp->Get() : nullptr;
    rc = Spawn(pid, program, argv.Get(), environment, out_ends, err_ends, directory, how);
    // A directory that vanished since it was composed: the child stays where the program is.
    if (rc != 0 && !directory.empty())
      rc = Spawn(pid, program, argv.Get(), environment, out_ends, err_ends, std::string(), how);
  }
  if (rc == EAGAIN || rc == ENOMEM)
    return nullptr;
  if (rc != 0)
    return IsStartableProgram(program) ? ExitedChild(capture_output, capture_error) : nullptr;

  auto child = std::make_unique<ChildProcess>();
  child->pid = pid;
  child->launch = std::move(launch);
  child->capture_output = capture_output;
  child->capture_error = capture_error;
  if (out) {
    child->output.fd = std::move(out->read);
    child->output.ended = false;
  }
  if (err) {
    child->error.fd = std::move(err->read);
    child->error.ended = false;
  }
  out.reset();  // the write ends belong to the child alone now
  err.reset();
  auto record = std::make_shared<ChildReapRecord>();
  record->pid = pid;
  child->record = std::move(record);
  return child;
}

std::unique_ptr<ChildProcess> StartChildWithInput(std::string_view program,
                                                  std::string_view arguments,
                                                  std::string_view working_directory, int input,
                                                  const std::vector<std::string>& environment) {
  return StartChildWithArgs(program, SplitArgumentString(arguments), working_directory, true, false,
                            ChildStart{true, true, input, &environment});
}

std::unique_ptr<ChildProcess> StartChild(std::string_view program, std::string_view arguments,
                                         std::string_view working_directory, bool capture_output,
                                         bool capture_error,
                                         const std::vector<std::string>& environment) {
  return StartChildWithArgs(program, SplitArgumentString(arguments), working_directory,
                            capture_output, capture_error,
                            ChildStart{true, true, -1, &environment});
}

size_t ChildOutputAvailable(ChildProcess& child) {
  size_t queued = 0;
  for (const std::string& line : child.output_lines)
    queued += line.size() + 1;
  int pending = 0;
  if (!child.output.ended && ::ioctl(child.output.fd.Get(), FIONREAD, &pending) == 0 && pending > 0)
    queued += static_cast<size_t>(pending);
  return queued;
}

std::optional<std::string> ReadChildOutputLine(ChildProcess& child) {
  if (child.output_lines.empty()) {
    ReadInto(
        child.output,
        [&child](std::string_view line) {
          child.output_lines.emplace_back(line);
          return true;
        },
        kReadChunkBytes, true);
  }
  if (child.output_lines.empty())
    return std::nullopt;
  std::string line = std::move(child.output_lines.front());
  child.output_lines.pop_front();
  return line;
}

void TakeChildOutputLines(ChildProcess& child, const Utf8LineDecoder::LineSink& sink) {
  while (!child.output_lines.empty()) {
    const std::string line = std::move(child.output_lines.front());
    child.output_lines.pop_front();
    if (!child.output.decoder.Declined() && !sink(line))
      child.output.decoder.Decline();
  }
  ReadInto(child.output, sink, kMaxDrainPerCallBytes, true);
}

void DrainChildError(ChildProcess& child) {
  ReadInto(
      child.error,
      [&child](std::string_view line) {
        child.first_error_line.emplace(line);
        return false;  // only the first complete line is the error text
      },
      kMaxDrainPerCallBytes, false);
}

std::string ReadChildErrorLine(ChildProcess& child) {
  child.error.polled_idle = false;  // the last look: what came since that poll counts too
  DrainChildError(child);
  return child.first_error_line.value_or(std::string());
}

bool ChildReaped(const ChildProcess& child) {
  if (!child.record)
    return true;
  std::lock_guard lock(child.record->mutex);
  return CheckExit(*child.record);
}

bool ChildRunning(const ChildProcess& child) {
  if (child.capture_output && (!child.output.ended || !child.output_lines.empty()))
    return true;
  if (!child.record)
    return false;
  std::lock_guard lock(child.record->mutex);
  return !CheckExit(*child.record, true);
}

int ChildStartError(const ChildProcess& child) {
  // Nearly every run has none: only then is the system asked whether the child has ended.
  const int error = child.launch ? child.launch->StartError() : child.start_error;
  return error != 0 && ChildReaped(child) ? error : 0;
}

void LetGoOfLaunch(ChildProcess& child) {
  if (!child.launch || !child.launch->Left())
    return;
  child.start_error = child.launch->StartError();
  child.launch.reset();
}

int ChildExitCode(const ChildProcess& child) {
  if (!child.record)
    return -1;
  std::lock_guard lock(child.record->mutex);
  return CheckExit(*child.record) ? child.record->exit_code : -1;
}

pid_t ChildProcessId(const ChildProcess& child) {
  return child.pid;
}

void KillChild(ChildProcess& child) {
  if (child.pid <= 0 || !child.record)
    return;
  std::lock_guard lock(child.record->mutex);
  if (child.record->running)
    ::kill(child.pid, SIGKILL);
}

void SignalChildGroup(ChildProcess& child, int signal) {
  // Safe while the handle is open: the exit is recorded with WNOWAIT, so the group id stays ours.
  if (child.pid > 0)
    ::kill(-child.pid, signal);
}

void WaitChildActivity(ChildProcess& child, int timeout_ms) {
  if (!child.output_lines.empty())
    return;
  pollfd fds[3];
  nfds_t count = 0;
  // A stream that is only discarded wakes us at its end alone (a hang-up is always reported):
  // a flood is then drained once a slice instead of as fast as it comes.
  ChildProcess::Reader* readers[2];
  for (ChildProcess::Reader* reader : {&child.output, &child.error}) {
    if (reader->ended)
      continue;
    readers[count] = reader;
    fds[count++] = pollfd{reader->fd.Get(), DiscardingEvents(*reader), 0};
  }
  const nfds_t stream_count = count;
  // While captured output is open, the child counts as running whatever its state: its exit
  // is asked for once the output has ended. Left out once the exit is recorded: the pidfd
  // stays readable and would make this return at once. Until then the poll itself tells
  // whether the child has exited, without a waitid.
  nfds_t exit_slot = count;
  const bool exit_matters = !child.capture_output || child.output.ended;
  if (child.record && exit_matters) {
    std::lock_guard lock(child.record->mutex);
    if (child.record->running) {
      const int exit_fd = ExitFd(*child.record);
      if (exit_fd >= 0)
        fds[count++] = pollfd{exit_fd, POLLIN, 0};
      else
        timeout_ms = std::min(timeout_ms, 1);  // no pidfds here: short slices instead
    }
  }
  if (count == 0)
    return;
  const int ready = ::poll(fds, count, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready < 0)
    return;  // a signal: nothing learnt, the next reads and checks ask afresh
  for (nfds_t i = 0; i < stream_count; ++i) {
    readers[i]->polled_idle = fds[i].revents == 0 && fds[i].events != 0;
    if ((fds[i].revents & (POLLHUP | POLLERR)) != 0)
      readers[i]->hung_up = true;
  }
  if (exit_slot < count) {
    std::lock_guard lock(child.record->mutex);
    if (fds[exit_slot].revents == 0)
      child.record->polled_running = true;
    else
      CheckExit(*child.record);
  }
}

int ChildExitFd(ChildProcess& child) {
  if (!child.record)
    return -1;
  std::lock_guard lock(child.record->mutex);
  return child.record->running ? ExitFd(*child.record) : -1;
}

bool ReadsBySlice(const ChildProcess::Reader& reader) {
  return !reader.ended && DiscardingEvents(reader) == 0;
}

bool ChildReadsBySlice(const ChildProcess& child) {
  return ReadsBySlice(child.output) || ReadsBySlice(child.error);
}

bool WaitChildReaped(ChildProcess& child, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ChildReaped(child)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0)
      return false;
    pollfd fd{-1, POLLIN, 0};
    {
      std::lock_guard lock(child.record->mutex);
      fd.fd = ExitFd(*child.record);
    }
    if (fd.fd >= 0)
      ::poll(&fd, 1, static_cast<int>(left) + 1);
    else
      ::poll(nullptr, 0, 1);
  }
  return true;
}

}  // namespace tiloma
