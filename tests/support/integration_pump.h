#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/event_loop.h"
#include "support/headless_app.h"
#include "support/headless_platform.h"

namespace tiloma::testing {

// Handles queued events as the event loop does (the wake hook, then the dispatch) until
// `done` holds; false when `limit` passes first or the quit command came.
inline bool PumpUntil(App& app, HeadlessPlatform& platform, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    auto event = platform.FetchEvent();
    if (!event) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (app.OnLoopWake)
      app.OnLoopWake();
    if (!DispatchEvent(app, std::move(*event)))
      return done();
  }
  return true;
}

// Handles events for `span`, whatever comes.
inline void PumpFor(App& app, HeadlessPlatform& platform, std::chrono::milliseconds span) {
  auto until = std::chrono::steady_clock::now() + span;
  PumpUntil(
      app, platform, [&] { return std::chrono::steady_clock::now() >= until; }, span * 2);
}

struct TestScript {
  std::string Name;
  std::string Prefix;
  std::string Command;
};

// A settings file with these scripts, each refreshed once an hour so no tick interferes.
inline std::string SettingsText(const std::vector<TestScript>& scripts, int64_t active = 0,
                                int64_t paused = 0) {
  // The mark says UTF-8; without it the file is read as Latin-1.
  std::string text =
      "\xEF\xBB\xBF\nActiveIndex = " + std::to_string(active) +
      "\nPaused = " + std::to_string(paused) +
      "\nFontSizePt = 13\nShowToolTips = 1\nScriptCount = " + std::to_string(scripts.size()) + "\n";
  for (size_t i = 0; i < scripts.size(); ++i) {
    text += "[Script_" + std::to_string(i) + "]\nName = " + scripts[i].Name +
            "\nCommand = " + scripts[i].Command + "\nSymbolName = cpu\nIntervalSec = 3600" +
            "\nTimeoutSec = 5\nPrefix = " + scripts[i].Prefix +
            "\nEmptyText = --\nMaxLen = 60\nCleanOutput = 1\nShowErrBadge = 1\n";
  }
  return text;
}

inline std::string SettingsPathIn(const TempDir& dir) {
  return dir / "home/.config/Tiloma/settings.scrp";
}

}  // namespace tiloma::testing
