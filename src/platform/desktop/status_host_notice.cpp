/*
 * Builds the message for a session without a tray host. The desktop list is lowered and split at
 * colons, and each entry is looked up in a fixed table; the first hit supplies the middle of the
 * message, and a general hint stands in when nothing matches. The text is only returned here, not
 * printed.
 */
#include "platform/desktop/status_host_notice.h"

#include <string>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

struct DesktopAdvice {
  // An entry with a capital letter would never match, since the input is lowered before the
  // comparison.
  const char* Name;  // as XDG_CURRENT_DESKTOP names it, lower case
  // Pasted between two other sentences, so it must read as complete sentences and end with a full
  // stop, without a space after it.
  const char* Advice;
};

// The first entry a desktop's name matches wins; the names are matched as whole entries.
constexpr DesktopAdvice kAdvice[] = {
    {"gnome",
     "GNOME Shell shows such items only with the AppIndicator extension: install "
     "gnome-shell-extension-appindicator, enable it with \"gnome-extensions enable "
     "appindicatorsupport@rgcjonas.gmail.com\" and log in again."},
    {"unity", "Unity shows such items in its indicator area: install indicator-application."},
    {"kde", "Plasma shows such items in its System Tray widget: add it to a panel."},
    {"xfce",
     "Xfce shows such items with the Status Notifier plugin (xfce4-statusnotifier-plugin) or, "
     "with the title next to the icon, the Indicator plugin (xfce4-indicator-plugin): install "
     "one and add it to a panel."},
    {"mate",
     "MATE shows such items with the Indicator Applet: install mate-indicator-applet and add "
     "it to a panel."},
    {"x-cinnamon", "Cinnamon shows such items with the XApp Status applet: add it to a panel."},
    {"cinnamon", "Cinnamon shows such items with the XApp Status applet: add it to a panel."},
    {"budgie", "Budgie shows such items in its System Tray applet: add it to the panel."},
    {"lxqt", "LXQt shows such items with its Status Notifier widget: add it to the panel."},
    {"sway",
     "On Sway, Waybar shows such items in its \"tray\" module: add it to Waybar's modules, or "
     "run \"tiloma --terminal\" as a Waybar custom module."},
    {"hyprland",
     "On Hyprland, Waybar shows such items in its \"tray\" module: add it to Waybar's modules, "
     "or run \"tiloma --terminal\" as a Waybar custom module."},
    {"i3",
     "i3bar shows no such items: run \"tiloma --terminal\" as an i3blocks block, or use a bar "
     "with a StatusNotifier tray (Waybar, polybar with snixembed)."},
};

// The list's order decides before the table's. "ubuntu:GNOME" is lowered, "ubuntu" finds nothing,
// the search moves on to position 7 and "gnome" matches. The result points to a string literal, so
// it outlives the local copy.
const char* AdviceFor(std::string_view current_desktop) {
  const std::string desktops = AsciiLower(current_desktop);
  size_t start = 0;
  for (;;) {
    size_t end = desktops.find(':', start);
    // The last entry has no colon after it and runs to the end of the text. An empty list gives
    // one empty entry, which matches nothing and leads to the general hint.
    std::string_view entry = std::string_view(desktops).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    for (const DesktopAdvice& advice : kAdvice) {
      // Compares the whole entry: "gnome-classic" by itself does not get the advice for "gnome".
      if (entry == advice.Name)
        return advice.Advice;
    }
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return "Install a StatusNotifier host for your panel, or run \"tiloma --terminal\" as a bar "
         "module.";
}

}  // namespace

std::string StatusHostNotice(std::string_view current_desktop) {
  // No line break is added at the end; that is left to the caller.
  return std::string(
             "tiloma: no tray host (org.kde.StatusNotifierWatcher) is on the session bus, "
             "so no panel shows the item yet. ") +
         AdviceFor(current_desktop) +
         " Tiloma keeps running and shows up as soon as a host starts.";
}

}  // namespace tiloma
