#include "app/settings_control.h"

#include "app/app.h"
#include "app/apply_state_change.h"
#include "settingswindow/settings_layout.h"
#include "settingswindow/settings_window.h"

namespace tiloma {

void HandleSettingsControl(App& app, int64_t control) {
  if (auto change = RunSettingsControl(app, control))
    ApplyStateChange(app, *change);
  if (control == kSaveScriptButton)
    HideSettingsWindow(app);
}

void MoveSelectedScript(App& app, int64_t delta) {
  HandleSettingsControl(app, delta < 0 ? kMoveUpButton : kMoveDownButton);
}

}  // namespace tiloma
