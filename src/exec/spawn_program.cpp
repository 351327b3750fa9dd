#include "exec/spawn_program.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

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

// The kernel's sigaction, for rt_sigaction without the C library's wrapper.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};

// The child below runs in our memory (CLONE_VM) on a stack of its own until it executes: the
// sanitizers' bookkeeping is this thread's, so its code is left as written.
#define TILOMA_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined")))

// Where the child leaves the error that kept it from executing: our memory, as the parent
// waits (CLONE_VFORK) until the child has executed or exited.
[[noreturn]] TILOMA_CHILD_CODE void ChildFails(int* report, int error) {
  *report = error != 0 ? error : ENOEXEC;
  ::syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// Puts `source` (ours, /dev/null or a descriptor) at `target` in the child.
TILOMA_CHILD_CODE bool ChildStream(int source, int target, int open_flags) {
  if (source == SpawnOptions::kOurs)
    return true;
  if (source == SpawnOptions::kNullDevice) {
    const long fd = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", open_flags, 0);
    if (fd < 0)
      return false;
    if (fd == target)
      return true;
    const bool moved = ::syscall(SYS_dup3, fd, target, 0) >= 0;
    ::syscall(SYS_close, fd);
    return moved;
  }
  if (source == target)
    return ::syscall(SYS_fcntl, target, F_SETFD, 0) >= 0;
  return ::syscall(SYS_dup3, source, target, 0) >= 0;
}

// In the child: only system calls, no library state (another thread may hold a lock), and
// nothing written but its own stack and the report (its signal handlers are its own, and
// none runs: every signal is blocked until they are back at their defaults). Never returns.
[[noreturn]] TILOMA_CHILD_CODE void ChildExec(const std::string& program, char* const* argv,
                                              const SpawnOptions& options, pid_t parent,
                                              int* report_fd) {
  const KernelSigaction by_default{SIG_DFL, 0, nullptr, 0};
  for (int signal = 1; signal < 65; ++signal)
    ::syscall(SYS_rt_sigaction, signal, &by_default, nullptr, sizeof(uint64_t));
  if (options.NewProcessGroup && ::syscall(SYS_setpgid, 0, 0) != 0)
    ChildFails(report_fd, errno);
  if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
    ChildFails(report_fd, errno);
  if (::syscall(SYS_getppid) != parent)
    ChildFails(report_fd, ESRCH);  // the starter has gone already
  if (!ChildStream(options.Input, STDIN_FILENO, O_RDONLY) ||
      !ChildStream(options.Output, STDOUT_FILENO, O_WRONLY) ||
      !ChildStream(options.Error, STDERR_FILENO, O_WRONLY))
    ChildFails(report_fd, errno);
  // A child sees 0, 1 and 2 only.
  ::syscall(SYS_close_range, STDERR_FILENO + 1, UINT_MAX, 0);
  if (!options.WorkingDirectory.empty() &&
      ::syscall(SYS_chdir, options.WorkingDirectory.c_str()) != 0)
    ChildFails(report_fd, errno);
  const uint64_t no_signals = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals);
  ::syscall(SYS_execve, program.c_str(), argv,
            options.Environment != nullptr ? options.Environment : environ);
  ChildFails(report_fd, errno);
}

struct ChildStart {
  const std::string* program;
  char* const* argv;
  const SpawnOptions* options;
  pid_t parent;
  int* report;
};

TILOMA_CHILD_CODE int ChildEntry(void* arg) {
  const ChildStart& start = *static_cast<const ChildStart*>(arg);
  ChildExec(*start.program, start.argv, *start.options, start.parent, start.report);
}

// The child's stack until it executes: one for every start, as starts run one at a time under
// the child registry's lock and the parent waits for the exec.
constexpr size_t kChildStackBytes = 64 * 1024;
alignas(64) char g_child_stack[kChildStackBytes];

// ThreadSanitizer takes the C library's clone for a fork, after which it refuses new threads:
// its builds start the child as a copy of our memory, as fork does.
#if defined(__SANITIZE_THREAD__)
constexpr bool kChildInOurMemory = false;
#else
constexpr bool kChildInOurMemory = true;
#endif

int ForkEndingWithThread(pid_t& pid, const std::string& program, char* const* argv,
                         const SpawnOptions& options) {
  // Where the child leaves why it could not execute: a shared page, which a copy of our memory
  // shares too. One for every start, read before the registry's lock is let go.
  static int* const report = [] {
    void* page =
        ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : static_cast<int*>(page);
  }();
  if (report == nullptr)
    return ENOMEM;
  // No handler of ours may run in the child before its signals are back at their defaults.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  static const pid_t parent = ::getpid();
  int rc = 0;
  int failed = 0;
  const auto spawn = [&]() -> pid_t {
    // Our memory, not a copy of it (copying the page tables of a program with a thread a run
    // is most of what a start cost), and this thread waits until the child has executed: a
    // failed exec is known on return. Not the C library's fork, so nothing of ours (fork
    // handlers) runs in the child.
    *report = 0;
    if constexpr (kChildInOurMemory) {
      ChildStart start{&program, argv, &options, parent, report};
      pid = ::clone(&ChildEntry, g_child_stack + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                    &start);
    } else {
      pid = static_cast<pid_t>(::syscall(SYS_clone, CLONE_VFORK | SIGCHLD, 0, 0, 0, 0));
      if (pid == 0)
        ChildExec(program, argv, options, parent, report);
    }
    if (pid < 0)
      rc = errno;
    failed = *report;
    return pid > 0 && failed == 0 ? pid : 0;
  };
  if (options.Released)
    StartReleasedChild(spawn);
  else
    StartOwnChild(spawn);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid > 0 && failed != 0) {
    // As posix_spawn does: the child that could not execute is collected here (it was never
    // registered, so the orphan reaper may have taken it first).
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    rc = failed;
  }
  return rc;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& additions) {
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = name_of(*entry);
    const bool replaced = std::any_of(additions.begin(), additions.end(),
                                      [&](const std::string& a) { return name_of(a) == name; });
    if (!replaced)
      environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), additions.begin(), additions.end());
  return environment;
}

int SpawnProgram(pid_t& pid, const std::string& program, char* const* argv,
                 const SpawnOptions& options) {
  if (options.EndWithThread)
    return ForkEndingWithThread(pid, program, argv, options);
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
      rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv,
                         options.Environment != nullptr ? options.Environment : environ);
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
