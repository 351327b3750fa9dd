#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tiloma {

// The NULL-ended argument list exec takes, pointing into strings it owns: made before any fork,
// as nothing may be allocated between a fork and its exec.
class ArgumentVector {
 public:
  explicit ArgumentVector(std::vector<std::string> strings) : strings_(std::move(strings)) {
    pointers_.reserve(strings_.size() + 1);
    for (std::string& s : strings_)
      pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  // `program` as argv[0], then `arguments`.
  ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
      : ArgumentVector(WithProgram(program, arguments)) {}
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  char* const* Get() const { return pointers_.data(); }

 private:
  static std::vector<std::string> WithProgram(const std::string& program,
                                              const std::vector<std::string>& arguments) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    return strings;
  }

  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// How a started program's standard streams, group and folder are set up.
struct SpawnOptions {
  static constexpr int kNullDevice = -1;  // the stream reads or writes /dev/null
  static constexpr int kOurs = -2;        // the stream is this program's own
  int Input = kNullDevice;                // a descriptor of ours, or one of the above
  int Output = kOurs;
  int Error = kOurs;
  bool NewProcessGroup = false;  // the child leads a group of its own
  // Nobody waits for the child: the orphan reaper collects it when it ends.
  bool Released = false;
  // SIGKILL to the child when the thread that starts it ends (the kernel's parent-death
  // signal follows the thread, not the process): a run's shell started by the run's own thread
  // goes when the run is abandoned or the program is killed. posix_spawn cannot set it, so the
  // child is made with fork and raw system calls only, to the same effect.
  bool EndWithThread = false;
  std::string WorkingDirectory;  // empty: ours
  // The child's environment (NULL-ended, "NAME=value"); null: ours.
  char* const* Environment = nullptr;
};

// Our environment with `additions` ("NAME=value" each) set over it: what SpawnOptions takes.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& additions);

// Starts `program` (a path) with `argv` through posix_spawn, which runs in the child only what
// the attributes and actions say, with no code of ours between the fork and the exec: every
// signal at its default and unblocked, descriptors above 2 closed. The child is registered as
// our own (exec/orphan_reaper.h), so the orphan reaper leaves its exit to the caller, or as
// released. 0, or the error of posix_spawn.
int SpawnProgram(pid_t& pid, const std::string& program, char* const* argv,
                 const SpawnOptions& options);

// What a child started without waiting for its exec (SpawnUnwaited) reads in our memory until
// it executes or ends, in one mapping of its own: its program, arguments, environment and
// folder, its stack, and where it leaves why it could not execute. Kept by the child's owner;
// destroying it makes sure the child has left it (one that has not, stopped before its exec,
// is killed first), which in practice it has long before. Unmapped, not freed: a burst of
// starts leaves nothing behind in our heap.
class UnwaitedLaunch {
 public:
  // `environment`: "NAME=value" each, set over ours; null or empty: ours as it is at the start
  // (nothing may change our environment while such a child runs).
  UnwaitedLaunch(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>* environment, const SpawnOptions& options);
  ~UnwaitedLaunch();
  UnwaitedLaunch(const UnwaitedLaunch&) = delete;
  UnwaitedLaunch& operator=(const UnwaitedLaunch&) = delete;

  // True once the child no longer runs in our memory (it has executed or ended), or none did.
  bool Left() const;
  // Why the child could not execute (an errno), or 0; final once Left().
  int StartError() const;

 private:
  friend int SpawnUnwaited(pid_t& pid, UnwaitedLaunch& launch);
  // Whether SpawnUnwaited starts without waiting here.
  bool StartsUnwaited();
  struct Block;

  void* mapping_ = nullptr;
  size_t bytes_ = 0;
  Block* block_ = nullptr;
  bool released_ = false;
  pid_t pid_ = 0;
};

// Starts what `launch` holds, as SpawnProgram with EndWithThread does, but without waiting for
// the exec: the child runs in our memory, beside us, until it executes, so a start copies no
// page tables and does not put this thread to sleep. A program that cannot be executed shows
// only later: the child ends with status 1 and launch.StartError() says why. Where such a start
// cannot be made (ThreadSanitizer's builds, processors without raw system calls here) it waits
// for the exec, and returns its errors, as SpawnProgram does. 0, or the error of the start.
int SpawnUnwaited(pid_t& pid, UnwaitedLaunch& launch);
// Whether SpawnUnwaited starts without waiting here.
bool StartsUnwaited();

}  // namespace tiloma
