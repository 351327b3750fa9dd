#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tiloma {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only touch this: writing one byte is async-signal-safe.
volatile sig_atomic_t g_signal_write_fd = -1;

void OnTerminationSignal(int) {
  int saved = errno;
  int fd = g_signal_write_fd;
  if (fd >= 0) {
    char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

bool MakePipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return false;
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
  return true;
}

UniqueFd g_signal_write_end;

}  // namespace

TerminationSignals::TerminationSignals(Platform& platform) : platform_(platform) {
  if (!MakePipe(read_end_, g_signal_write_end))
    return;
  g_signal_write_fd = g_signal_write_end.Get();
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kSignals)
    sigaction(signal_number, &action, nullptr);
  // A reader that went away (a bar reading our titles) must not kill us mid-save.
  ::signal(SIGPIPE, SIG_IGN);
  installed_ = true;
  watch_ = FdWatch(platform_, read_end_.Get(), [this] { OnSignalled(); });
}

TerminationSignals::~TerminationSignals() {
  if (!installed_)
    return;
  for (int signal_number : kSignals)
    ::signal(signal_number, SIG_DFL);
  watch_.Reset();
  g_signal_write_fd = -1;
  g_signal_write_end.Reset();
}

void TerminationSignals::OnSignalled() {
  char buffer[64];
  while (read(read_end_.Get(), buffer, sizeof(buffer)) > 0) {
  }
  // A storm of signals is one request to quit.
  platform_.PostEvent(Event::MenuCommand(kPlatformQuitCommand).Coalescing());
}

}  // namespace tiloma
