#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tiloma {
namespace {

// A line longer than this is no command; it is skipped, not buffered without end.
constexpr size_t kMaxLineBytes = 256;

}  // namespace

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
  watch_ = FdWatch(platform_, fd_, [this] { Read(); });
}

void TerminalInput::HandleLine(const std::string& line) {
  int64_t id = 0;
  if (ParseCommandId(line, id))
    platform_.PostEvent(Event::MenuCommand(id));
}

void TerminalInput::Read() {
  char buffer[4096];
  ssize_t n = read(fd_, buffer, sizeof(buffer));
  if (n < 0 && (errno == EINTR || errno == EAGAIN))
    return;
  if (n <= 0) {
    if (!overlong_ && !line_.empty())
      HandleLine(line_);
    line_.clear();
    watch_.Reset();  // end of input: the program keeps running
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    char c = buffer[i];
    if (c == '\n') {
      if (!overlong_)
        HandleLine(line_);
      line_.clear();
      overlong_ = false;
    } else if (line_.size() < kMaxLineBytes) {
      line_.push_back(c);
    } else {
      overlong_ = true;
    }
  }
}

}  // namespace tiloma
