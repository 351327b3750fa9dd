#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tiloma {

// The freedesktop portal's org.freedesktop.appearance color-scheme: 1 prefers dark, 2 light,
// 0 (or no portal) no preference.
enum class ColorScheme { kNone, kDark, kLight };

ColorScheme ColorSchemeFromPortalValue(uint32_t value);

// The scheme in `gdbus call` output for the portal's Settings.Read: "(<<uint32 1>>,)".
ColorScheme ColorSchemeFromGdbusReply(std::string_view reply);

// gtk-theme-name and gtk-application-prefer-dark-theme of a GTK settings.ini.
struct GtkThemeSetting {
  std::string Name;
  bool PreferDark = false;
};
GtkThemeSetting ParseGtkSettingsIni(std::string_view text);

// The appearance's name, whose "dark" (any case) means dark: GTK_THEME when set (it forces the
// look of GTK programs), else the portal's preference over the theme, else the theme with
// "-dark" when it prefers the dark variant.
std::string ComposeAppearanceName(std::string_view forced_theme, ColorScheme portal,
                                  const GtkThemeSetting& theme);

// The desktop session's appearance for a program without GTK (the bar modules): the portal
// asked through `gdbus` (one second at most), then $XDG_CONFIG_HOME/gtk-3.0/settings.ini.
// "terminal" (light) when no graphical session is around.
std::string DesktopSessionAppearance(const std::string& config_folder);

}  // namespace tiloma
