#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tiloma {

// What another tiloma process may ask the running one to do: the menu commands it names.
enum class RemoteCommand { kRefresh, kNext, kPause, kResume, kSwitch, kSettings, kQuit };

struct RemoteRequest {
  RemoteCommand Command = RemoteCommand::kRefresh;
  int64_t ScriptNumber = 0;  // kSwitch: 1-based, as the menu shows the scripts
  // kRefresh: the script whose items refresh, by position (from 1) or name; empty: every item.
  std::string Script = {};
  bool operator==(const RemoteRequest&) const = default;
};

// A request travels as one short line of text ("refresh\n", "switch 3\n", "refresh Load\n").
// Room for a script name of 48 characters of 4 bytes each.
inline constexpr size_t kMaxRequestBytes = 256;
inline constexpr int64_t kMaxScriptNumber = 9999;

// The line without its line feed; none for anything but a well-formed request.
std::optional<RemoteRequest> ParseRemoteRequest(std::string_view line);
// The line, line feed included.
std::string FormatRemoteRequest(const RemoteRequest& request);
// A script number as the command line and the wire carry it: 1 to kMaxScriptNumber, digits only.
std::optional<int64_t> ParseScriptNumber(std::string_view text);

}  // namespace tiloma
