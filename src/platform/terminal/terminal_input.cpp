#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/file_io.h"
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

// The click event's object; null for anything else.
nlohmann::json ClickObject(std::string_view line) {
  std::string_view text = Trimmed(line);
  // i3bar sends an endless JSON array: "[" first, then each event after a comma.
  if (!text.empty() && (text.front() == ',' || text.front() == '['))
    text = Trimmed(text.substr(1));
  if (text.empty() || text.front() != '{')
    return nullptr;
  nlohmann::json event = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  return event.is_object() ? event : nullptr;
}

}  // namespace

std::string ParseClickInstance(std::string_view line) {
  nlohmann::json event = ClickObject(line);
  if (!event.is_object())
    return {};
  auto instance = event.find("instance");
  return instance != event.end() && instance->is_string() ? instance->get<std::string>()
                                                          : std::string();
}

std::optional<int> ParseClickButton(std::string_view line) {
  nlohmann::json event = ClickObject(line);
  if (!event.is_object())
    return std::nullopt;
  auto button = event.find("button");
  if (button == event.end() || !button->is_number_integer())
    return std::nullopt;
  const int64_t number = button->get<int64_t>();
  if (number < 1 || number > 5)
    return std::nullopt;  // the side buttons and the horizontal wheel do nothing
  return static_cast<int>(number);
}

std::optional<int64_t> ParseClickEvent(std::string_view line) {
  const std::optional<int> button = ParseClickButton(line);
  if (!button)
    return std::nullopt;
  switch (*button) {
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
      return std::nullopt;
  }
}

namespace {

// How far up the process tree the look for i3blocks goes: a bar, a shell or two, a wrapper.
constexpr int kMaxAncestors = 32;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct ProcessFacts {
  std::string Name;  // the kernel's short name (comm)
  pid_t Parent = 0;
};

std::optional<ProcessFacts> ReadProcessFacts(pid_t pid) {
  auto stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat)
    return std::nullopt;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the last ')'.
  size_t open = stat->find('(');
  size_t close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return std::nullopt;
  ProcessFacts facts;
  facts.Name = stat->substr(open + 1, close - open - 1);
  size_t ppid = stat->find(' ', close + 2);
  if (ppid == std::string::npos)
    return std::nullopt;
  long parent = std::strtol(stat->c_str() + ppid + 1, nullptr, 10);
  facts.Parent = static_cast<pid_t>(parent);
  return facts;
}

bool IsI3blocks(pid_t pid, const ProcessFacts& facts) {
  if (facts.Name == "i3blocks")
    return true;
  std::string path = "/proc/" + std::to_string(pid) + "/exe";
  char exe[4096];
  ssize_t n = readlink(path.c_str(), exe, sizeof(exe));
  return n > 0 && std::string_view(exe, static_cast<size_t>(n)).ends_with("/i3blocks");
}

}  // namespace

bool SharesInputWithI3blocks(int fd) {
  // i3blocks names every block in its environment; nothing else starts us with BLOCK_NAME.
  if (std::getenv("BLOCK_NAME") == nullptr)
    return false;
  struct stat mine;
  if (fstat(fd, &mine) != 0 || !S_ISFIFO(mine.st_mode))
    return false;
  pid_t pid = getppid();
  for (int depth = 0; depth < kMaxAncestors && pid > 1; ++depth) {
    auto facts = ReadProcessFacts(pid);
    if (!facts)
      return false;
    if (IsI3blocks(pid, *facts)) {
      // 1.4 hands a block its own standard input; later versions give it a pipe of its own.
      struct stat bars;
      std::string path = "/proc/" + std::to_string(pid) + "/fd/0";
      return stat(path.c_str(), &bars) == 0 && SameFile(bars, mine);
    }
    pid = facts->Parent;
  }
  return false;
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

TerminalInput::TerminalInput(Platform& platform, int fd, ItemOfInstance item_of)
    : platform_(platform), fd_(fd), item_of_(std::move(item_of)) {
  watch_ = FdWatch(platform_, fd_, [this] { Read(); });
}

void TerminalInput::HandleLine(const std::string& line) {
  int64_t id = 0;
  if (ParseCommandId(line, id)) {
    platform_.PostEvent(Event::MenuCommand(id));
  } else if (auto clicked = ParseClickEvent(line)) {
    Event event = Event::MenuCommand(*clicked);
    event.Button = *ParseClickButton(line);  // a streaming script is sent the button itself
    if (item_of_) {
      std::optional<int64_t> item = item_of_(ParseClickInstance(line));
      if (!item)
        return;  // a block that is gone
      event.Item = *item;
    }
    platform_.PostEvent(std::move(event));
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
