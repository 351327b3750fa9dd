#include "update/update_file.h"

#include "base/utf8_text.h"

namespace tiloma {
namespace {

constexpr std::string_view kProductName = "Tiloma";

// The `index`-th field (from 0) of `text` split at every `separator`; empty past the end.
std::string_view Field(std::string_view text, char separator, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    size_t next = text.find(separator, start);
    if (next == std::string_view::npos)
      return {};
    start = next + 1;
  }
  size_t end = text.find(separator, start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::string UpdateFileText(std::string_view body) {
  std::string_view text = body.substr(0, body.find('\0'));
  if (!IsValidUtf8(text))
    return {};
  return std::string(text);
}

UpdateDecision ReadUpdateFile(std::string_view text, std::string_view running_version,
                              std::string& announced_version, std::string& release_notes) {
  size_t first_feed = text.find('\n');
  std::string_view line1 = text.substr(0, first_feed);
  // Also every failed transfer (empty text) and every page that is no update file.
  if (!line1.starts_with(kProductName))
    return UpdateDecision::kNothing;
  std::string_view version = Field(line1, ' ', 1);
  if (version == announced_version || version == running_version)
    return UpdateDecision::kUpToDate;

  announced_version = std::string(version);
  release_notes.clear();
  if (first_feed != std::string_view::npos) {
    std::string_view rest = text.substr(first_feed + 1);
    for (;;) {
      size_t feed = rest.find('\n');
      std::string note = TrimSpaces(rest.substr(0, feed));
      if (!note.empty())
        release_notes += note + "\n";
      if (feed == std::string_view::npos)
        break;
      rest.remove_prefix(feed + 1);
    }
  }
  return UpdateDecision::kUpdateAvailable;
}

}  // namespace tiloma
