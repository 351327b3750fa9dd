#include "app/script_pin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "instance/remote_request.h"

namespace tiloma {

ScriptPin ParseScriptPin(const std::string& text) {
  if (auto number = ParseScriptNumber(text))
    return ScriptPin{*number, {}, {}};
  return ScriptPin{0, text, {}};
}

namespace {

uint64_t Fnv1a(std::initializer_list<std::string_view> parts) {
  uint64_t hash = 14695981039346656037ull;
  for (std::string_view part : parts) {
    for (unsigned char c : part) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

std::string StableIdText(uint64_t hash) {
  char text[32];
  std::snprintf(text, sizeof(text), "script_%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

uint64_t ItemStableHash(const ScriptEntry& script) {
  // The NUL keeps "ab"+"c" and "a"+"bc" apart.
  return Fnv1a({script.Name, std::string_view("\0", 1), script.Command});
}

std::optional<uint64_t> StableIdHash(std::string_view id) {
  constexpr std::string_view kPrefix = "script_";
  if (id.size() != kPrefix.size() + 16 || !id.starts_with(kPrefix))
    return std::nullopt;
  uint64_t hash = 0;
  for (char c : id.substr(kPrefix.size())) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return std::nullopt;
    hash = hash << 4 | static_cast<uint64_t>(digit);
  }
  return hash;
}

std::string ItemStableId(const ScriptEntry& script) {
  return StableIdText(ItemStableHash(script));
}

std::string FolderPluginStableId(std::string_view relative) {
  constexpr size_t kReadableBytes = 48;
  std::string id = "plugin_";
  for (unsigned char c : relative.substr(0, kReadableBytes)) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    id += kept ? static_cast<char>(c) : '_';
  }
  char hash[16];
  std::snprintf(hash, sizeof(hash), "_%08llx",
                static_cast<unsigned long long>(Fnv1a({"folder:", relative}) & 0xffffffffull));
  return id + hash;
}

std::optional<int64_t> ResolvePin(const ScriptList& scripts, const ScriptPin& pin) {
  if (!pin.StableId.empty()) {
    // Looked up for every item at every result: the hashes are compared, not their texts.
    const std::optional<uint64_t> wanted = StableIdHash(pin.StableId);
    auto found = std::find_if(scripts.begin(), scripts.end(), [&](const ScriptEntry& script) {
      return wanted ? ItemStableHash(script) == *wanted : ItemStableId(script) == pin.StableId;
    });
    if (found == scripts.end())
      return std::nullopt;
    return found - scripts.begin();
  }
  if (pin.Number > 0) {
    if (pin.Number > static_cast<int64_t>(scripts.size()))
      return std::nullopt;
    return pin.Number - 1;
  }
  auto found = scripts.end();
  if (!pin.Command.empty()) {
    found = std::find_if(scripts.begin(), scripts.end(), [&](const ScriptEntry& script) {
      return script.Name == pin.Name && script.Command == pin.Command;
    });
  }
  if (found == scripts.end()) {
    found = std::find_if(scripts.begin(), scripts.end(),
                         [&](const ScriptEntry& script) { return script.Name == pin.Name; });
  }
  if (found == scripts.end())
    return std::nullopt;
  return found - scripts.begin();
}

bool FollowScript(ScriptPin& pin, const ScriptList& scripts) {
  std::optional<int64_t> index = ResolvePin(scripts, pin);
  if (!index)
    return false;
  const ScriptEntry& script = scripts[static_cast<size_t>(*index)];
  pin = ScriptPin{0, script.Name, script.Command};
  return true;
}

std::string GonePinTitle(const StringTable& strings, const ScriptPin& pin) {
  return GonePinTitle(LookupText(strings, "230"), pin);
}

std::string GonePinTitle(std::string text, const ScriptPin& pin) {
  std::string name = pin.Number > 0 ? std::to_string(pin.Number) : pin.Name;
  size_t at = text.find("%1");
  if (at == std::string::npos)
    return text + " " + name;
  return text.replace(at, 2, name);
}

std::string UnknownPinMessage(const ScriptList& scripts, const ScriptPin& pin) {
  std::string message = pin.Number > 0 ? "there is no script " + std::to_string(pin.Number)
                                       : "there is no script \"" + pin.Name + "\"";
  if (scripts.empty())
    return message + " (there are no scripts)";
  message += " (the scripts are:";
  for (size_t i = 0; i < scripts.size(); ++i)
    message += (i == 0 ? " " : ", ") + std::to_string(i + 1) + " \"" + scripts[i].Name + "\"";
  return message + ")";
}

bool HoldPin(AppState& state, const ScriptPin& pin) {
  if (auto index = ResolvePin(state.ScriptList, pin)) {
    state.ActiveIndex = *index;
    return true;
  }
  if (state.ScriptList.empty())
    return false;
  state.ActiveIndex =
      std::clamp<int64_t>(state.ActiveIndex, 0, static_cast<int64_t>(state.ScriptList.size()) - 1);
  return false;
}

}  // namespace tiloma
