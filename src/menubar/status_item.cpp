#include "menubar/status_item.h"

#include "core/app.h"
#include "i18n/string_table.h"

namespace tiloma {

// Minimal until the status item lands: an item that shows "Starting..." and the titles.
void CreateStatusItem(App& app) {
  app.state.StatusItemExists = app.platform.CreateStatusItem();
  if (app.state.StatusItemExists)
    app.platform.SetStatusTitle(LookupText(app.strings, "10"));
}
void DestroyStatusItem(App& app) {
  if (app.state.StatusItemExists)
    app.platform.DestroyStatusItem();
  app.state.StatusItemExists = false;
}
void SetStatusImage(App& app, std::string_view symbol_name) {
  if (app.state.StatusItemExists)
    app.platform.SetStatusSymbol(symbol_name);
}
void SetStatusTitle(App& app, std::string_view title) {
  if (app.state.StatusItemExists)
    app.platform.SetStatusTitle(title);
}
void SetStatusFont(App&, int64_t) {}
void SetStatusToolTipText(App&, std::string_view) {}
void RefreshStatusToolTip(App&, bool) {}

}  // namespace tiloma
