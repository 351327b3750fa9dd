#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tiloma {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe the handler writes into. It lives until the process ends, never closed: a signal
// may come at any moment of the exit, and a closed (or reused) descriptor must never be
// written to from the handler.
struct SignalPipe {
  int ReadFd = -1;
  int WriteFd = -1;
};

SignalPipe* g_signal_pipe = nullptr;

// The handler may only touch this: writing one byte is async-signal-safe.
volatile sig_atomic_t g_signal_write_fd = -1;

void OnTerminationSignal(int) {
  int saved = errno;
  // The quit is under way from the first signal on; later ones are ignored by the kernel
  // itself, so a storm that does not stop neither ends the process by a default action nor
  // keeps its threads busy in this handler. sigaction is async-signal-safe.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal_number : kSignals)
    sigaction(signal_number, &ignore, nullptr);
  int fd = g_signal_write_fd;
  if (fd >= 0) {
    char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

SignalPipe* ProcessSignalPipe() {
  if (g_signal_pipe)
    return g_signal_pipe;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return nullptr;
  // Leaked on purpose, see SignalPipe.
  g_signal_pipe = new SignalPipe{fds[0], fds[1]};
  g_signal_write_fd = fds[1];
  return g_signal_pipe;
}

// Bounded, a little beyond what a full pipe holds (64 KiB), so it never spins.
void DrainPipe(int fd) {
  char buffer[256];
  for (int round = 0; round < 300 && read(fd, buffer, sizeof(buffer)) > 0; ++round) {
  }
}

}  // namespace

TerminationSignals::TerminationSignals(Platform& platform) : platform_(platform) {
  SignalPipe* pipe = ProcessSignalPipe();
  if (!pipe)
    return;
  DrainPipe(pipe->ReadFd);  // what an earlier owner in this process left unread
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  // One handler at a time: the first one to run makes the others ignored.
  sigemptyset(&action.sa_mask);
  for (int signal_number : kSignals)
    sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kSignals)
    sigaction(signal_number, &action, nullptr);
  // A reader that went away (a bar reading our titles) must not kill us mid-save.
  ::signal(SIGPIPE, SIG_IGN);
  installed_ = true;
  watch_ = FdWatch(platform_, pipe->ReadFd, [this] { OnSignalled(); });
}

TerminationSignals::~TerminationSignals() {
  // The handler (or, after a signal, SIG_IGN) stays: a signal during the rest of the exit
  // must not end the process before its clean-up.
  watch_.Reset();
}

void TerminationSignals::OnSignalled() {
  DrainPipe(g_signal_pipe->ReadFd);
  // One request to quit is all a storm of signals means. The watch goes, so that neither the
  // loop nor the shutdown's drain of the queue depends on emptying the pipe.
  watch_.Reset();
  platform_.PostEvent(Event::MenuCommand(kPlatformQuitCommand).Coalescing());
}

}  // namespace tiloma
