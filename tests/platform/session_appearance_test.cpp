/*
 * Checks how the session's appearance name is put together from GTK_THEME, the portal's colour
 * scheme and the GTK settings file. The pure steps are tested first, each on literal input; the
 * last test runs the whole lookup against a temporary config directory and a controlled
 * environment.
 */
#include "platform/session_appearance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tiloma {
namespace {

TEST(SessionAppearanceTest, ThePortalDecidesOverTheThemeAndGtkThemeOverBoth) {
  struct Case {
    const char* forced;
    ColorScheme portal;
    GtkThemeSetting theme;
    std::string name;
  };
  // "-dark" is added only where the name does not say dark already: Adwaita gains it, Arc-Dark
  // stays. A light portal turns Arc-Dark into "light", since the name would otherwise read as
  // dark, but keeps Adwaita.
  const Case cases[] = {
      {"", ColorScheme::kNone, {"Adwaita", false}, "Adwaita"},
      {"", ColorScheme::kNone, {"Adwaita", true}, "Adwaita-dark"},
      {"", ColorScheme::kNone, {"Arc-Dark", false}, "Arc-Dark"},
      {"", ColorScheme::kDark, {"Adwaita", false}, "Adwaita-dark"},
      {"", ColorScheme::kDark, {"Arc-Dark", false}, "Arc-Dark"},
      {"", ColorScheme::kDark, {"", false}, "-dark"},
      {"", ColorScheme::kLight, {"Arc-Dark", false}, "light"},
      {"", ColorScheme::kLight, {"Adwaita", false}, "Adwaita"},
      {"Adwaita:dark", ColorScheme::kLight, {"Adwaita", false}, "Adwaita:dark"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComposeAppearanceName(c.forced, c.portal, c.theme), c.name) << c.name;
}

TEST(SessionAppearanceTest, RepliesAndSettingsFilesAreRead) {
  EXPECT_EQ(ColorSchemeFromGdbusReply("(<<uint32 1>>,)\n"), ColorScheme::kDark);
  EXPECT_EQ(ColorSchemeFromGdbusReply("(<uint32 2>,)\n"), ColorScheme::kLight);
  EXPECT_EQ(ColorSchemeFromGdbusReply("(<<uint32 0>>,)\n"), ColorScheme::kNone);
  // The number is read whole: 12 must not pass for a 1 with something after it.
  EXPECT_EQ(ColorSchemeFromGdbusReply("(<<uint32 12>>,)"), ColorScheme::kNone);
  EXPECT_EQ(ColorSchemeFromGdbusReply("Error: GDBus.Error:...ServiceUnknown"), ColorScheme::kNone);
  EXPECT_EQ(ColorSchemeFromGdbusReply(""), ColorScheme::kNone);

  // Only the [Settings] section counts, so "Wrong" is passed over, and the spaces and carriage
  // returns around Arc are trimmed.
  const GtkThemeSetting setting = ParseGtkSettingsIni(
      "[Other]\ngtk-theme-name=Wrong\n[Settings]\r\n gtk-theme-name = Arc \r\n"
      "gtk-application-prefer-dark-theme=true\n");
  EXPECT_EQ(setting.Name, "Arc");
  EXPECT_TRUE(setting.PreferDark);
  EXPECT_FALSE(ParseGtkSettingsIni("[Settings]\ngtk-application-prefer-dark-theme=0\n").PreferDark);
}

TEST(SessionAppearanceTest, ABarModuleReadsTheSessionsGtkSettings) {
  const std::string config = ::testing::TempDir() + "session_appearance_config";
  std::filesystem::create_directories(config + "/gtk-3.0");
  std::ofstream(config + "/gtk-3.0/settings.ini")
      << "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=1\n";
  // Variables inherited from the machine running the test would otherwise decide the result.
  unsetenv("GTK_THEME");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no portal to ask
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_EQ(DesktopSessionAppearance(config), "terminal");  // no session: light
  // With a display named, the settings file counts: Adwaita with the dark preference gives
  // Adwaita-dark.
  setenv("WAYLAND_DISPLAY", "wayland-9", 1);
  EXPECT_EQ(DesktopSessionAppearance(config), "Adwaita-dark");
  // Taken as it stands, although the file still prefers dark.
  setenv("GTK_THEME", "HighContrast", 1);
  EXPECT_EQ(DesktopSessionAppearance(config), "HighContrast");
  // The environment belongs to the whole process, so later tests would see what is left set.
  unsetenv("GTK_THEME");
  unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace tiloma
