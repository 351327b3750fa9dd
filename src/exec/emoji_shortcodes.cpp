#include "exec/emoji_shortcodes.h"

#include <algorithm>

#include "exec/emoji_shortcodes_table.h"

namespace tiloma {
namespace {

// The longest name in the table (40 bytes)
// with room to spare; a run of name bytes longer than this is no shortcode.
constexpr size_t kLongestName = 48;

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

std::string_view Lookup(std::string_view name) {
  const std::span<const Shortcode> table = GitHubShortcodes();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const Shortcode& s, std::string_view n) { return s.Name < n; });
  return it != table.end() && it->Name == name ? it->Emoji : std::string_view();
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
