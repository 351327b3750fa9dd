#include "integration/update_check.h"

#include "build_config.h"
#include "context/app_context.h"
#include "integration/dialogs.h"
#include "integration/https_get.h"
#include "integration/update_file.h"

namespace tiloma {
namespace {

struct UpdateAlertTexts {
  std::string Message;
  std::string Informative;
  std::string DownloadButton;
  std::string DeclineButton;
};

UpdateAlertTexts ComposeUpdateAlert(const AppContext& app) {
  const StringTable& t = app.strings;
  const AppState& s = app.state;
  UpdateAlertTexts texts;
  texts.Message = LookupText(t, "116");
  texts.Informative = LookupText(t, "117") + "Tiloma" + LookupText(t, "118") + s.AnnouncedVersion +
                      "\n\r" + LookupText(t, "119") + build::kVersion + "\n\r" + s.ReleaseNotes +
                      "\n";
  texts.DownloadButton = LookupText(t, "121");
  texts.DeclineButton = LookupText(t, "122");
  return texts;
}

std::string ComposeUpToDateText(const AppContext& app) {
  return LookupText(app.strings, "123") + build::kVersion + "\n";
}

void AnswerUpdateAlert(AppContext& app, int button) {
  if (button == 1)
    OpenUrl(app, app.config.DownloadUrl);  // the announcement stands: next check is up to date
  else
    app.state.AnnouncedVersion = build::kVersion;  // declined: the next check asks again
}

}  // namespace

// Runs on the main thread and blocks it, as the menu command always has; the transfer limits
// bound that wait.
void CheckForUpdates(AppContext& app) {
  FetchResult fetched = HttpsGet(app.config.UpdateUrl, app.config.CaFile, app.config.UpdateLimits);
  // A failed transfer of any kind reads as the empty text and ends silently below.
  std::string text = UpdateFileText(fetched.Body);
  AppState& s = app.state;
  switch (ReadUpdateFile(text, build::kVersion, s.AnnouncedVersion, s.ReleaseNotes)) {
    case UpdateDecision::kNothing:
      break;
    case UpdateDecision::kUpToDate:
      app.platform.PostEvent(Event::Custom(EventKind::kUpToDate));
      break;
    case UpdateDecision::kUpdateAvailable:
      app.platform.PostEvent(Event::Custom(EventKind::kUpdateAvailable));
      break;
  }
}

void HandleUpdateAvailable(AppContext& app) {
  ActivateAndBeep(app);
  UpdateAlertTexts texts = ComposeUpdateAlert(app);
  int button = ShowAlert(app, texts.Message, texts.Informative, 1, texts.DownloadButton,
                         texts.DeclineButton);
  AnswerUpdateAlert(app, button);
}

void HandleUpToDate(AppContext& app) {
  ActivateAndBeep(app);
  ShowMessageBox(app, "Tiloma", ComposeUpToDateText(app), MessageBoxKind::kInformation);
}

}  // namespace tiloma
