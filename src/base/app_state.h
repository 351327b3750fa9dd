#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "base/script_entry.h"
#include "base/settings_record.h"

namespace tiloma {

// The process-wide state of one app (what belongs to one item is the item's, app/tray_item.h).
// Fields marked "guarded" are read and written only while StateLock is held; the rest belong to the
// main thread.
struct AppState {
  std::recursive_mutex StateLock;

  // Guarded.
  tiloma::ScriptList ScriptList;
  int64_t ActiveIndex = 0;
  int64_t Paused = 0;
  int64_t FontSizePt = 13;
  int64_t ShowToolTips = 1;
  std::vector<KeptScriptGroup> ScriptsBeyondCap;  // see SettingsRecord
  std::string PluginFolder;                       // see SettingsRecord
  std::vector<std::string> DisabledPlugins;
  bool ShuttingDown = false;

  // Main thread only.
  bool StartAtLogin = false;
  bool AttentionOnFailure = false;  // a user default: a failed run asks the panel for attention
  bool QuitRequested = false;
  bool SettingsWindowShown = false;
  int64_t LastAppearance = -1;
  std::string AnnouncedVersion;
  std::string ReleaseNotes;
  std::string SettingsPath;
  // What settings.scrp held, completed, when this process last read or wrote it: what a save
  // compares the file with to tell whether another writer changed it since (MergeSettings).
  SettingsRecord SettingsOnDisk;
};

}  // namespace tiloma
