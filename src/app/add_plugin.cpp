#include "app/add_plugin.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/settings_file.h"
#include "base/app_state.h"
#include "base/utf8_text.h"
#include "context/script_ops.h"
#include "settings/plugin_script.h"
#include "settings/settings_lock.h"
#include "settings/settings_store.h"

namespace tiloma {

std::string PrintableFileName(const std::string& name) {
  std::string shown;
  for (size_t at = 0; at < name.size();) {
    Utf8Step step = DecodeUtf8At(name, at);
    const auto byte = static_cast<unsigned char>(name[at]);
    if (!step.Valid || byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
      shown += escaped;
      ++at;
      continue;
    }
    shown.append(name, at, step.Length);
    at += step.Length;
  }
  return shown;
}

AddPluginOutcome AddPluginToSettings(const UserFolders& folders, const StringTable& strings,
                                     const std::string& plugin_path, std::string* error) {
  auto fail = [error](std::string text, AddPluginOutcome outcome = AddPluginOutcome::kRefused) {
    if (error)
      *error = std::move(text);
    return outcome;
  };
  // The settings file is UTF-8 text: a name that is not would come back from it changed, a
  // command naming no file. The path as given and the one it resolves to must both be.
  auto wrong_name = [&](const std::string& name) {
    return fail(PrintableFileName(name) +
                    ": the file name is not valid UTF-8, which the settings file cannot hold; "
                    "rename the file and add it again",
                AddPluginOutcome::kWrongName);
  };
  if (!IsValidUtf8(plugin_path))
    return wrong_name(plugin_path);
  // The script runs from any working folder, so it keeps the file's absolute path.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(plugin_path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved)
    return fail(plugin_path + ": " + std::strerror(errno));
  if (!IsValidUtf8(resolved.get()))
    return wrong_name(resolved.get());
  std::optional<ScriptEntry> entry = ScriptForPluginFile(resolved.get(), error);
  if (!entry)
    return AddPluginOutcome::kRefused;

  const std::string settings_path = PrepareSettingsPath(folders);
  // Held to the write: another add, or an instance's save, waits and then reads what we wrote.
  SettingsFileLock settings_lock(settings_path);
  AppState state;
  bool opened = false;
  if (!LoadSettingsForEdit(state, settings_path, opened))
    return fail(settings_path + " cannot be read; the plugin was not added");
  {
    std::lock_guard lock(state.StateLock);
    // Added past the scripts a load takes, it would be kept but never shown.
    if (state.ScriptList.size() >= kMaxLoadedScripts) {
      return fail(settings_path + " holds " + std::to_string(kMaxLoadedScripts) +
                  " scripts or more, the most Tiloma loads; the plugin was not added");
    }
    if (!opened)
      InstallDefaultScripts(state, strings);
    else
      CompleteSettings(state, strings);
    NormaliseScript(*entry, strings);
    state.ScriptList.push_back(std::move(*entry));
    state.ActiveIndex = static_cast<int64_t>(state.ScriptList.size()) - 1;
  }
  if (!SaveSettingsFile(SettingsOf(state), settings_path))
    return fail("cannot write " + settings_path);
  return AddPluginOutcome::kAdded;
}

}  // namespace tiloma
