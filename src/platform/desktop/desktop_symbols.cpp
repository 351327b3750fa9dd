#include "platform/desktop/desktop_platform.h"

#include <cstdlib>
#include <cstring>

#include "base/utf8_text.h"
#include "platform/desktop/pixbuf_image.h"
#include "platform/session_appearance.h"

namespace tiloma {
namespace {

// The preset symbols and the nearest symbolic icon of the Adwaita theme for each.
struct SymbolMapping {
  const char* Symbol;
  const char* Icon;
};
constexpr SymbolMapping kPresetIcons[] = {
    {"cpu", "computer-symbolic"},
    {"battery.100", "battery-full-symbolic"},
    {"wifi", "network-wireless-symbolic"},
    {"externaldrive", "drive-harddisk-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"bolt.fill", "thunderbolt-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"folder", "folder-symbolic"},
    {"cloud", "weather-overcast-symbolic"},
    {"sun.max", "weather-clear-symbolic"},
    {"network", "network-wired-symbolic"},
};

}  // namespace

std::string DesktopPlatform::ThemeIconName(std::string_view symbol_name) {
  for (const SymbolMapping& mapping : kPresetIcons) {
    if (symbol_name == mapping.Symbol)
      return mapping.Icon;
  }
  return std::string(symbol_name);
}

std::string DesktopPlatform::AppearanceName() {
  // GTK_THEME ("Adwaita:dark") overrides the setting for this program, so it names the look;
  // then the portal's colour scheme, which desktops set where the GTK theme stays "Adwaita".
  if (const char* forced = std::getenv("GTK_THEME"); forced && forced[0])
    return forced;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings)
    return {};
  gchar* name = nullptr;
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &prefer_dark,
               nullptr);
  GtkThemeSetting theme{name ? name : "", prefer_dark != FALSE};
  g_free(name);
  return ComposeAppearanceName("", portal_scheme_.Current(), theme);
}

std::optional<GdkRGBA> DesktopPlatform::LabelColour() {
  GtkStyleContext* style = gtk_widget_get_style_context(style_label_.get());
  if (!style)
    return std::nullopt;
  GdkRGBA colour;
  gtk_style_context_get_color(style, GTK_STATE_FLAG_NORMAL, &colour);
  return colour;
}

std::optional<GdkRGBA> DesktopPlatform::MenuTextColour() {
  if (!style_menu_) {
    // A menu item inside a menu (which sits in a popup window of its own): the style path of
    // the status menu's items, so a dark theme's menu gives its light text.
    style_menu_ = GObjectRef<GtkWidget>(gtk_menu_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(style_menu_.get()), gtk_menu_item_new_with_label(""));
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(style_menu_.get()));
  GtkWidget* item = children ? GTK_WIDGET(children->data) : nullptr;
  g_list_free(children);
  GtkStyleContext* style = item ? gtk_widget_get_style_context(item) : nullptr;
  if (!style)
    return std::nullopt;
  GdkRGBA colour;
  gtk_style_context_get_color(style, GTK_STATE_FLAG_NORMAL, &colour);
  return colour;
}

bool DesktopPlatform::DrawSymbol(std::string_view symbol_name, bool dark, RgbaImage& image) {
  std::string name = TrimSpaces(symbol_name);
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (name.empty() || !theme)
    return false;
  std::string icon = ThemeIconName(name);
  GtkIconInfo* info =
      gtk_icon_theme_lookup_icon(theme, icon.c_str(), RgbaImage::kSize, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (!info)
    return false;
  GdkRGBA tint = {1.0, 1.0, 1.0, 1.0};
  if (!dark) {
    if (auto label = LabelColour())
      tint = *label;
    else
      tint = {0.0, 0.0, 0.0, 0.85};
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf =
      gtk_icon_info_load_symbolic(info, &tint, nullptr, nullptr, nullptr, nullptr, &error);
  g_object_unref(info);
  if (error)
    g_error_free(error);
  if (!pixbuf)
    return false;
  CopyPixbufInto(pixbuf, image);
  g_object_unref(pixbuf);
  return true;
}

}  // namespace tiloma
