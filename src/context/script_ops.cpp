#include "context/script_ops.h"

#include <mutex>

#include "base/ids.h"
#include "base/script_fields.h"

namespace tiloma {
namespace {

struct DefaultCommands {
  const char* load;
  const char* battery;
  const char* address;
  const char* battery_description;  // string ids
  const char* address_description;
  const char* extra_path;
};

constexpr DefaultCommands kMacOSCommands = {
    "uptime | awk -F'load averages:' '{print $2}' | xargs",
    "pmset -g batt | grep -Eo '[0-9]+%' | head -n 1",
    "ipconfig getifaddr en0 2>/dev/null || echo 'offline'",
    "173",
    "175",
    "/opt/homebrew/bin:/usr/local/bin",
};

// Same kind of output on a stock Debian or Ubuntu desktop: three load averages; the first
// battery's charge with "%" (nothing without a battery, so EmptyText shows); the IPv4 address
// of the wireless interface, else of the default route's interface, else "offline".
constexpr DefaultCommands kLinuxCommands = {
    "cut -d ' ' -f 1-3 /proc/loadavg",
    "for d in /sys/class/power_supply/*; do "
    "if [ \"$(cat \"$d/type\" 2>/dev/null)\" = Battery ] && [ -r \"$d/capacity\" ]; then "
    "echo \"$(cat \"$d/capacity\")%\"; break; fi; done",
    "a=''; for i in /sys/class/net/*; do [ -d \"$i/wireless\" ] && "
    "a=$(ip -4 -o addr show dev \"${i##*/}\" 2>/dev/null | awk '{sub(/\\/.*/, \"\", $4); "
    "print $4; exit}') && [ -n \"$a\" ] && break; done; "
    "[ -n \"$a\" ] || a=$(ip -4 -o addr show dev \"$(ip route show default 2>/dev/null | "
    "awk '{print $5; exit}')\" 2>/dev/null | awk '{sub(/\\/.*/, \"\", $4); print $4; exit}'); "
    "echo \"${a:-offline}\"",
    "190",
    "191",
    nullptr,  // a new script's own (base/script_fields.h)
};

// Only spaces, or nothing: what NormaliseScript names.
bool IsBlankName(std::string_view name) {
  return name.find_first_not_of(' ') == std::string_view::npos;
}

const DefaultCommands& CommandsFor(DefaultCommandSet commands) {
  return commands == DefaultCommandSet::kMacOS ? kMacOSCommands : kLinuxCommands;
}

}  // namespace

void NormaliseScript(ScriptEntry& entry, const StringTable& strings) {
  if (IsBlankName(entry.Name))
    entry.Name = LookupText(strings, "19");
  ClampScriptFields(entry);
}

ScriptEntry SnapshotActiveScript(AppState& state, const StringTable& strings, int64_t* index) {
  return SnapshotScript(state, strings, std::nullopt, index);
}

ScriptEntry SnapshotScript(AppState& state, const StringTable& strings, std::optional<int64_t> at,
                           int64_t* index) {
  ScriptEntry copy;
  int64_t shown = 0;
  bool empty;
  {
    std::lock_guard lock(state.StateLock);
    auto n = static_cast<int64_t>(state.ScriptList.size());
    empty = n == 0;
    if (!empty) {
      if (at && *at >= 0 && *at < n) {
        shown = *at;
      } else {
        if (state.ActiveIndex < 0 || state.ActiveIndex >= n)
          state.ActiveIndex = 0;
        shown = state.ActiveIndex;
      }
      copy = state.ScriptList[static_cast<size_t>(shown)];
      NormaliseScript(copy, strings);
    }
  }
  if (index)
    *index = shown;
  if (empty) {
    copy = DefaultScript();
    copy.Name = "Default";   // a literal, as the fallback has always been named
    copy.ExtraPath.clear();  // nothing runs with it: the fallback has no command
  }
  return copy;
}

std::string DefaultExtraPath(DefaultCommandSet commands) {
  const char* own = CommandsFor(commands).extra_path;
  return own ? std::string(own) : DefaultScript().ExtraPath;
}

void InstallDefaultScripts(AppState& state, const StringTable& strings,
                           DefaultCommandSet commands) {
  const DefaultCommands& set = CommandsFor(commands);
  auto make = [&](const char* name_id, const char* description_id, const char* command,
                  const char* symbol, int64_t interval, std::string prefix, const char* empty,
                  int64_t max_len) {
    ScriptEntry entry = DefaultScript();
    entry.Name = LookupText(strings, name_id);
    entry.Description = LookupText(strings, description_id);
    entry.Command = command;
    entry.ExtraPath = DefaultExtraPath(commands);
    entry.SymbolName = symbol;
    entry.IntervalSec = interval;
    entry.Prefix = std::move(prefix);
    entry.EmptyText = empty;
    entry.MaxLen = max_len;
    return entry;
  };
  state.ScriptList.clear();
  state.ScriptList.push_back(
      make("170", "171", set.load, "cpu", 10, LookupText(strings, "176"), "--", 45));
  state.ScriptList.push_back(
      make("172", set.battery_description, set.battery, "battery.100", 30, "", "AC", 30));
  state.ScriptList.push_back(
      make("174", set.address_description, set.address, "wifi", 600, "IP: ", "offline", 35));
  state.ActiveIndex = 0;
  state.Paused = 0;
  state.FontSizePt = 13;
  state.ShowToolTips = 1;
}

int64_t ActivateScript(AppState& state, int64_t target) {
  auto n = static_cast<int64_t>(state.ScriptList.size());
  if (n <= 0)
    return 0;
  if (target < 0)
    target = n - 1;
  if (target >= n)
    target %= n;
  state.ActiveIndex = target;
  return target;
}

void CompleteSettings(SettingsRecord& settings, const StringTable& strings) {
  if (settings.ScriptList.empty()) {
    AppState built_in;
    InstallDefaultScripts(built_in, strings);
    settings = SettingsRecord{std::move(built_in.ScriptList),
                              built_in.ActiveIndex,
                              built_in.Paused,
                              built_in.FontSizePt,
                              built_in.ShowToolTips,
                              {},
                              std::move(settings.PluginFolder),
                              std::move(settings.DisabledPlugins)};
    return;
  }
  // NormaliseScript for every script, with the name looked up once.
  const std::string untitled = LookupText(strings, "19");
  for (ScriptEntry& entry : settings.ScriptList) {
    if (IsBlankName(entry.Name))
      entry.Name = untitled;
  }
  ClampSettings(settings);
}

void CompleteSettings(AppState& state, const StringTable& strings) {
  // The kept groups need no completing: they are written back as the file had them.
  SettingsRecord settings{std::move(state.ScriptList),
                          state.ActiveIndex,
                          state.Paused,
                          state.FontSizePt,
                          state.ShowToolTips,
                          {},
                          {},
                          {}};
  CompleteSettings(settings, strings);
  state.ScriptList = std::move(settings.ScriptList);
  state.ActiveIndex = settings.ActiveIndex;
  state.Paused = settings.Paused;
  state.FontSizePt = settings.FontSizePt;
  state.ShowToolTips = settings.ShowToolTips;
}

ScriptEntry NewScriptEntry(const StringTable& strings) {
  ScriptEntry entry = DefaultScript();
  entry.Name = LookupText(strings, "134");
  entry.Description = LookupText(strings, "135");
  entry.Command = "echo 'OK'";
  entry.SymbolName = "terminal";
  return entry;
}

void AdoptLoadedState(AppState& into, AppState& loaded) {
  std::scoped_lock lock(into.StateLock, loaded.StateLock);
  into.ScriptList = std::move(loaded.ScriptList);
  into.ActiveIndex = loaded.ActiveIndex;
  into.Paused = loaded.Paused;
  into.FontSizePt = loaded.FontSizePt;
  into.ShowToolTips = loaded.ShowToolTips;
  into.ScriptsBeyondCap = std::move(loaded.ScriptsBeyondCap);
  into.PluginFolder = std::move(loaded.PluginFolder);
  into.DisabledPlugins = std::move(loaded.DisabledPlugins);
}

}  // namespace tiloma
