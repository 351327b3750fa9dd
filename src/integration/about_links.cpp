#include "integration/about_links.h"

#include "core/app.h"

namespace tiloma {

// Filled in with the About box and links.
void ShowAboutBox(App&) {}
void OpenDonationPage(App&) {}
void OpenFeedbackForm(App&) {}

}  // namespace tiloma
