#include "platform/terminal/block_line.h"

#include "base/json_string.h"

namespace tiloma {

std::string I3barHeader() {
  return R"({"version":1,"click_events":true})";
}

std::string FormatBlockLine(const std::vector<const Block*>& blocks) {
  // Invalid UTF-8 in a title becomes U+FFFD rather than ending the bar's parse of the line. The
  // keys in name order, as bars have always had them from us.
  std::string line = "[";
  for (const Block* block : blocks) {
    if (line.size() > 1)
      line += ',';
    line += '{';
    if (!block->Color.empty())
      line += "\"color\":" + JsonString(block->Color) + ",";
    line += "\"full_text\":" + JsonString(block->Title);
    line += ",\"instance\":" + JsonString(block->Instance);
    line += ",\"name\":\"tiloma\"";
    line += ",\"short_text\":" +
            JsonString(block->ShortTitle.empty() ? block->Title : block->ShortTitle);
    if (block->Urgent)
      line += ",\"urgent\":true";
    line += '}';
  }
  return line + "],";
}

}  // namespace tiloma
