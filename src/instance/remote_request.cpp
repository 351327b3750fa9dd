/*
 * Turns one line of request text into a RemoteRequest and back. Parsing tries the bare words
 * first, then the prefixes that carry an argument; formatting takes the argument forms first and
 * falls back to the word table. Both directions share the table and prefixes, so changing a word
 * changes both.
 */
#include "instance/remote_request.h"

#include <array>
#include <utility>

namespace tiloma {
namespace {

constexpr std::array<std::pair<std::string_view, RemoteCommand>, 6> kPlainCommands = {{
    {"refresh", RemoteCommand::kRefresh},
    {"next", RemoteCommand::kNext},
    {"pause", RemoteCommand::kPause},
    {"resume", RemoteCommand::kResume},
    {"settings", RemoteCommand::kSettings},
    {"quit", RemoteCommand::kQuit},
}};

constexpr std::string_view kSwitchWord = "switch ";
constexpr std::string_view kRefreshWord = "refresh ";
constexpr std::string_view kAttachWord = "attach ";

}  // namespace

std::optional<int64_t> ParseScriptNumber(std::string_view text) {
  // Four digits at most keep the value within kMaxScriptNumber and clear of overflow; refusing a
  // leading zero rules out both "0" and "07".
  if (text.empty() || text.size() > 4 || text.front() == '0')
    return std::nullopt;
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::optional<RemoteRequest> ParseRemoteRequest(std::string_view line) {
  for (const auto& [word, command] : kPlainCommands) {
    if (line == word)
      return RemoteRequest{command, 0};
  }
  // The strict > turns away "refresh " with no name, so an empty Script keeps meaning every item.
  if (line.size() > kRefreshWord.size() && line.substr(0, kRefreshWord.size()) == kRefreshWord) {
    RemoteRequest request{RemoteCommand::kRefresh, 0};
    request.Script = std::string(line.substr(kRefreshWord.size()));
    return request;
  }
  if (line.starts_with(kAttachWord)) {
    std::string_view rest = line.substr(kAttachWord.size());
    size_t space = rest.find(' ');
    // Split at the first space, so "attach a1 My Load" gives ScriptId "a1" and Script "My Load";
    // an empty half is refused.
    if (space == 0 || space == std::string_view::npos || space + 1 == rest.size())
      return std::nullopt;
    RemoteRequest request{RemoteCommand::kAttach, 0};
    request.ScriptId = std::string(rest.substr(0, space));
    request.Script = std::string(rest.substr(space + 1));
    return request;
  }
  if (line.substr(0, kSwitchWord.size()) == kSwitchWord) {
    if (auto number = ParseScriptNumber(line.substr(kSwitchWord.size())))
      return RemoteRequest{RemoteCommand::kSwitch, *number};
  }
  return std::nullopt;
}

std::string FormatRemoteRequest(const RemoteRequest& request) {
  if (request.Command == RemoteCommand::kSwitch)
    return std::string(kSwitchWord) + std::to_string(request.ScriptNumber) + "\n";
  if (request.Command == RemoteCommand::kAttach)
    return std::string(kAttachWord) + request.ScriptId + " " + request.Script + "\n";
  if (request.Command == RemoteCommand::kRefresh && !request.Script.empty())
    return std::string(kRefreshWord) + request.Script + "\n";
  for (const auto& [word, command] : kPlainCommands) {
    if (command == request.Command)
      return std::string(word) + "\n";
  }
  // Each named command has returned by now; only a value outside the enum gets the empty string.
  return {};
}

}  // namespace tiloma
