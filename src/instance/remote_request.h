#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tiloma {

// What another tiloma process may ask the running one to do: the menu commands it names.
// kAttach: a bar module asks to be handed the results of a script the tray shows; the
// connection then stays open (instance/attach_server.h).
enum class RemoteCommand { kRefresh, kNext, kPause, kResume, kSwitch, kSettings, kQuit, kAttach };

struct RemoteRequest {
  RemoteCommand Command = RemoteCommand::kRefresh;
  int64_t ScriptNumber = 0;  // kSwitch: 1-based, as the menu shows the scripts
  // kRefresh: the script whose items refresh, by position (from 1) or name; empty: every item.
  // kAttach too: the script's name, with its ItemStableId in ScriptId.
  std::string Script = {};
  std::string ScriptId = {};
  bool operator==(const RemoteRequest&) const = default;
};

// A request travels as one short line of text ("refresh\n", "switch 3\n", "refresh Load\n",
// "attach script_0123456789abcdef Load\n").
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
