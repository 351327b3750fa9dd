#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "base/plugin_menu.h"
#include "base/script_entry.h"
#include "base/thread_handle.h"

namespace tiloma {

// The process-wide state of one app. Fields marked "guarded" are read and written only while
// StateLock is held; the rest belong to the main thread.
struct AppState {
  std::recursive_mutex StateLock;

  // Guarded.
  tiloma::ScriptList ScriptList;
  int64_t ActiveIndex = 0;
  int64_t Paused = 0;
  int64_t FontSizePt = 13;
  int64_t ShowToolTips = 1;
  int64_t RunGeneration = 0;
  bool WorkerRunning = false;
  ThreadHandle WorkerThread = kNoThread;
  bool ShuttingDown = false;

  // Written under StateLock, read by the main thread alone.
  std::string LastOutput;
  int64_t LastExitCode = 0;
  int64_t LastErrorFlag = 0;
  int64_t LastTimedOut = 0;
  int64_t LastDurationMs = 0;

  // Main thread only.
  bool StartAtLogin = false;
  bool AttentionOnFailure = false;  // a user default: a failed run asks the panel for attention
  std::string LastTitle;
  bool QuitRequested = false;
  bool SettingsWindowShown = false;
  int64_t LastAppearance = -1;
  std::string AnnouncedVersion;
  std::string ReleaseNotes;
  std::string SettingsPath;
  ScriptEntry PresentedScript;
  // The last accepted plugin result: its title lines (cycled) and its menu items, which the
  // status menu shows while script PluginScriptIndex is active.
  PluginMenu PresentedPlugin;
  int64_t PluginScriptIndex = -1;
  size_t PluginTitleShown = 0;
  bool TitleCycleArmed = false;
  bool StatusItemExists = false;
  bool StatusMenuExists = false;
  // Every worker ever started is waited for before the app goes away (see ~App).
  ThreadHandle LastStartedWorker = kNoThread;
};

}  // namespace tiloma
