/*
 * Copies text through from left to right, replacing a name between two colons when a binary search
 * of the sorted table finds it.
 */
#include "exec/emoji_shortcodes.h"

#include "exec/emoji_shortcodes_table.h"

namespace tiloma {
namespace {

// The longest name in the table (40 bytes)
// with room to spare; a run of name bytes longer than this is no shortcode.
constexpr size_t kLongestName = 48;

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

// Narrows to the first entry not less than the name, which relies on the table's byte order; empty
// means unknown.
std::string_view Lookup(std::string_view name) {
  size_t low = 0;
  size_t high = ShortcodeCount();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (ShortcodeAt(middle).Name < name)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == ShortcodeCount())
    return {};
  const Shortcode found = ShortcodeAt(low);
  return found.Name == name ? found.Emoji : std::string_view();
}

}  // namespace

std::string Emojize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ':') {
      size_t end = i + 1;
      // Up to 48 name bytes pass; a 49th stops the scan short of a closing colon.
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
    // Advances one byte only, so the colon ending an unknown name can open the next: with "x"
    // unknown, ":x:sunny:" still yields ":sunny:".
    out += text[i++];
  }
  return out;
}

}  // namespace tiloma
