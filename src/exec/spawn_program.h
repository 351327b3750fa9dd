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

}  // namespace tiloma
