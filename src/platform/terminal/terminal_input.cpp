#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/ids.h"

namespace tiloma {
namespace {

// A click event of i3bar is a few hundred bytes; a longer line is skipped, not buffered
// without end.
constexpr size_t kMaxLineBytes = 4096;

std::string_view Trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos)
    return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

}  // namespace

std::optional<int64_t> ParseClickEvent(std::string_view line) {
  std::string_view text = Trimmed(line);
  // i3bar sends an endless JSON array: "[" first, then each event after a comma.
  if (!text.empty() && (text.front() == ',' || text.front() == '['))
    text = Trimmed(text.substr(1));
  if (text.empty() || text.front() != '{')
    return std::nullopt;
  nlohmann::json event = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!event.is_object())
    return std::nullopt;
  auto button = event.find("button");
  if (button == event.end() || !button->is_number_integer())
    return std::nullopt;
  switch (button->get<int64_t>()) {
    case 1:
      return kMenuRefreshNow;
    case 2:
      return kMenuSettings;
    case 3:
      return kMenuRunNext;
    case 4:  // the wheel up: back in the list, as a list scrolls
      return kMenuRunPrevious;
    case 5:
      return kMenuRunNext;
    default:
      return std::nullopt;  // the side buttons and the horizontal wheel do nothing
  }
}

bool SharesInputWithParent(int fd) {
  struct stat mine;
  if (fstat(fd, &mine) != 0 || !S_ISFIFO(mine.st_mode))
    return false;
  struct stat parents;
  std::string path = "/proc/" + std::to_string(getppid()) + "/fd/0";
  if (stat(path.c_str(), &parents) != 0)
    return false;
  return parents.st_dev == mine.st_dev && parents.st_ino == mine.st_ino;
}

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
  if (ParseCommandId(line, id)) {
    platform_.PostEvent(Event::MenuCommand(id));
  } else if (auto clicked = ParseClickEvent(line)) {
    platform_.PostEvent(Event::MenuCommand(*clicked));
  }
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
