#include "settings/plugin_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "base/script_fields.h"
#include "base/shell_quote.h"
#include "base/unique_fd.h"
#include "base/utf8_text.h"

namespace tiloma {
namespace {

// Metadata sits in the comments at the top; a plugin file may be a large binary.
constexpr size_t kMetadataReadBytes = 64 * 1024;
constexpr size_t kStreamableReadBytes = 4 * 1024;
constexpr int64_t kDefaultPluginIntervalSec = 60;
// Plugins often fetch something from the network: more time than a quick local check.
constexpr int64_t kPluginTimeoutSec = 30;
constexpr int64_t kMaxIntervalSec = 86400;
// The limits of the settings window's name and description fields.
constexpr size_t kMaxNameUnits = 48;
// The largest "Max Characters" the settings offer: a plugin shapes its own title (length=), so
// only a limit the user sets lower cuts it.
constexpr int64_t kPluginMaxLen = 200;
constexpr size_t kMaxDescriptionUnits = 64;

std::string TagText(std::string_view text, std::string_view tag) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "<" + std::string.
  std::string open = "<";
  open.append(tag).append(">");
  std::string close = "</";
  close.append(tag).append(">");
  size_t start = text.find(open);
  if (start == std::string_view::npos)
    return {};
  start += open.size();
  size_t end = text.find(close, start);
  size_t line_end = text.find_first_of("\r\n", start);
  if (end == std::string_view::npos || (line_end != std::string_view::npos && line_end < end))
    return {};
  std::string value(text.substr(start, end - start));
  for (char& c : value) {
    if (c == '\t')
      c = ' ';
  }
  return TrimSpaces(value);
}

std::string FirstTag(std::string_view text, std::string_view a, std::string_view b) {
  std::string value = TagText(text, a);
  return value.empty() ? TagText(text, b) : value;
}

std::string FileName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Fitted(std::string text, size_t units) {
  if (!IsValidUtf8(text))
    return {};
  return Utf16Length(text) > units ? Utf16Prefix(text, units) : text;
}

// The first bytes of a file, where the metadata comments are.
std::string ReadHead(int fd, size_t limit = kMetadataReadBytes) {
  std::string head(limit, '\0');
  size_t filled = 0;
  while (filled < head.size()) {
    ssize_t n = ::read(fd, head.data() + filled, head.size() - filled);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    filled += static_cast<size_t>(n);
  }
  head.resize(filled);
  return head;
}

}  // namespace

PluginMetadata ReadPluginMetadata(std::string_view text) {
  return {FirstTag(text, "xbar.title", "bitbar.title"), FirstTag(text, "xbar.desc", "bitbar.desc"),
          TagText(text, "swiftbar.type") == "streamable"};
}

std::optional<int64_t> IntervalFromPluginName(std::string_view file_name) {
  // The part before the extension, or the last part of a name without one: "date.1m.sh".
  size_t last = file_name.rfind('.');
  if (last == std::string_view::npos || last == 0)
    return std::nullopt;
  std::string_view stem = file_name.substr(0, last);
  std::string_view candidate;
  if (size_t before = stem.rfind('.'); before != std::string_view::npos)
    candidate = stem.substr(before + 1);
  else
    candidate = file_name.substr(last + 1);
  if (candidate.size() < 2)
    return std::nullopt;
  int64_t unit;
  switch (candidate.back()) {
    case 's':
      unit = 1;
      break;
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    default:
      return std::nullopt;
  }
  std::string_view digits = candidate.substr(0, candidate.size() - 1);
  int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (end != digits.data() + digits.size() || digits.front() == '-' || digits.front() == '+')
    return std::nullopt;
  if (error == std::errc::result_out_of_range || number > kMaxIntervalSec)
    return kMaxIntervalSec;
  if (error != std::errc())
    return std::nullopt;
  if (number > kMaxIntervalSec / unit)
    return kMaxIntervalSec;
  return number * unit < 1 ? 1 : number * unit;
}

std::string ShellQuotedPath(std::string_view path) {
  return ShellSingleQuoted(path);  // a path holds no NUL
}

std::optional<std::string> PluginPathOfCommand(std::string_view command) {
  if (command.size() < 2 || command.front() != '\'' || command.back() != '\'')
    return std::nullopt;
  std::string path;
  for (size_t i = 1; i + 1 < command.size(); ++i) {
    if (command[i] != '\'') {
      path += command[i];
    } else if (command.substr(i, 4) == "'\\''" && i + 4 < command.size()) {
      path += '\'';
      i += 3;
    } else {
      return std::nullopt;  // more than one word
    }
  }
  return path;
}

bool PluginFileIsStreamable(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  // Asked at every start of a plugin's run: the header's first lines are enough.
  return ReadPluginMetadata(ReadHead(fd.Get(), kStreamableReadBytes)).Streamable;
}

std::optional<ScriptEntry> ScriptForPluginFile(const std::string& path, std::string* error) {
  auto fail = [error](std::string text) -> std::optional<ScriptEntry> {
    if (error)
      *error = std::move(text);
    return std::nullopt;
  };
  if (path.find_first_of("\r\n") != std::string::npos)
    return fail("a plugin path cannot hold a line break");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0)
    return fail(path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    return fail(path + " is not a plugin file");
  if (::access(path.c_str(), X_OK) != 0)
    return fail(path + " is not executable (chmod +x it first)");
  const std::string head = ReadHead(fd.Get());

  const std::string file_name = FileName(path);
  PluginMetadata metadata = ReadPluginMetadata(head);
  ScriptEntry entry = DefaultScript();
  entry.Name = Fitted(metadata.Title.empty() ? file_name : metadata.Title, kMaxNameUnits);
  entry.Description = Fitted(metadata.Description, kMaxDescriptionUnits);
  entry.Command = ShellQuotedPath(path);
  entry.SymbolName = "terminal";
  entry.IntervalSec = IntervalFromPluginName(file_name).value_or(kDefaultPluginIntervalSec);
  entry.TimeoutSec = kPluginTimeoutSec;
  entry.MaxLen = kPluginMaxLen;
  entry.PluginOutput = 1;
  return entry;
}

}  // namespace tiloma
