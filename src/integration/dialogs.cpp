#include "integration/dialogs.h"

#include "core/app.h"

namespace tiloma {

// Filled in with the dialog helpers.
void ActivateAndBeep(App&) {}
int ShowAlert(App&, std::string_view, std::string_view, int, std::string_view, std::string_view) {
  return 2;
}
bool ShowMessageBox(App&, std::string_view, std::string_view, MessageBoxKind) {
  return false;
}
void OpenUrl(App&, std::string_view) {}

}  // namespace tiloma
