#include "update/update_check.h"

#include "build_config.h"
#include "context/app_context.h"
#include "dialogs/dialogs.h"
#include "update/https_get.h"
#include "update/update_file.h"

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

// The one line that says why a check failed.
std::string_view FailureTextId(FetchError error) {
  switch (error) {
    case FetchError::kTimedOut:
      return "193";
    case FetchError::kTooLarge:
      return "194";
    case FetchError::kRedirectRefused:
      return "195";
    case FetchError::kTls:
      return "196";
    case FetchError::kOther:
      return "197";
    case FetchError::kNone:
      break;
  }
  return "198";  // an answer that is no update file
}

// The check is the user's own (the menu command): a failure gets an answer too.
void ShowCheckFailed(AppContext& app, FetchError error) {
  ActivateAndBeep(app);
  ShowMessageBox(app, LookupText(app.strings, "192"),
                 LookupText(app.strings, FailureTextId(error)) + "\n", MessageBoxKind::kError);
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
  // A failed transfer of any kind reads as the empty text and ends below, with its reason.
  std::string text = UpdateFileText(fetched.Body);
  AppState& s = app.state;
  switch (ReadUpdateFile(text, build::kVersion, s.AnnouncedVersion, s.ReleaseNotes)) {
    case UpdateDecision::kNothing:
      ShowCheckFailed(app, fetched.Error);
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
