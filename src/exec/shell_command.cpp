#include "exec/shell_command.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

constexpr std::string_view kArgumentStart = "-c \"";
constexpr std::string_view kArgumentEnd = "\"";
constexpr std::string_view kPathExportStart = "export PATH=\"";
constexpr std::string_view kPathExportEnd = ":$PATH\"; ";
// A brace group, not a subshell: for a fresh `sh -c` nothing runs after it, so it needs no
// fork of its own. The command keeps line 1 (the shell's messages name the line), and the
// line feed before the closing brace ends a trailing comment or here-document.
constexpr std::string_view kInlineStart = "{ ";
constexpr std::string_view kInlineEnd = "\n}";
constexpr std::string_view kScriptStart = "/bin/sh \"";
constexpr std::string_view kScriptEnd = "\"";

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsNonDirectoryObject(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool EndsWithShellSuffix(std::string_view text) {
  return text.size() >= 3 && AsciiLower(text.substr(text.size() - 3)) == ".sh";
}

// At the end of a `sh -c` command an unquoted backslash stands for itself, but before the line
// feed of the group it would join the closing brace to the command: one more backslash keeps
// it a backslash.
size_t TrailingBackslashes(std::string_view text) {
  size_t count = 0;
  while (count < text.size() && text[text.size() - 1 - count] == '\\')
    ++count;
  return count;
}

// True when every line is blank or a comment: the shell runs nothing, and an empty group would
// be a syntax error. (A line that starts with "#" cannot be inside a quote: a comment opens none.)
bool HoldsNoCommand(std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    const size_t first = text.find_first_not_of(" \t", start);
    if (first < end && text[first] != '#')
      return false;
    start = end + 1;
  }
  return true;
}

bool IsArgumentSeparator(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n';
}

}  // namespace

std::string HomeFolder() {
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
      home = found->pw_dir;
  }
  if (home.empty() || home.back() != '/')
    home += '/';
  return home;
}

std::string ExpandHome(std::string_view text) {
  std::string trimmed = TrimSpaces(text);
  if (trimmed == "~")
    return HomeFolder();
  if (trimmed.starts_with("~/"))
    return HomeFolder() + trimmed.substr(2);
  return trimmed;
}

std::string ComposeWorkingDirectory(std::string_view work_dir) {
  std::string directory = ExpandHome(work_dir);
  if (!directory.empty() && !IsDirectory(directory))
    directory.clear();
  return directory;
}

std::optional<ShellInvocation> ComposeShellInvocation(const ScriptEntry& script,
                                                      std::string working_directory) {
  const std::string command = TrimSpaces(script.Command);
  if (command.empty())
    return std::nullopt;
  const std::string expanded = ExpandHome(command);
  const bool script_file = IsNonDirectoryObject(expanded) ||
                           (EndsWithShellSuffix(command) && command.find(' ') == std::string::npos);

  ShellInvocation invocation;
  invocation.WorkingDirectory = std::move(working_directory);
  const std::string extra_path = TrimSpaces(script.ExtraPath);
  if (!extra_path.empty()) {
    invocation.ShellCommand.append(kPathExportStart).append(extra_path).append(kPathExportEnd);
  }
  if (script_file) {
    invocation.ShellCommand.append(kScriptStart).append(expanded).append(kScriptEnd);
  } else {
    invocation.ShellCommand.append(kInlineStart).append(command);
    if (TrailingBackslashes(command) % 2 == 1)
      invocation.ShellCommand += '\\';
    if (HoldsNoCommand(command))
      invocation.ShellCommand.append("\n:");
    invocation.ShellCommand.append(kInlineEnd);
  }
  invocation.Arguments.append(kArgumentStart)
      .append(EncodeQuotedArgument(invocation.ShellCommand))
      .append(kArgumentEnd);
  return invocation;
}

std::optional<ShellInvocation> ComposeShellInvocation(const ScriptEntry& script) {
  return ComposeShellInvocation(script, ComposeWorkingDirectory(script.WorkDir));
}

std::string EncodeQuotedArgument(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size() + 8);
  size_t backslashes = 0;
  for (char byte : text) {
    if (byte == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote, so only those are doubled.
    encoded.append(byte == '"' ? 2 * backslashes : backslashes, '\\');
    backslashes = 0;
    if (byte == '"')
      encoded += '\\';
    encoded += byte;
  }
  encoded.append(2 * backslashes, '\\');  // the closing quote follows them
  return encoded;
}

std::vector<std::string> SplitArgumentString(std::string_view bytes) {
  std::vector<std::string> arguments;
  size_t i = 0;
  const size_t n = bytes.size();
  while (true) {
    while (i < n && IsArgumentSeparator(bytes[i]))
      ++i;
    if (i >= n)
      break;
    std::string argument;
    bool in_quotes = false;
    size_t backslashes = 0;
    while (i < n) {
      const char byte = bytes[i];
      if (!in_quotes && IsArgumentSeparator(byte)) {
        ++i;
        break;
      }
      if (byte == '\\') {
        argument += byte;
        ++backslashes;
        ++i;
        continue;
      }
      if (byte != '"') {
        argument += byte;
        backslashes = 0;
        ++i;
        continue;
      }
      size_t counting = 0;
      if (backslashes % 2 == 0) {
        argument.resize(argument.size() - backslashes / 2);
        counting = 1;
      } else {
        argument.resize(argument.size() - (backslashes + 1) / 2);
        argument += '"';
      }
      ++i;
      while (i < n && bytes[i] == '"') {
        ++counting;
        ++i;
      }
      const size_t total = (in_quotes ? 1 : 0) + counting;
      argument.append(total / 3, '"');
      in_quotes = total % 3 == 1;
      backslashes = 0;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace tiloma
