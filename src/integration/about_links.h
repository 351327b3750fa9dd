#pragma once

namespace tiloma {

struct App;

void ShowAboutBox(App& app);      // menu command 10
void OpenDonationPage(App& app);  // menu command 11
void OpenFeedbackForm(App& app);  // menu command 13

}  // namespace tiloma
