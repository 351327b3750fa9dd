#include "desktop/settings_window_languages.h"

#include <string>

#include "context/script_ops.h"
#include "desktop/desktop_test_environment.h"
#include "i18n/string_table.h"
#include "menubar/symbol_images.h"
#include "platform/desktop_loader.h"
#include "settingswindow/settings_window.h"

namespace tiloma::testing {

GdkRectangle InWindow(GtkWidget* widget, GtkWidget* window) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  GdkRectangle r{0, 0, a.width, a.height};
  gtk_widget_translate_coordinates(widget, window, 0, 0, &r.x, &r.y);
  return r;
}

bool Inside(const GdkRectangle& inner, const GdkRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool IsGroupBox(GtkWidget* widget) {
  return GTK_IS_FRAME(widget) && !gtk_bin_get_child(GTK_BIN(widget));
}

std::shared_ptr<Platform>* SettingsWindowLanguageTest::platform_ = nullptr;

void SettingsWindowLanguageTest::SetUpTestSuite() {
  if (!DesktopSessionAvailable())
    return;
  std::string error;
  platform_ = new std::shared_ptr<Platform>(LoadDesktopPlatform(&error));
}

void SettingsWindowLanguageTest::TearDownTestSuite() {
  delete platform_;
  platform_ = nullptr;
}

void SettingsWindowLanguageTest::SetUp() {
  if (!DesktopSessionAvailable())
    GTEST_SKIP() << "run through scripts/desktop-tests.sh";
  ASSERT_TRUE(*platform_);
}

void SettingsWindowLanguageTest::TearDown() {
  if (platform_ && *platform_) {
    (*platform_)->CloseWindow(kSettingsWindow);
    while ((*platform_)->FetchEvent()) {
    }
  }
}

GtkWidget* SettingsWindowLanguageTest::OpenWindow(App& app) {
  app.strings = LoadStringTable(GetParam());
  InstallDefaultScripts(app.state, app.strings);
  BuildIconPresets(app);
  OpenSettingsWindow(app);
  GtkWindow* found = FindToplevel(LookupText(app.strings, "76"));
  return found ? GTK_WIDGET(found) : nullptr;
}

void SettingsWindowLanguageTest::Settle(GtkWidget* window) {
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_frame_clock(window) != nullptr; }));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  int painted = 0;
  gulong handler = g_signal_connect(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }), &painted);
  gtk_widget_queue_resize(window);
  gtk_widget_queue_draw(window);
  bool settled = PumpUntil([&] {
    if (painted == 1)
      gtk_widget_queue_draw(window);
    return painted >= 2;
  });
  g_signal_handler_disconnect(clock, handler);
  ASSERT_TRUE(settled);
}

}  // namespace tiloma::testing
