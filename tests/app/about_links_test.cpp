#include "app/about_links.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "build_config.h"
#include "support/headless_platform.h"

namespace tiloma {
namespace {

AppConfig TestConfig() {
  AppConfig config;
  config.AppsUrl = "https://example.test/apps";
  config.DonateUrl = "https://donate.example.test/tiloma";
  config.FeedbackUrl = "https://forms.example.test/tiloma feedback";
  return config;
}

class AboutLinksTest : public ::testing::Test {
 protected:
  AboutLinksTest() : platform_(HeadlessOptions{}), app_(platform_, TestConfig()) {}

  HeadlessPlatform platform_;
  App app_;
};

TEST_F(AboutLinksTest, AboutBoxReadsSeeMyOtherAppsThenOkWithOkAsDefault) {
  platform_.QueueAlertAnswer(0);
  ShowAboutBox(app_);
  EXPECT_EQ(platform_.ActivateCount(), 1);
  EXPECT_EQ(platform_.BeepCount(), 1);
  ASSERT_EQ(platform_.AlertsShown().size(), 1u);
  const AlertRequest& alert = platform_.AlertsShown().back();
  EXPECT_EQ(alert.Message, "Tiloma 1.01");
  EXPECT_EQ(alert.Buttons, (std::vector<std::string>{"Ok", "See My Other Apps"}));
  EXPECT_EQ(alert.Buttons[alert.DefaultButton], "Ok");
  EXPECT_TRUE(platform_.OpenedUris().empty());
}

TEST_F(AboutLinksTest, AboutCreditNamesProductVersionAndWebAddress) {
  platform_.QueueAlertAnswer(0);
  ShowAboutBox(app_);
  const std::string& credit = platform_.AlertsShown().back().Informative;
  EXPECT_NE(credit.find("Tiloma"), std::string::npos);
  EXPECT_NE(credit.find(build::kVersion), std::string::npos);
  EXPECT_NE(credit.find(build::kWebHost), std::string::npos);
}

TEST_F(AboutLinksTest, ClosingTheAboutBoxOpensNothing) {
  ShowAboutBox(app_);
  const AlertRequest& alert = platform_.AlertsShown().back();
  EXPECT_EQ(alert.Buttons[alert.CancelButton], "Ok");
  EXPECT_TRUE(platform_.OpenedUris().empty());
}

TEST_F(AboutLinksTest, SeeMyOtherAppsOpensTheOtherAppsPage) {
  platform_.QueueAlertAnswer(1);
  ShowAboutBox(app_);
  EXPECT_EQ(platform_.OpenedUris(), (std::vector<std::string>{"https://example.test/apps"}));
}

TEST_F(AboutLinksTest, DonationAndFeedbackOpenTheirPagesWithoutBeeping) {
  OpenDonationPage(app_);
  OpenFeedbackForm(app_);
  EXPECT_EQ(platform_.OpenedUris(),
            (std::vector<std::string>{"https://donate.example.test/tiloma",
                                      "https://forms.example.test/tiloma%20feedback"}));
  EXPECT_EQ(platform_.BeepCount(), 0);
  EXPECT_EQ(platform_.ActivateCount(), 0);
  EXPECT_TRUE(platform_.AlertsShown().empty());
}

}  // namespace
}  // namespace tiloma
