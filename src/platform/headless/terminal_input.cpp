/*
 * Runs a reader thread that splits a descriptor's bytes into lines and posts each line that is an
 * integer as a menu command. The thread waits on the descriptor and the stop pipe together, so the
 * destructor can end it with Notify and then join it.
 */
#include "platform/headless/terminal_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tiloma {
namespace {

// A line longer than this is no command; it is skipped, not buffered without end.
constexpr size_t kMaxLineBytes = 256;

}  // namespace

// The number must fill the trimmed line: "6 7" and "6x" fail, although id already holds 6 by then,
// so callers must go by the result.
bool ParseCommandId(const std::string& line, int64_t& id) {
  size_t begin = line.find_first_not_of(" \t\r");
  if (begin == std::string::npos)
    return false;
  size_t end = line.find_last_not_of(" \t\r") + 1;
  const char* first = line.data() + begin;
  const char* last = line.data() + end;
  auto [stop, error] = std::from_chars(first, last, id);
  return error == std::errc() && stop == last;
}

TerminalInput::TerminalInput(Platform& platform, int fd) : platform_(platform), fd_(fd) {
  if (!stop_.Valid())
    return;
  reader_ = std::thread([this] { Read(); });
}

TerminalInput::~TerminalInput() {
  if (!reader_.joinable())
    return;
  stop_.Notify();
  reader_.join();
}

void TerminalInput::HandleLine(const std::string& line) {
  int64_t id = 0;
  if (ParseCommandId(line, id))
    platform_.PostEvent(Event::MenuCommand(id));
}

void TerminalInput::Read() {
  std::string line;
  bool overlong = false;
  while (stop_.WaitReadable(fd_) == WakePipe::Wait::kReadable) {
    char buffer[4096];
    ssize_t n = read(fd_, buffer, sizeof(buffer));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0) {
      // A last line without a line feed still counts.
      if (!overlong && !line.empty())
        HandleLine(line);
      return;  // end of input: the program keeps running
    }
    for (ssize_t i = 0; i < n; ++i) {
      char c = buffer[i];
      if (c == '\n') {
        if (!overlong)
          HandleLine(line);
        line.clear();
        overlong = false;
      } else if (line.size() < kMaxLineBytes) {
        // Exactly 256 bytes still fit; one more marks the line overlong, and the rest is dropped
        // up to the line feed.
        line.push_back(c);
      } else {
        overlong = true;
      }
    }
  }
}

}  // namespace tiloma
