#pragma once

#include <span>
#include <string_view>

namespace tiloma {

struct Shortcode {
  std::string_view Name;  // without the colons
  std::string_view Emoji;
};

// GitHub's emoji shortcodes (gemoji), sorted by name in byte order.
std::span<const Shortcode> GitHubShortcodes();

}  // namespace tiloma
