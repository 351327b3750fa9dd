/*
 * Shows the about box and opens the app's web pages. The donation and feedback calls go straight
 * to OpenUrl with an address from app.config; the about box opens its page only when asked.
 */
#include "app/about_links.h"

#include <string>

#include "build_config.h"
#include "context/app_context.h"
#include "dialogs/dialogs.h"

namespace tiloma {

void ShowAboutBox(AppContext& app) {
  const std::string product = std::string("Tiloma ") + build::kVersion;
  const std::string credit = product +
                             "\nShows the output of your scripts in the panel, refreshed on "
                             "their own interval.\n" +
                             build::kWebHost;
  // Comes before the alert, whose call returns only with the user's choice.
  ActivateAndBeep(app);
  // Closing the box means "Ok": only a click on button 1 opens a web page.
  if (ShowAlertClosingAs(app, product, credit, 2, 2, "See My Other Apps", "Ok") == 1)
    OpenUrl(app, app.config.AppsUrl);
}

void OpenDonationPage(AppContext& app) {
  OpenUrl(app, app.config.DonateUrl);
}

void OpenFeedbackForm(AppContext& app) {
  OpenUrl(app, app.config.FeedbackUrl);
}

}  // namespace tiloma
