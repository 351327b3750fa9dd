#pragma once

#include <string>

namespace tiloma {

struct App;

void CheckForUpdates(App& app);        // menu command 14
void HandleUpdateAvailable(App& app);  // UpdateAvailableEvent
void HandleUpToDate(App& app);         // UpToDateEvent

// The texts of the update alert and of the up-to-date box, in the app's language.
struct UpdateAlertTexts {
  std::string Message;
  std::string Informative;
  std::string DownloadButton;
  std::string DeclineButton;
};
UpdateAlertTexts ComposeUpdateAlert(const App& app);
std::string ComposeUpToDateText(const App& app);

// What the answer to the update alert does: 1 opens the download, 2 forgets the announcement.
void AnswerUpdateAlert(App& app, int button);

}  // namespace tiloma
