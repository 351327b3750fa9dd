#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "exec/utf8_line_decoder.h"

namespace tiloma {

// Longest line a reader keeps; the rest of such a line is drained and dropped.
inline constexpr size_t kMaxChildLineBytes = 64 * 1024;

struct ChildReapRecord;
class UnwaitedLaunch;

// One started child. A run's child runs in a process group of its own (its pid is the group
// id), with standard input from /dev/null, no other descriptor of ours than its 1 and 2, an empty
// signal mask and default signal handlers. Its
// exit is recorded without collecting it (WNOWAIT): the zombie is kept until the handle is
// closed, so the pid and the group id cannot be reused while the owner may still signal them.
// Destroying the handle is CloseChild: it neither stops the child nor waits for it; a child
// that still runs is released to the orphan reaper, which collects it when it ends.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  struct Reader {
    explicit Reader(size_t max_line) : decoder(max_line) {}
    UniqueFd fd;
    bool ended = true;        // a stream that is not captured has nothing to read
    bool discarding = false;  // past what is kept: drained into /dev/null
    bool enlarged = false;    // the pipe was asked to hold 1 MiB
    // Set by a poll that found nothing to read here; the next read is skipped, once.
    bool polled_idle = false;
    bool hung_up = false;  // a poll saw every writer gone: what is left ends in EOF
    // Read until the pipe is empty, not only until a short read: a watch of the loop does not
    // say whether the writers are gone, and a run's end most often comes with its output.
    bool read_until_empty = false;
    Utf8LineDecoder decoder;
  };

  pid_t pid = 0;
  bool capture_output = false;
  bool capture_error = false;
  Reader output{kMaxChildLineBytes};
  Reader error{kMaxChildLineBytes};
  std::deque<std::string> output_lines;  // decoded by ReadChildOutputLine, not yet returned
  std::optional<std::string> first_error_line;
  std::shared_ptr<ChildReapRecord> record;
  // What a child started without waiting for its exec runs in until then (ChildStart::Unwaited).
  std::unique_ptr<UnwaitedLaunch> launch;
  int start_error = 0;  // the launch's, once it is let go
};

// Starts `program` with argument 0 = `program` and the pieces of SplitArgumentString(arguments).
// none when the program is not a non-empty executable file, a pipe cannot be made or the
// process cannot be created. A program that then fails to execute gives a child that has
// exited with status 1. This is how a run starts its shell: the child gets SIGKILL when the
// calling thread ends (SpawnOptions::EndWithThread), so call it from the thread that watches
// the child to its end.
// `environment`: "NAME=value" each, set over ours.
std::unique_ptr<ChildProcess> StartChild(std::string_view program, std::string_view arguments,
                                         std::string_view working_directory, bool capture_output,
                                         bool capture_error,
                                         const std::vector<std::string>& environment = {});
// How a child is placed: a group of its own (a run's), or ours (a click's program, which
// then never counts as something a run left behind); ended with the calling thread or not.
struct ChildStart {
  bool OwnGroup = true;
  bool EndWithThread = false;
  int Input = -1;  // a descriptor of ours for its standard input; -1: /dev/null
  const std::vector<std::string>* Environment = nullptr;  // set over ours
  // The start does not wait for the exec (SpawnUnwaited; with EndWithThread): a program that
  // cannot be executed then gives a child that ends with status 1 a moment later, and
  // ChildStartError says why.
  bool Unwaited = false;
};
// The same with the argument vector after argument 0 given directly, placed as `how` says.
std::unique_ptr<ChildProcess> StartChildWithArgs(std::string_view program,
                                                 const std::vector<std::string>& args,
                                                 std::string_view working_directory,
                                                 bool capture_output, bool capture_error,
                                                 ChildStart how = {});

// A run's child (its own group, ended with the calling thread) with standard output captured,
// standard error left ours and standard input from `input` (a descriptor of ours the child gets
// a copy of; the caller keeps and closes its own).
std::unique_ptr<ChildProcess> StartChildWithInput(std::string_view program,
                                                  std::string_view arguments,
                                                  std::string_view working_directory, int input,
                                                  const std::vector<std::string>& environment = {});

// Bytes of standard output that can be taken now without waiting.
size_t ChildOutputAvailable(ChildProcess& child);
// The next complete line of standard output; at the end of the stream the unfinished rest is
// one last line. none while no complete line is there yet.
std::optional<std::string> ReadChildOutputLine(ChildProcess& child);
// Hands every line of standard output that is complete now to `sink` (at the end of the stream
// the unfinished rest too); once the sink declines, the stream is drained without decoding.
// Reads at most about 1 MiB per call so a caller that supervises keeps its pace.
void TakeChildOutputLines(ChildProcess& child, const Utf8LineDecoder::LineSink& sink);
// Reads what standard error holds now; only its first complete line is kept.
void DrainChildError(ChildProcess& child);
// The first complete line of standard error (after draining what is there now), else empty.
std::string ReadChildErrorLine(ChildProcess& child);

// Never waits. With standard output captured: true until that stream has ended, every line is
// taken and the child is reaped. Right after WaitChildActivity it takes that poll's word for
// whether the child still runs.
bool ChildRunning(const ChildProcess& child);
// True once the child's exit is recorded; never waits, and always asks the system afresh.
bool ChildReaped(const ChildProcess& child);
// -1 until reaped; then the exit status, or 1 when a signal ended the child.
int ChildExitCode(const ChildProcess& child);
// Once reaped: why an unwaited start's program could not be executed (an errno), else 0.
int ChildStartError(const ChildProcess& child);
// Frees the child's launch once the child has left it (see UnwaitedLaunch): a run's first look
// after its start, so that starts made together hold their launches only for that long.
void LetGoOfLaunch(ChildProcess& child);
// Whether `program` is a non-empty executable file: a start that failed on one gives a child that
// has exited with status 1, on anything else no child.
bool IsStartableProgram(const std::string& program);
pid_t ChildProcessId(const ChildProcess& child);

// SIGKILL to the child itself while it is not reaped.
void KillChild(ChildProcess& child);
// `signal` to the child's whole process group.
void SignalChildGroup(ChildProcess& child, int signal);

// The child's pidfd, readable once it has exited; opened on first use. -1 once its exit is
// recorded, or when the kernel has no pidfds.
int ChildExitFd(ChildProcess& child);
// True while a captured stream is read only by the slice: it is past what is kept (drained
// unread) or its line is full, so a flood would wake a reader as fast as it comes.
bool ReadsBySlice(const ChildProcess::Reader& reader);
bool ChildReadsBySlice(const ChildProcess& child);

// Waits up to `timeout_ms` for output, error output or the child's end, whichever comes first.
void WaitChildActivity(ChildProcess& child, int timeout_ms);
// Waits up to `timeout_ms` for the exit record; true when the child is reaped.
bool WaitChildReaped(ChildProcess& child, int timeout_ms);

// Closes the readers and forgets the child (see ~ChildProcess).
inline void CloseChild(std::unique_ptr<ChildProcess>& child) {
  child.reset();
}

}  // namespace tiloma
