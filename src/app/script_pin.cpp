#include "app/script_pin.h"

#include <algorithm>

#include "instance/remote_request.h"

namespace tiloma {

ScriptPin ParseScriptPin(const std::string& text) {
  if (auto number = ParseScriptNumber(text))
    return ScriptPin{*number, {}};
  return ScriptPin{0, text};
}

std::optional<int64_t> ResolvePin(const ScriptList& scripts, const ScriptPin& pin) {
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
  std::string name = pin.Number > 0 ? std::to_string(pin.Number) : pin.Name;
  std::string text = LookupText(strings, "230");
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
