#pragma once

namespace tiloma {

struct AppContext;

void ShowAboutBox(AppContext& app);      // menu command 10
void OpenDonationPage(AppContext& app);  // menu command 11
void OpenFeedbackForm(AppContext& app);  // menu command 13

}  // namespace tiloma
