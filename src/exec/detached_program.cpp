#include "exec/detached_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/unique_fd.h"
#include "exec/spawn_program.h"

namespace tiloma {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindInSearchPath(std::string_view name) {
  if (name.empty())
    return {};
  if (name.find('/') != std::string_view::npos)
    return IsExecutableFile(std::string(name)) ? std::string(name) : std::string();
  const char* search = std::getenv("PATH");
  std::string_view folders = search ? search : "/usr/bin:/bin";
  for (;;) {
    size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(name);
    if (IsExecutableFile(candidate))
      return candidate;
    if (colon == std::string_view::npos)
      return {};
    folders.remove_prefix(colon + 1);
  }
}

namespace {

// The streams a detached child gets in place of the caller's; -1 keeps the caller's.
struct DetachedStreams {
  int Input = -1;
  int Output = -1;
  bool NewSession = false;
};

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const DetachedStreams& streams) {
  // Everything the children use is made before the fork: after it only async-signal-safe
  // calls are allowed, as other threads may hold the allocator's locks.
  const ArgumentVector argv(program, arguments);
  sigset_t none;
  sigemptyset(&none);

  pid_t intermediate = fork();
  if (intermediate < 0)
    return false;
  if (intermediate == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (streams.NewSession)
        setsid();
      // dup2 leaves the copies open across the exec; the originals are close-on-exec.
      if (streams.Input >= 0)
        dup2(streams.Input, STDIN_FILENO);
      if (streams.Output >= 0) {
        dup2(streams.Output, STDOUT_FILENO);
        dup2(streams.Output, STDERR_FILENO);
      }
      execv(program.c_str(), argv.Get());
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool StartDetachedProgram(std::string_view name, const std::vector<std::string>& arguments) {
  std::string program = FindInSearchPath(name);
  if (program.empty())
    return false;
  const ArgumentVector argv(program, arguments);
  // A child of ours that nobody waits for: the orphan reaper collects it the moment it ends.
  // It stays in our process group, so it never counts as something a run left behind, and it
  // reads nothing of ours (in a bar module our standard input carries the clicks).
  SpawnOptions options;
  options.Released = true;
  pid_t pid = 0;
  return SpawnProgram(pid, program, argv.Get(), options) == 0;
}

bool StartDetachedSession(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& log_path) {
  UniqueFd input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd output(open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!output.Valid())
    output = UniqueFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!input.Valid() || !output.Valid())
    return false;
  return StartDetached(program, arguments, {input.Get(), output.Get(), true});
}

}  // namespace tiloma
