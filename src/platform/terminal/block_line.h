#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiloma {

// One block of an i3bar status line: one item's face.
struct Block {
  int64_t Item = 0;      // StatusItemSpec::Item, what its clicks carry
  std::string Instance;  // the block's "instance": the item's stable id, "main" for the first
  int Order = 0;         // its place among the blocks
  std::string Title;
  bool Urgent = false;
  std::string ShortTitle;  // "": the title
  std::string Color;       // "": the bar's own
};

// The protocol's header, with click events, as i3bar and swaybar read it.
std::string I3barHeader();
// One element of the endless array: the blocks in order (name, instance, full_text,
// short_text, color and urgent when set), and the comma that separates it from the next.
std::string FormatBlockLine(const std::vector<const Block*>& blocks);

}  // namespace tiloma
