#include "platform/terminal/block_line.h"

#include <nlohmann/json.hpp>

namespace tiloma {

std::string I3barHeader() {
  return R"({"version":1,"click_events":true})";
}

std::string FormatBlockLine(const std::vector<const Block*>& blocks) {
  nlohmann::json line = nlohmann::json::array();
  for (const Block* block : blocks) {
    nlohmann::json entry = {
        {"name", "tiloma"},
        {"instance", block->Instance},
        {"full_text", block->Title},
        {"short_text", block->ShortTitle.empty() ? block->Title : block->ShortTitle}};
    if (!block->Color.empty())
      entry["color"] = block->Color;
    if (block->Urgent)
      entry["urgent"] = true;
    line.push_back(std::move(entry));
  }
  // Invalid UTF-8 in a title becomes U+FFFD rather than ending the bar's parse of the line.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ",";
}

}  // namespace tiloma
