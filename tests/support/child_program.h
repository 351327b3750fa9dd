#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tiloma::testing {

// The real tiloma binary (or any program) as a child, with pipes to its standard streams,
// for end-to-end tests. Killed and reaped when it goes.
class ChildProgram {
 public:
  ChildProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env_overrides,
               const std::string& cwd = {}) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!cwd.empty())
      posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      bool overridden = false;
      for (const std::string& o : env_overrides) {
        if (entry.substr(0, entry.find('=') + 1) == o.substr(0, o.find('=') + 1))
          overridden = true;
      }
      if (!overridden)
        env.push_back(entry);
    }
    for (const std::string& o : env_overrides) {
      if (o.back() != '=')
        env.push_back(o);  // "NAME=" alone unsets NAME
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
      envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~ChildProgram() {
    if (pid_ > 0 && !exit_status_) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    for (int fd : {stdin_, stdout_, stderr_}) {
      if (fd >= 0)
        close(fd);
    }
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  void Write(const std::string& text) {
    ssize_t ignored = write(stdin_, text.data(), text.size());
    (void)ignored;
  }
  void CloseInput() {
    if (stdin_ >= 0)
      close(stdin_);
    stdin_ = -1;
  }
  // Closes our end of its standard output, as a bar that goes away does.
  void CloseOutput() {
    if (stdout_ >= 0)
      close(stdout_);
    stdout_ = -1;
  }
  void Signal(int signal_number) { kill(pid_, signal_number); }

  // The next line of standard output, or none when `limit` passes or the stream ends first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      size_t newline = out_buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = out_buffer_.substr(0, newline);
        out_buffer_.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return std::nullopt;
      pollfd fd{stdout_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        continue;
      char buffer[4096];
      ssize_t n = read(stdout_, buffer, sizeof(buffer));
      if (n <= 0)
        return std::nullopt;
      out_buffer_.append(buffer, static_cast<size_t>(n));
    }
  }

  // Reads lines until one equals `wanted`; false when `limit` passes first.
  bool WaitForLine(const std::string& wanted, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      auto line = ReadLine(left);
      if (!line)
        return false;
      lines_seen_.push_back(*line);
      if (*line == wanted)
        return true;
    }
    return false;
  }
  const std::vector<std::string>& LinesSeen() const { return lines_seen_; }

  // Everything left on standard error (call after the child ended).
  std::string ReadAllErrors() {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(stderr_, buffer, sizeof(buffer))) > 0)
      all.append(buffer, n);
    return all;
  }

  // The wait status once the child ended within `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    if (exit_status_)
      return exit_status_;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = status;
        return status;
      }
      usleep(5000);
    }
    return std::nullopt;
  }
  // The exit code once the child exited within `limit`; empty when it did not, or when a
  // signal ended it.
  std::optional<int> ExitCode(std::chrono::milliseconds limit) {
    std::optional<int> status = Wait(limit);
    if (!status || !WIFEXITED(*status))
      return std::nullopt;
    return WEXITSTATUS(*status);
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string out_buffer_;
  std::vector<std::string> lines_seen_;
  std::optional<int> exit_status_;
};

}  // namespace tiloma::testing
