#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// What a bar block shows beyond its title: a shorter title for a crowded bar, a colour, and
// the script's own call for attention (i3blocks' exit 33). Empty texts: none.
struct BlockFace {
  std::string ShortText;
  std::string Color;  // #RRGGBB or #RRGGBBAA
  bool Urgent = false;

  bool operator==(const BlockFace&) const = default;
};

// A colour as i3bar reads it: #RGB is spelled out to #RRGGBB, #RRGGBB and #RRGGBBAA are kept;
// anything else (names, #RGBA, stray characters) is no colour and gives "".
std::string HexBlockColor(std::string_view value);

// A plugin's color=: what HexBlockColor takes, or one of the common CSS colour names (any
// case) as its #RRGGBB; other names give "".
std::string NamedBlockColor(std::string_view value);

}  // namespace tiloma
