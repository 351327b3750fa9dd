#include "exec/spawn_program.h"

#include <fcntl.h>
#include <linux/futex.h>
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
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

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

// A system call that leaves errno alone: -error when it fails. A child that runs in our memory
// beside us (an unwaited start) would otherwise write the errno of the thread that started it.
#if defined(__x86_64__)
constexpr bool kRawSystemCalls = true;
TILOMA_CHILD_CODE inline long RawSyscall(long number, long a = 0, long b = 0, long c = 0,
                                         long d = 0, long e = 0) {
  long result;
  register long r10 __asm__("r10") = d;
  register long r8 __asm__("r8") = e;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
                   : "rcx", "r11", "memory");
  return result;
}
#elif defined(__aarch64__)
constexpr bool kRawSystemCalls = true;
TILOMA_CHILD_CODE inline long RawSyscall(long number, long a = 0, long b = 0, long c = 0,
                                         long d = 0, long e = 0) {
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  register long x4 __asm__("x4") = e;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4) : "memory");
  return x0;
}
#else
// Elsewhere every start waits for its exec (see SpawnUnwaited), so errno is the child's alone
// to write while its starter waits.
constexpr bool kRawSystemCalls = false;
TILOMA_CHILD_CODE inline long RawSyscall(long number, long a = 0, long b = 0, long c = 0,
                                         long d = 0, long e = 0) {
  const long result = ::syscall(number, a, b, c, d, e);
  return result < 0 ? -errno : result;
}
#endif

template <typename... T>
TILOMA_CHILD_CODE inline long Sys(long number, T... arguments) {
  return RawSyscall(number, (long)arguments...);
}

// Where the child leaves the error that kept it from executing, then it ends with status 1, as
// a program that cannot be executed does for every start.
[[noreturn]] TILOMA_CHILD_CODE void ChildFails(int* report, long error) {
  *report = error < 0 ? static_cast<int>(-error) : ENOEXEC;
  Sys(SYS_exit_group, 1);
  __builtin_unreachable();
}

// Puts `source` (ours, /dev/null or a descriptor) at `target` in the child; 0 or -error.
TILOMA_CHILD_CODE long ChildStream(int source, int target, int open_flags) {
  if (source == SpawnOptions::kOurs)
    return 0;
  if (source == SpawnOptions::kNullDevice) {
    const long fd = Sys(SYS_openat, AT_FDCWD, "/dev/null", open_flags, 0);
    if (fd < 0 || fd == target)
      return fd < 0 ? fd : 0;
    const long moved = Sys(SYS_dup3, fd, target, 0);
    Sys(SYS_close, fd);
    return moved < 0 ? moved : 0;
  }
  if (source == target)
    return Sys(SYS_fcntl, target, F_SETFD, 0);
  const long moved = Sys(SYS_dup3, source, target, 0);
  return moved < 0 ? moved : 0;
}

// What the child is to execute, and how; everything in it is readable in the child until it
// executes.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;      // null: ours
  const char* directory;  // empty: ours
  int input;
  int output;
  int error;
  bool new_group;
  pid_t parent;
  int* report;
};

// The plan of a start SpawnProgram was given; the starter fills in its parent and report.
ChildPlan PlanOf(const std::string& program, char* const* argv, const SpawnOptions& options) {
  return ChildPlan{program.c_str(),
                   argv,
                   options.Environment,
                   options.WorkingDirectory.c_str(),
                   options.Input,
                   options.Output,
                   options.Error,
                   options.NewProcessGroup,
                   0,
                   nullptr};
}

// In the child: only raw system calls, no library state (another thread may hold a lock), and
// nothing written but its own stack and the report (its signal handlers are its own, and
// none runs: every signal is blocked until they are back at their defaults). Never returns.
[[noreturn]] TILOMA_CHILD_CODE void ChildExec(const ChildPlan& plan) {
  const KernelSigaction by_default{SIG_DFL, 0, nullptr, 0};
  for (int signal = 1; signal < 65; ++signal)
    Sys(SYS_rt_sigaction, signal, &by_default, nullptr, sizeof(uint64_t));
  long rc = 0;
  if (plan.new_group && (rc = Sys(SYS_setpgid, 0, 0)) != 0)
    ChildFails(plan.report, rc);
  if ((rc = Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0)) != 0)
    ChildFails(plan.report, rc);
  if (Sys(SYS_getppid) != plan.parent)
    ChildFails(plan.report, -ESRCH);  // the starter has gone already
  if ((rc = ChildStream(plan.input, STDIN_FILENO, O_RDONLY)) != 0 ||
      (rc = ChildStream(plan.output, STDOUT_FILENO, O_WRONLY)) != 0 ||
      (rc = ChildStream(plan.error, STDERR_FILENO, O_WRONLY)) != 0)
    ChildFails(plan.report, rc);
  // A child sees 0, 1 and 2 only.
  Sys(SYS_close_range, STDERR_FILENO + 1, UINT_MAX, 0);
  // A folder that has vanished since the run was composed leaves the child in ours.
  if (plan.directory[0] != '\0')
    Sys(SYS_chdir, plan.directory);
  const uint64_t no_signals = 0;
  Sys(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals);
  rc = Sys(SYS_execve, plan.program, plan.argv, plan.envp != nullptr ? plan.envp : environ);
  ChildFails(plan.report, rc);
}

TILOMA_CHILD_CODE int ChildEntry(void* plan) {
  ChildExec(*static_cast<const ChildPlan*>(plan));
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

// Starts `plan` (its parent and report are filled in here) and waits for the exec.
int ForkEndingWithThread(pid_t& pid, ChildPlan plan, bool released) {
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
  plan.parent = parent;
  plan.report = report;
  int rc = 0;
  int failed = 0;
  const auto spawn = [&]() -> pid_t {
    // Our memory, not a copy of it (copying the page tables of a program with a thread a run
    // is most of what a start cost), and this thread waits until the child has executed: a
    // failed exec is known on return. Not the C library's fork, so nothing of ours (fork
    // handlers) runs in the child.
    *report = 0;
    if constexpr (kChildInOurMemory) {
      pid = ::clone(&ChildEntry, g_child_stack + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                    &plan);
    } else {
      pid = static_cast<pid_t>(::syscall(SYS_clone, CLONE_VFORK | SIGCHLD, 0, 0, 0, 0));
      if (pid == 0)
        ChildExec(plan);
    }
    if (pid < 0)
      rc = errno;
    failed = *report;
    return pid > 0 && failed == 0 ? pid : 0;
  };
  if (released)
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

// Where a start may leave the child in our memory beside us: raw system calls, and not under
// ThreadSanitizer (see above).
constexpr bool kCanStartUnwaited = kChildInOurMemory && kRawSystemCalls;
constexpr size_t kUnwaitedStackBytes = 32 * 1024;

// Copies `strings` into `bytes` as a NULL-ended vector at `vector`; returns the next free byte.
char* CopyStrings(const std::vector<std::string>& strings, char** vector, char* bytes) {
  for (const std::string& text : strings) {
    *vector++ = bytes;
    bytes = std::copy(text.begin(), text.end(), bytes);
    *bytes++ = '\0';
  }
  *vector = nullptr;
  return bytes;
}

size_t BytesOf(const std::vector<std::string>& strings) {
  size_t bytes = 0;
  for (const std::string& text : strings)
    bytes += text.size() + 1;
  return bytes;
}

}  // namespace

// The mapping's head, at its end: the vectors and the strings follow it, the stack lies below.
struct UnwaitedLaunch::Block {
  ChildPlan plan;
  int report;
  alignas(4) pid_t in_our_memory;  // cleared by the kernel when the child executes or ends
};

UnwaitedLaunch::UnwaitedLaunch(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>* environment,
                               const SpawnOptions& options)
    : released_(options.Released) {
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp;
  if (environment != nullptr && !environment->empty())
    envp = EnvironmentWith(*environment);
  const std::vector<std::string> texts{options.WorkingDirectory};
  const size_t vectors = (argv.size() + 1 + envp.size() + 1 + texts.size() + 1) * sizeof(char*);
  const size_t wanted = sizeof(Block) + vectors + BytesOf(argv) + BytesOf(envp) + BytesOf(texts) +
                        kUnwaitedStackBytes;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t bytes = (wanted + page - 1) / page * page;
  void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED)
    return;
  // The head and its strings last, the stack growing down from just below them: the few
  // hundred bytes of stack a child uses share the head's page, one page or two for a start.
  const size_t head = (wanted - kUnwaitedStackBytes + 15) / 16 * 16;
  mapping_ = mapping;
  bytes_ = bytes;
  block_ = new (static_cast<char*>(mapping) + bytes - head) Block{};
  char** vector = reinterpret_cast<char**>(block_ + 1);
  char** argv_at = vector;
  char** envp_at = argv_at + argv.size() + 1;
  char** texts_at = envp_at + envp.size() + 1;
  char* next = reinterpret_cast<char*>(texts_at + texts.size() + 1);
  next = CopyStrings(argv, argv_at, next);
  next = CopyStrings(envp, envp_at, next);
  CopyStrings(texts, texts_at, next);
  block_->plan = ChildPlan{argv_at[0],
                           argv_at,
                           envp.empty() ? nullptr : envp_at,
                           texts_at[0],
                           options.Input,
                           options.Output,
                           options.Error,
                           options.NewProcessGroup,
                           0,
                           &block_->report};
}

UnwaitedLaunch::~UnwaitedLaunch() {
  if (block_ == nullptr)
    return;
  bool killed = false;
  while (!Left()) {
    // Held before its exec (stopped, or not yet run): it must not go on in memory that is
    // about to be unmapped. One that ended without the kernel clearing the word is gone as well.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0)
      break;
    if (!std::exchange(killed, true))
      ::kill(pid_, SIGKILL);
    const timespec slice{0, 10'000'000};
    ::syscall(SYS_futex, &block_->in_our_memory, FUTEX_WAIT, 1, &slice, nullptr, 0);
  }
  ::munmap(mapping_, bytes_);
}

bool UnwaitedLaunch::Left() const {
  return block_ == nullptr || __atomic_load_n(&block_->in_our_memory, __ATOMIC_ACQUIRE) == 0;
}

int UnwaitedLaunch::StartError() const {
  return block_ != nullptr ? block_->report : 0;
}

bool StartsUnwaited() {
  // Valgrind ends the program at a clone of this kind instead of refusing it; its preload
  // library says it is there.
  static const bool under_valgrind = [] {
    const char* preload = ::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
  }();
  return kCanStartUnwaited && !under_valgrind;
}

int SpawnUnwaited(pid_t& pid, UnwaitedLaunch& launch) {
  UnwaitedLaunch::Block* const block = launch.block_;
  if (block == nullptr)
    return ENOMEM;
  if (!StartsUnwaited())
    return ForkEndingWithThread(pid, block->plan, launch.released_);
  block->report = 0;
  block->plan.parent = ::getpid();
  // No handler of ours may run in the child before its signals are back at their defaults.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  int rc = 0;
  const auto spawn = [&]() -> pid_t {
    // Our memory, as for a waited start, but we go on at once: the kernel clears the word when
    // the child has executed or ended, which is all its launch waits for.
    __atomic_store_n(&block->in_our_memory, 1, __ATOMIC_RELEASE);
    char* const stack_top = reinterpret_cast<char*>(block);
    pid = ::clone(&ChildEntry, stack_top, CLONE_VM | CLONE_CHILD_CLEARTID | SIGCHLD, &block->plan,
                  nullptr, nullptr, &block->in_our_memory);
    if (pid < 0) {
      rc = errno;
      __atomic_store_n(&block->in_our_memory, 0, __ATOMIC_RELEASE);
      return 0;
    }
    launch.pid_ = pid;
    return pid;
  };
  if (launch.released_)
    StartReleasedChild(spawn);
  else
    StartOwnChild(spawn);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Where these flags are refused (valgrind, a filter of system calls), the start waits.
  if (rc == EINVAL)
    return ForkEndingWithThread(pid, block->plan, launch.released_);
  // The group exists when we return, whichever of us makes it first: a tree stopped at once
  // must not miss a child that had not yet run.
  if (pid > 0 && block->plan.new_group)
    ::setpgid(pid, pid);
  return rc;
}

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
    return ForkEndingWithThread(pid, PlanOf(program, argv, options), options.Released);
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
