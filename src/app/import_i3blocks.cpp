/*
 * Merges the scripts of an i3blocks configuration into the settings file, working on a local state
 * rather than a running app. The configuration is read, checked and parsed first, so an unreadable
 * one never gets as far as the settings. Loading, the limit check, merging and saving then follow
 * under one settings lock, and each failure returns with its reason in the report.
 */
#include "app/import_i3blocks.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/add_plugin.h"
#include "app/settings_file.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/utf8_text.h"
#include "context/script_ops.h"
#include "settings/i3blocks_config.h"
#include "settings/settings_lock.h"
#include "settings/settings_store.h"

namespace tiloma {
namespace {

// Larger than any configuration a person writes.
constexpr size_t kMaxConfigBytes = 1024 * 1024;

}  // namespace

ImportI3blocksOutcome ImportI3blocksToSettings(const UserFolders& folders,
                                               const StringTable& strings,
                                               const std::string& config_path,
                                               ImportI3blocksReport& report) {
  const std::string shown = PrintableFileName(config_path);
  // Cleared so that a value found after a failed read does not stem from an earlier call. If it is
  // still 0, the generic text is used.
  errno = 0;
  std::optional<std::string> text = ReadSmallFile(config_path, kMaxConfigBytes);
  if (!text) {
    report.Error =
        shown + ": " + (errno != 0 ? std::strerror(errno) : "cannot be read (or is over 1 MiB)");
    return ImportI3blocksOutcome::kUnreadable;
  }
  if (!IsValidUtf8(*text)) {
    report.Error = shown + ": not UTF-8 text; nothing was imported";
    return ImportI3blocksOutcome::kUnreadable;
  }
  I3blocksImport parsed = ParseI3blocksConfig(*text);
  report.Skipped = std::move(parsed.Skipped);

  const std::string settings_path = PrepareSettingsPath(folders);
  // Held until the return: if it were released between load and save, another holder's change
  // could be overwritten.
  SettingsFileLock settings_lock(settings_path);
  AppState state;
  bool opened = false;
  if (!LoadSettingsForEdit(state, settings_path, opened)) {
    report.Error = settings_path + " cannot be read; nothing was imported";
    return ImportI3blocksOutcome::kRefused;
  }
  {
    std::lock_guard lock(state.StateLock);
    // Checked before the first script is appended. A total equal to the limit still passes.
    if (state.ScriptList.size() + parsed.Scripts.size() > kMaxLoadedScripts) {
      report.Error = settings_path + " would hold more than " + std::to_string(kMaxLoadedScripts) +
                     " scripts, the most Tiloma loads; nothing was imported";
      return ImportI3blocksOutcome::kRefused;
    }
    // Without an existing file, the new one gets the built-in scripts ahead of the imported ones.
    if (!opened)
      InstallDefaultScripts(state, strings);
    else
      CompleteSettings(state, strings);
    for (ScriptEntry& script : parsed.Scripts) {
      NormaliseScript(script, strings);
      state.ScriptList.push_back(std::move(script));
    }
  }
  // The loop moved the entries' contents out, but the vector keeps its size, so the count still
  // holds.
  report.Imported = parsed.Scripts.size();
  if (report.Imported == 0)
    return ImportI3blocksOutcome::kImported;  // nothing to add: the file stays as it is
  if (!SaveSettingsFile(SettingsOf(state), settings_path)) {
    report.Error = "cannot write " + settings_path;
    return ImportI3blocksOutcome::kRefused;
  }
  return ImportI3blocksOutcome::kImported;
}

}  // namespace tiloma
