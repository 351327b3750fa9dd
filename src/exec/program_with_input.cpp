/*
 * Feeds a text to a child program through a pipe and reports whether that program succeeded. The
 * child gets the read end as its input; the parent writes, closes its end and hands the pid to
 * WaitForExit. One deadline covers both: with 3000 ms, writes that take 200 leave 2800 for the
 * exit.
 */
#include "exec/program_with_input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "base/unique_fd.h"
#include "exec/detached_program.h"
#include "exec/orphan_reaper.h"
#include "exec/spawn_program.h"

namespace tiloma {
namespace {

bool WaitForExit(pid_t pid, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ForgetOwnChild(pid);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (done < 0 && errno != EINTR) {
      ForgetOwnChild(pid);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The blocking wait collects the killed child, so no zombie stays behind. The result is
      // false even if the program ended just before the kill.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ForgetOwnChild(pid);
      return false;
    }
    poll(nullptr, 0, 5);  // a copy takes milliseconds; this runs once per copy command
  }
}

}  // namespace

bool RunProgramWithInput(const std::vector<std::string>& argv, std::string_view input,
                         int timeout_ms) {
  if (argv.empty())
    return false;
  std::string program = FindInSearchPath(argv[0]);
  if (program.empty())
    return false;
  int ends[2];
  // Close-on-exec keeps the write end out of the program; a child holding it would never see the
  // end of its own input.
  if (pipe2(ends, O_CLOEXEC) != 0)
    return false;
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);

  const ArgumentVector args(argv);

  // Its output must not land among the titles a bar reads.
  SpawnOptions options;
  options.Input = read_end.Get();
  options.Output = SpawnOptions::kNullDevice;
  options.Error = SpawnOptions::kNullDevice;
  pid_t pid = -1;
  const int rc = SpawnProgram(pid, program, args.Get(), options);
  // With our copy of the read end open, a pipe whose reader has gone would just fill, and the loop
  // would wait out the deadline.
  read_end.Reset();
  if (rc != 0)
    return false;
  // A program that does not read must not hold us: the writes share the wait's deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  fcntl(write_end.Get(), F_SETFL, O_NONBLOCK);
  for (size_t written = 0; written < input.size();) {
    ssize_t n = write(write_end.Get(), input.data() + written, input.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (n < 0 && errno == EAGAIN && left > 0) {
      pollfd out{write_end.Get(), POLLOUT, 0};
      poll(&out, 1, static_cast<int>(left));
      continue;
    }
    break;  // it stopped reading, or took too long; its exit status tells
  }
  // Must come before the wait: a program that reads to the end of its input cannot finish while
  // this end is open.
  write_end.Reset();
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - std::chrono::steady_clock::now())
                  .count();
  // A spent deadline becomes 0, which still allows one check before the kill.
  return WaitForExit(pid, static_cast<int>(std::max<int64_t>(left, 0)));
}

}  // namespace tiloma
