/*
 * Works out one appearance name for the desktop session from environment variables, the portal's
 * reply and a GTK settings file. DesktopSessionAppearance does the reading: it gives up early
 * without a display, then gathers the portal's reply and the settings text. The parsers turn these
 * into a ColorScheme and a GtkThemeSetting, and ComposeAppearanceName ranks them. The other
 * functions touch nothing outside their arguments, and missing or unreadable input falls back to
 * "no preference" or an empty setting.
 */
#include "platform/session_appearance.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/utf8_text.h"

namespace tiloma {

ColorScheme ColorSchemeFromPortalValue(uint32_t value) {
  return value == 1 ? ColorScheme::kDark : value == 2 ? ColorScheme::kLight : ColorScheme::kNone;
}

ColorScheme ColorSchemeFromGdbusReply(std::string_view reply) {
  const size_t at = reply.find("uint32 ");
  if (at == std::string_view::npos)
    return ColorScheme::kNone;
  // Skips the 7 characters of "uint32 ": in "(<<uint32 1>>,)" the match is at 3, so the digit is
  // at 10.
  const size_t digit = at + 7;
  if (digit >= reply.size() || reply[digit] < '0' || reply[digit] > '9')
    return ColorScheme::kNone;
  if (digit + 1 < reply.size() && reply[digit + 1] >= '0' && reply[digit + 1] <= '9')
    return ColorScheme::kNone;  // 10 and above mean nothing yet
  return ColorSchemeFromPortalValue(static_cast<uint32_t>(reply[digit] - '0'));
}

GtkThemeSetting ParseGtkSettingsIni(std::string_view text) {
  GtkThemeSetting setting;
  bool in_settings = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    // Without a final newline the whole rest is consumed, which ends the loop; `line` stays valid
    // because it views the caller's buffer.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
      line = TrimBlanks(line.substr(0, line.size() - 1));
    if (line.starts_with('[')) {
      in_settings = line == "[Settings]";
      continue;
    }
    // Splits at the first '=', so a value may itself contain one. When a key is repeated, the last
    // one wins.
    const size_t equals = line.find('=');
    if (!in_settings || equals == std::string_view::npos)
      continue;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    const std::string_view value = TrimBlanks(line.substr(equals + 1));
    if (key == "gtk-theme-name")
      setting.Name = std::string(value);
    else if (key == "gtk-application-prefer-dark-theme")
      setting.PreferDark = (value.size() == 1 && value[0] == '1') || AsciiLower(value) == "true";
  }
  return setting;
}

std::string ComposeAppearanceName(std::string_view forced_theme, ColorScheme portal,
                                  const GtkThemeSetting& theme) {
  if (!forced_theme.empty())
    return std::string(forced_theme);
  const std::string variant = theme.PreferDark ? theme.Name + "-dark" : theme.Name;
  // Tested on the variant, suffix included: "Adwaita" preferring dark becomes "Adwaita-dark",
  // which a light portal turns into "light" and a dark portal leaves without a second suffix.
  const bool dark = AsciiLower(variant).find("dark") != std::string::npos;
  if (portal == ColorScheme::kDark && !dark)
    return variant + "-dark";
  if (portal == ColorScheme::kLight && dark)
    return "light";
  return variant;
}

std::string DesktopSessionAppearance(const std::string& config_folder) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable set to an empty string counts as unset.
  if ((!display || !display[0]) && (!wayland || !wayland[0]))
    return "terminal";
  ColorScheme portal = ColorScheme::kNone;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus && bus[0]) {
    // A fixed command line, no input from outside in it; a missing gdbus reads as no portal.
    if (FILE* pipe =
            ::popen("gdbus call --session --timeout 1 --dest org.freedesktop.portal.Desktop "
                    "--object-path /org/freedesktop/portal/desktop --method "
                    "org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme "
                    "2>/dev/null",
                    "r")) {
      char buffer[256];
      const size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
      ::pclose(pipe);
      portal = ColorSchemeFromGdbusReply(std::string_view(buffer, n));
    }
  }
  std::ifstream in(config_folder + "/gtk-3.0/settings.ini");
  // A file that cannot be opened reads as empty text, leaving the default setting.
  const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* forced = std::getenv("GTK_THEME");
  return ComposeAppearanceName(forced ? forced : "", portal, ParseGtkSettingsIni(ini));
}

}  // namespace tiloma
