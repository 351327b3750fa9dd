#include "exec/emoji_shortcodes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tiloma {
namespace {

using Shortcode = std::pair<std::string_view, std::string_view>;

// Sorted by name, for the binary search below.
constexpr std::array kShortcodes = {
    Shortcode{"+1", "\U0001F44D"},
    Shortcode{"-1", "\U0001F44E"},
    Shortcode{"alarm_clock", "\u23F0"},
    Shortcode{"battery", "\U0001F50B"},
    Shortcode{"beer", "\U0001F37A"},
    Shortcode{"bell", "\U0001F514"},
    Shortcode{"bomb", "\U0001F4A3"},
    Shortcode{"book", "\U0001F4D6"},
    Shortcode{"bug", "\U0001F41B"},
    Shortcode{"bulb", "\U0001F4A1"},
    Shortcode{"calendar", "\U0001F4C6"},
    Shortcode{"chart_with_downwards_trend", "\U0001F4C9"},
    Shortcode{"chart_with_upwards_trend", "\U0001F4C8"},
    Shortcode{"clock1", "\U0001F550"},
    Shortcode{"cloud", "\u2601\uFE0F"},
    Shortcode{"coffee", "\u2615"},
    Shortcode{"computer", "\U0001F4BB"},
    Shortcode{"construction", "\U0001F6A7"},
    Shortcode{"date", "\U0001F4C5"},
    Shortcode{"dollar", "\U0001F4B5"},
    Shortcode{"electric_plug", "\U0001F50C"},
    Shortcode{"email", "\U0001F4E7"},
    Shortcode{"envelope", "\u2709\uFE0F"},
    Shortcode{"fire", "\U0001F525"},
    Shortcode{"floppy_disk", "\U0001F4BE"},
    Shortcode{"gear", "\u2699\uFE0F"},
    Shortcode{"globe_with_meridians", "\U0001F310"},
    Shortcode{"green_heart", "\U0001F49A"},
    Shortcode{"hammer", "\U0001F528"},
    Shortcode{"heart", "\u2764\uFE0F"},
    Shortcode{"heavy_check_mark", "\u2714\uFE0F"},
    Shortcode{"hourglass", "\u231B"},
    Shortcode{"house", "\U0001F3E0"},
    Shortcode{"inbox_tray", "\U0001F4E5"},
    Shortcode{"key", "\U0001F511"},
    Shortcode{"link", "\U0001F517"},
    Shortcode{"lock", "\U0001F512"},
    Shortcode{"mag", "\U0001F50D"},
    Shortcode{"memo", "\U0001F4DD"},
    Shortcode{"moon", "\U0001F314"},
    Shortcode{"musical_note", "\U0001F3B5"},
    Shortcode{"no_entry", "\u26D4"},
    Shortcode{"ok", "\U0001F197"},
    Shortcode{"outbox_tray", "\U0001F4E4"},
    Shortcode{"package", "\U0001F4E6"},
    Shortcode{"pushpin", "\U0001F4CC"},
    Shortcode{"rainbow", "\U0001F308"},
    Shortcode{"red_circle", "\U0001F534"},
    Shortcode{"rocket", "\U0001F680"},
    Shortcode{"satellite", "\U0001F4E1"},
    Shortcode{"signal_strength", "\U0001F4F6"},
    Shortcode{"skull", "\U0001F480"},
    Shortcode{"snowflake", "\u2744\uFE0F"},
    Shortcode{"star", "\u2B50"},
    Shortcode{"stopwatch", "\u23F1\uFE0F"},
    Shortcode{"sunny", "\u2600\uFE0F"},
    Shortcode{"tada", "\U0001F389"},
    Shortcode{"thermometer", "\U0001F321\uFE0F"},
    Shortcode{"umbrella", "\u2614"},
    Shortcode{"unlock", "\U0001F513"},
    Shortcode{"warning", "\u26A0\uFE0F"},
    Shortcode{"white_check_mark", "\u2705"},
    Shortcode{"x", "\u274C"},
    Shortcode{"zap", "\u26A1"},
};

static_assert(std::is_sorted(kShortcodes.begin(), kShortcodes.end(),
                             [](const Shortcode& a, const Shortcode& b) {
                               return a.first < b.first;
                             }));

constexpr size_t kLongestName = 32;

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

std::string_view Lookup(std::string_view name) {
  auto it = std::lower_bound(kShortcodes.begin(), kShortcodes.end(), name,
                             [](const Shortcode& s, std::string_view n) { return s.first < n; });
  return it != kShortcodes.end() && it->first == name ? it->second : std::string_view();
}

}  // namespace

std::string Emojize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ':') {
      size_t end = i + 1;
      while (end < text.size() && end - i <= kLongestName && IsNameByte(text[end]))
        ++end;
      if (end < text.size() && text[end] == ':' && end > i + 1) {
        std::string_view emoji = Lookup(text.substr(i + 1, end - i - 1));
        if (!emoji.empty()) {
          out.append(emoji);
          i = end + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace tiloma
