#pragma once

#include <cstddef>
#include <string_view>

namespace tiloma {

struct Shortcode {
  std::string_view Name;  // without the colons
  std::string_view Emoji;
};

// GitHub's emoji shortcodes (gemoji), sorted by name in byte order.
size_t ShortcodeCount();
Shortcode ShortcodeAt(size_t index);

}  // namespace tiloma
