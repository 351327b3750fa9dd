#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "exec/thread_facility.h"
#include "menubar/status_menu.h"
#include "settings/settings_store.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"
#include "support/headless_app.h"

namespace tiloma::testing {

// A started app whose settings window the test drives as a user would: clicks and edits go
// through the headless toolkit, the queued events through the event loop's dispatch.
class SettingsWindowApp : public ::testing::Test {
 protected:
  // The yes/no box adds Yes first, No second.
  static constexpr size_t kYes = 0;
  static constexpr size_t kNo = 1;

  void SetUp() override { StartUp(h_.app); }
  void TearDown() override { ShutDown(h_.app); }

  App& app() { return h_.app; }
  HeadlessPlatform& ui() { return h_.platform; }
  AppState& state() { return h_.app.state; }

  // Chooses "Script Settings..." in the status menu.
  void OpenWindow() {
    EXPECT_TRUE(ui().ChooseMenuItem(kMenuSettings));
    Pump();
  }

  // Handles every queued event as the loop does, the control states refreshed before each.
  void Pump() {
    for (;;) {
      if (ui().WindowExists(kSettingsWindow))
        UpdateSettingsControlStates(app());
      auto event = ui().FetchEvent();
      if (!event)
        break;
      DispatchEvent(app(), std::move(*event));
    }
  }

  bool Click(int control) {
    bool clicked = ui().ClickButton(control);
    Pump();
    return clicked;
  }

  void SelectRow(int64_t row) {
    ui().SelectRow(kScriptTable, row);
    Pump();
  }

  std::vector<std::string> Names() {
    std::lock_guard lock(state().StateLock);
    std::vector<std::string> names;
    for (const ScriptEntry& entry : state().ScriptList)
      names.push_back(entry.Name);
    return names;
  }

  // The names in the program's own settings file, as the next start would load them.
  std::vector<std::string> SavedNames() {
    AppState saved;
    LoadSettingsFile(saved, state().SettingsPath);
    std::vector<std::string> names;
    for (const ScriptEntry& entry : saved.ScriptList)
      names.push_back(entry.Name);
    return names;
  }

  int64_t Active() {
    std::lock_guard lock(state().StateLock);
    return state().ActiveIndex;
  }

  ScriptEntry Script(size_t index) {
    std::lock_guard lock(state().StateLock);
    return state().ScriptList.at(index);
  }

  size_t ScriptCount() {
    std::lock_guard lock(state().StateLock);
    return state().ScriptList.size();
  }

  int64_t SelectedRow() { return ui().ControlValue(kScriptTable); }
  bool Enabled(int control) { return ui().Control(control) && ui().Control(control)->Enabled; }

  // The started runs end before the folders go.
  void WaitForWorker() {
    for (;;) {
      ThreadHandle worker;
      {
        std::lock_guard lock(state().StateLock);
        if (!app().MainItem().Run.WorkerRunning)
          return;
        worker = app().MainItem().Run.WorkerThread;
      }
      if (worker == kNoThread || WaitThread(worker, 100))
        return;
    }
  }

  HeadlessApp h_;
};

}  // namespace tiloma::testing
