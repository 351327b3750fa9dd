#include "exec/spawn_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "exec/orphan_reaper.h"

extern char** environ;

namespace tiloma {
namespace {

int AddStream(posix_spawn_file_actions_t& actions, int source, int target, int open_flags) {
  if (source == SpawnOptions::kOurs)
    return 0;
  if (source == SpawnOptions::kNullDevice)
    return ::posix_spawn_file_actions_addopen(&actions, target, "/dev/null", open_flags, 0);
  return ::posix_spawn_file_actions_adddup2(&actions, source, target);
}

}  // namespace

int SpawnProgram(pid_t& pid, const std::string& program, char* const* argv,
                 const SpawnOptions& options) {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (::posix_spawnattr_init(&attr) != 0)
    return ENOMEM;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    ::posix_spawnattr_destroy(&attr);
    return ENOMEM;
  }
  sigset_t empty_mask;
  sigset_t all_signals;
  sigemptyset(&empty_mask);
  sigfillset(&all_signals);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.NewProcessGroup)
    flags |= POSIX_SPAWN_SETPGROUP;
  int rc = ::posix_spawnattr_setflags(&attr, flags);
  if (rc == 0 && options.NewProcessGroup)
    rc = ::posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0)
    rc = ::posix_spawnattr_setsigmask(&attr, &empty_mask);
  if (rc == 0)
    rc = ::posix_spawnattr_setsigdefault(&attr, &all_signals);
  if (rc == 0)
    rc = AddStream(actions, options.Input, STDIN_FILENO, O_RDONLY);
  if (rc == 0)
    rc = AddStream(actions, options.Output, STDOUT_FILENO, O_WRONLY);
  if (rc == 0)
    rc = AddStream(actions, options.Error, STDERR_FILENO, O_WRONLY);
  // A child sees 0, 1 and 2 only, whatever this program was started with.
  if (rc == 0)
    rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (rc == 0 && !options.WorkingDirectory.empty())
    rc = ::posix_spawn_file_actions_addchdir_np(&actions, options.WorkingDirectory.c_str());
  if (rc == 0) {
    const auto spawn = [&]() -> pid_t {
      rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
      return rc == 0 ? pid : 0;
    };
    if (options.Released)
      StartReleasedChild(spawn);
    else
      StartOwnChild(spawn);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace tiloma
