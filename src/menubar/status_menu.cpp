#include "menubar/status_menu.h"

#include "core/app.h"

namespace tiloma {

// Filled in with the status menu.
void BuildStatusMenu(App&) {}
void SetStatusMenuItemText(App& app, int64_t id, std::string_view text) {
  if (app.state.StatusMenuExists)
    app.platform.SetMenuItemText(id, text);
}
void SetStatusMenuItemCheck(App& app, int64_t id, bool checked) {
  if (app.state.StatusMenuExists)
    app.platform.SetMenuItemChecked(id, checked);
}

}  // namespace tiloma
