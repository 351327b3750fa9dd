#include "settingswindow/window_placement.h"

#include "support/settings_window_app.h"

namespace tiloma {
namespace {

using WindowPlacementTest = testing::SettingsWindowApp;

TEST_F(WindowPlacementTest, DesktopUnderMouseTakesTheLaterOneOnASharedEdge) {
  ui().SetDesktops({Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1280, 1024}});
  struct Case {
    Point mouse;
    int64_t desktop;
  };
  const Case cases[] = {
      {{100, 100}, 0},  {{2000, 500}, 1},  {{1920, 500}, 1},  // the shared edge
      {{0, 0}, 0},      {{3200, 1024}, 1},                    // far corner, edge included
      {{5000, 500}, 0}, {{-10, -10}, 0},                      // on none
  };
  for (const Case& c : cases) {
    ui().SetMousePosition(c.mouse);
    EXPECT_EQ(DesktopUnderMouse(app()), c.desktop) << c.mouse.X << "," << c.mouse.Y;
  }
  ui().SetDesktops({});
  EXPECT_EQ(DesktopUnderMouse(app()), -1);
}

TEST_F(WindowPlacementTest, WindowIsCentredOnTheChosenDesktop) {
  ui().SetDesktops({Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1280, 1024}, Rect{0, 1080, 500, 301}});
  CentreSettingsWindowOn(app(), 0);  // no window yet: nothing happens, nothing breaks
  OpenWindow();
  CentreSettingsWindowOn(app(), 1);
  EXPECT_EQ(ui().Window(kSettingsWindow)->X, 1920 + (1280 - 568) / 2);
  EXPECT_EQ(ui().Window(kSettingsWindow)->Y, (1024 - 624) / 2);
  // Smaller than the window: the corner lies left of and above the desktop's, truncated
  // toward zero ((500 - 568) / 2 = -34, (301 - 624) / 2 = -161).
  CentreSettingsWindowOn(app(), 2);
  EXPECT_EQ(ui().Window(kSettingsWindow)->X, -34);
  EXPECT_EQ(ui().Window(kSettingsWindow)->Y, 1080 - 161);
  CentreSettingsWindowOn(app(), 3);  // no such desktop: stays
  EXPECT_EQ(ui().Window(kSettingsWindow)->X, -34);
}

}  // namespace
}  // namespace tiloma
