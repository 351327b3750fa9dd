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
  std::string ScriptWords::*battery_description;
  std::string ScriptWords::*address_description;
  const char* extra_path;
};

constexpr DefaultCommands kMacOSCommands = {
    "uptime | awk -F'load averages:' '{print $2}' | xargs",
    "pmset -g batt | grep -Eo '[0-9]+%' | head -n 1",
    "ipconfig getifaddr en0 2>/dev/null || echo 'offline'",
    &ScriptWords::BatteryDescriptionMacOS,
    &ScriptWords::AddressDescriptionMacOS,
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
    &ScriptWords::BatteryDescriptionLinux,
    &ScriptWords::AddressDescriptionLinux,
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

ScriptWords LookUpScriptWords(const StringTable& strings) {
  ScriptWords words;
  words.Untitled = LookupText(strings, "19");
  words.LoadName = LookupText(strings, "170");
  words.LoadDescription = LookupText(strings, "171");
  words.LoadPrefix = LookupText(strings, "176");
  words.BatteryName = LookupText(strings, "172");
  words.BatteryDescriptionMacOS = LookupText(strings, "173");
  words.BatteryDescriptionLinux = LookupText(strings, "190");
  words.AddressName = LookupText(strings, "174");
  words.AddressDescriptionMacOS = LookupText(strings, "175");
  words.AddressDescriptionLinux = LookupText(strings, "191");
  return words;
}

void NormaliseScript(ScriptEntry& entry, const ScriptWords& words) {
  if (IsBlankName(entry.Name))
    entry.Name = words.Untitled;
  ClampScriptFields(entry);
}

void NormaliseScript(ScriptEntry& entry, const StringTable& strings) {
  NormaliseScript(entry, LookUpScriptWords(strings));
}

ScriptEntry SnapshotActiveScript(AppState& state, const StringTable& strings, int64_t* index) {
  return SnapshotScript(state, LookUpScriptWords(strings), std::nullopt, index);
}

ScriptEntry SnapshotScript(AppState& state, const ScriptWords& words, std::optional<int64_t> at,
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
      NormaliseScript(copy, words);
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
  InstallDefaultScripts(state, LookUpScriptWords(strings), commands);
}

void InstallDefaultScripts(AppState& state, const ScriptWords& words, DefaultCommandSet commands) {
  const DefaultCommands& set = CommandsFor(commands);
  auto make = [&](const std::string& name, const std::string& description, const char* command,
                  const char* symbol, int64_t interval, std::string prefix, const char* empty,
                  int64_t max_len) {
    ScriptEntry entry = DefaultScript();
    entry.Name = name;
    entry.Description = description;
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
      make(words.LoadName, words.LoadDescription, set.load, "cpu", 10, words.LoadPrefix, "--", 45));
  state.ScriptList.push_back(make(words.BatteryName, words.*set.battery_description, set.battery,
                                  "battery.100", 30, "", "AC", 30));
  state.ScriptList.push_back(make(words.AddressName, words.*set.address_description, set.address,
                                  "wifi", 600, "IP: ", "offline", 35));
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
  CompleteSettings(settings, LookUpScriptWords(strings));
}

void CompleteSettings(AppState& state, const StringTable& strings) {
  CompleteSettings(state, LookUpScriptWords(strings));
}

void CompleteSettings(SettingsRecord& settings, const ScriptWords& words) {
  if (settings.ScriptList.empty()) {
    AppState built_in;
    InstallDefaultScripts(built_in, words);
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
  // NormaliseScript for every script.
  for (ScriptEntry& entry : settings.ScriptList) {
    if (IsBlankName(entry.Name))
      entry.Name = words.Untitled;
  }
  ClampSettings(settings);
}

void CompleteSettings(AppState& state, const ScriptWords& words) {
  // The kept groups need no completing: they are written back as the file had them.
  SettingsRecord settings{std::move(state.ScriptList),
                          state.ActiveIndex,
                          state.Paused,
                          state.FontSizePt,
                          state.ShowToolTips,
                          {},
                          {},
                          {}};
  CompleteSettings(settings, words);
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
