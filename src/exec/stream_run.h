#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "exec/shell_command.h"

namespace tiloma {

class ChildProcess;

// Most a plugin's block may hold, as a plugin run's whole output; the rest is dropped.
inline constexpr size_t kMaxStreamBlockBytes = 1024 * 1024;

// A script kept running: started once, its output read by the caller's loop as it comes
// (OutputFd and ExitFd are for its watches; nothing here waits or starts a thread). Only the
// newest complete line is kept, a plugin's newest block (the lines up to a line "~~~"), so a
// flood costs one scan of what it wrote and nothing grows with the number of lines. A line
// ends at every line feed; a longer one than kMaxChildLineBytes keeps its start, as a run's.
// Destroying it stops the script's whole process tree (KillProcessTree).
class StreamRun {
 public:
  // None when the shell cannot be started.
  static std::unique_ptr<StreamRun> Start(const ShellInvocation& invocation, bool plugin);
  ~StreamRun();
  StreamRun(const StreamRun&) = delete;
  StreamRun& operator=(const StreamRun&) = delete;

  // Readable when output waits or it has ended; -1 once the end was read.
  int OutputFd() const { return output_.Get(); }
  // Readable once the shell has exited; -1 when the kernel has no pidfds.
  int ExitFd() const { return exit_fd_.Get(); }

  // Reads what the output holds now, a bounded amount per call (the loop comes back while
  // more waits). True when a complete line (a block) came.
  bool ReadOutput();
  bool OutputEnded() const { return !output_.Valid(); }
  // True once the shell has exited (asks the system; never waits).
  bool Exited();
  // The output has ended and the shell has exited.
  bool Ended() { return OutputEnded() && Exited(); }
  int ExitCode() const;

  // The newest complete line (block), decoded to UTF-8 as a run's lines are; none when none
  // came since the last take. The first one ever is taken first, whatever came with it (what
  // --once prints), the newest at the next take. At the end of the output the unfinished rest
  // counts.
  std::optional<std::string> TakeNewest();
  // A plugin's block that has lines but no "~~~" yet, decoded; empty when there is none.
  std::string UnfinishedBlock() const;
  bool HasUnfinishedBlock() const { return plugin_ && !block_.empty(); }
  // What the unfinished block and line hold, in bytes: it changes as they grow.
  size_t UnfinishedBytes() const { return block_.size() + partial_.size(); }
  bool HasNewest() const { return has_first_ || has_newest_; }

  // Writes `line` and a line feed to the script's standard input without waiting: false when
  // it does not fit now (a script that does not read), when the input is closed, or when the
  // script has ended. A line is written whole or not at all.
  bool WriteInputLine(std::string_view line);

  pid_t Pid() const;

 private:
  StreamRun() = default;
  void TakeChunk(const char* data, size_t size);
  void AddLine(std::string_view start, std::string_view rest);
  void EndOutput();
  void Store(std::string unit);

  std::unique_ptr<ChildProcess> child_;
  UniqueFd output_;
  UniqueFd input_;
  UniqueFd exit_fd_;
  bool plugin_ = false;
  std::unique_ptr<char[]> buffer_;
  std::string partial_;  // the line being written, up to the cap
  std::string newest_;   // raw bytes of the newest complete line (block)
  bool has_newest_ = false;
  std::string first_;  // the first one, until it is taken
  bool has_first_ = false;
  bool first_taken_ = false;
  uint64_t stored_ = 0;  // lines (blocks) stored so far
  std::string block_;    // a plugin's lines since its last "~~~", line feeds between
};

}  // namespace tiloma
