/*
 * Checks how ShowAlert, ShowMessageBox and OpenUrl turn their arguments into platform requests,
 * and the user's answer back into a return value. A headless platform stands in for the desktop:
 * it records alerts and opened addresses, and replays clicks queued with QueueAlertAnswer. A click
 * must be queued before the call that is to receive it, and an alert that finds none counts as
 * closed by the user.
 */
#include "dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/app.h"
#include "support/headless_platform.h"

namespace tiloma {
namespace {

class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() : platform_(HeadlessOptions{}), app_(platform_) {}

  // Needs at least one alert shown before, since back() on an empty list is undefined.
  const AlertRequest& LastAlert() { return platform_.AlertsShown().back(); }

  // Must stay declared before app_, which is constructed from it: members are initialised in
  // declaration order.
  HeadlessPlatform platform_;
  App app_;
};

TEST_F(DialogsTest, TwoButtonAlertAddsButtonTwoFirstAndMarksTheDefault) {
  struct Case {
    int default_button;
    size_t default_index;  // in the order added: button 2, then button 1
    size_t cancel_index;
  };
  const Case cases[] = {
      {1, 1, 0},  // as the update alert: "Download Now" answers Return
      {2, 0, 1},  // as the About box: "Ok" answers Return
      {7, 1, 0},  // a number naming no button falls back to button 1
  };
  for (const Case& c : cases) {
    // No click is queued, as only the request matters here. With default_button 2, "No Thanks!" at
    // index 0 answers Return and "Download Now" at index 1 becomes the cancel button; with 1 the
    // two swap.
    ShowAlert(app_, "New version", "Notes", c.default_button, "Download Now", "No Thanks!");
    const AlertRequest& alert = LastAlert();
    EXPECT_EQ(alert.Message, "New version");
    EXPECT_EQ(alert.Informative, "Notes");
    EXPECT_EQ(alert.Buttons, (std::vector<std::string>{"No Thanks!", "Download Now"}));
    EXPECT_EQ(alert.DefaultButton, c.default_index) << c.default_button;
    EXPECT_EQ(alert.CancelButton, c.cancel_index) << c.default_button;
    EXPECT_EQ(alert.Icon, AlertIcon::kApplication);
  }
}

TEST_F(DialogsTest, TwoButtonAlertReturnsTheNumberOfTheClickedButton) {
  struct Case {
    std::optional<size_t> clicked;  // none: the user closes the alert
    int expected;
  };
  // The clicked index counts in the order added, the result in button numbers, so they run in
  // opposite directions: index 0 is "No Thanks!", button 2, and index 1 is "Download Now", button
  // 1. Closing the alert gives 2, like the cancel button.
  const Case cases[] = {{0, 2}, {1, 1}, {std::nullopt, 2}};
  for (const Case& c : cases) {
    if (c.clicked)
      platform_.QueueAlertAnswer(*c.clicked);
    EXPECT_EQ(ShowAlert(app_, "m", "i", 1, "Download Now", "No Thanks!"), c.expected);
  }
}

TEST_F(DialogsTest, AlertWithoutSecondButtonShowsOneAndReturnsOne) {
  // Default 2 names a button that is not there. Both indices must still be 0, the only valid one
  // in a list of one.
  for (int default_button : {1, 2}) {
    platform_.QueueAlertAnswer(0);
    EXPECT_EQ(ShowAlert(app_, "Done", "", default_button, "Ok", ""), 1);
    EXPECT_EQ(LastAlert().Buttons, (std::vector<std::string>{"Ok"}));
    EXPECT_EQ(LastAlert().DefaultButton, 0u);
    EXPECT_EQ(LastAlert().CancelButton, 0u);
  }
  EXPECT_EQ(ShowAlert(app_, "Done", "", 1, "Ok", ""), 1);  // closed
}

TEST_F(DialogsTest, InformationAndErrorBoxesHaveOneButtonAndTheirIcon) {
  // With nothing queued the box counts as closed, and the result is false.
  EXPECT_FALSE(ShowMessageBox(app_, "Export", "Saved.", MessageBoxKind::kInformation));
  EXPECT_EQ(LastAlert().Icon, AlertIcon::kInformation);
  EXPECT_EQ(LastAlert().Buttons.size(), 1u);
  EXPECT_EQ(LastAlert().Message, "Export");
  EXPECT_EQ(LastAlert().Informative, "Saved.");

  EXPECT_FALSE(ShowMessageBox(app_, "Import", "Unreadable.", MessageBoxKind::kError));
  EXPECT_EQ(LastAlert().Icon, AlertIcon::kStop);
  EXPECT_EQ(LastAlert().Buttons.size(), 1u);
}

TEST(YesNoBox, ButtonTitlesFollowTheFirstPreferredLanguage) {
  struct Case {
    std::vector<std::string> languages;
    std::string yes;
    std::string no;
  };
  // Only the first language decides: "en" before "fr" gives "Yes". Region and encoding play no
  // part, whether joined by a hyphen or an underscore, so "de_DE.UTF-8" gives "Ja". Portuguese,
  // Japanese and an empty list fall back to English.
  const Case cases[] = {
      {{"fr-CA"}, "Oui", "Non"},
      {{"de_DE"}, "Ja", "Nein"},
      {{"de_DE.UTF-8", "fr"}, "Ja", "Nein"},
      {{"it"}, "SÌ", "NO"},
      {{"es"}, "Sí", "No"},
      {{"pt_BR"}, "Yes", "No"},
      {{"ja_JP.UTF-8"}, "Yes", "No"},
      {{"en", "fr"}, "Yes", "No"},
      {{}, "Yes", "No"},
  };
  for (const Case& c : cases) {
    HeadlessPlatform platform(HeadlessOptions{{}, c.languages});
    App app(platform);
    ShowMessageBox(app, "Delete", "Delete the script?", MessageBoxKind::kYesNo);
    const AlertRequest& alert = platform.AlertsShown().back();
    EXPECT_EQ(alert.Buttons, (std::vector<std::string>{c.yes, c.no}))
        << (c.languages.empty() ? "none" : c.languages.front());
    EXPECT_EQ(alert.DefaultButton, 0u);
    EXPECT_EQ(alert.CancelButton, 1u);
  }
}

TEST_F(DialogsTest, YesNoBoxIsTrueOnlyForYes) {
  platform_.QueueAlertAnswer(0);
  EXPECT_TRUE(ShowMessageBox(app_, "t", "x", MessageBoxKind::kYesNo));
  platform_.QueueAlertAnswer(1);
  EXPECT_FALSE(ShowMessageBox(app_, "t", "x", MessageBoxKind::kYesNo));
  // Each box uses up one queued answer, so this third one finds none left.
  EXPECT_FALSE(ShowMessageBox(app_, "t", "x", MessageBoxKind::kYesNo));  // closed
}

TEST_F(DialogsTest, OpenUrlPercentEncodesWhatIsNoUrlAndDropsWhatStillIsNone) {
  struct Case {
    std::string address;
    std::string opened;  // empty: nothing opened
  };
  // An address that is already valid passes unchanged, so its "%20" is not encoded a second time.
  // Otherwise the offending characters are encoded as UTF-8 bytes: "ü" becomes "%C3%BC", a lone
  // "%" becomes "%25", and with two "#" both are encoded. Encoding cannot supply a scheme, and
  // "1http" is none because a scheme starts with a letter, so nothing is opened.
  const Case cases[] = {
      {"https://example.com/apps?x=1&y=2#top", "https://example.com/apps?x=1&y=2#top"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"https://[::1]:8080/a%20b", "https://[::1]:8080/a%20b"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://example.com/Grüße", "https://example.com/Gr%C3%BC%C3%9Fe"},
      {"https://example.com/100%", "https://example.com/100%25"},
      {"https://example.com/a#b#c", "https://example.com/a%23b%23c"},
      {"https://example.com/[x]", "https://example.com/%5Bx%5D"},
      {"", ""},
      {"example.com/apps", ""},
      {"1http://example.com", ""},
      {":nothing", ""},
  };
  for (const Case& c : cases) {
    // A fresh platform for each case, so OpenedUris holds only what this address caused.
    HeadlessPlatform platform(HeadlessOptions{});
    App app(platform);
    OpenUrl(app, c.address);
    if (c.opened.empty()) {
      EXPECT_TRUE(platform.OpenedUris().empty()) << c.address;
    } else {
      EXPECT_EQ(platform.OpenedUris(), (std::vector<std::string>{c.opened})) << c.address;
    }
  }
}

}  // namespace
}  // namespace tiloma
