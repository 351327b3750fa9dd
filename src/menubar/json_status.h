#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/item_presentation.h"
#include "base/json_string.h"

namespace tiloma {

struct AppContext;

// The output as a percentage when it is a plain number from 0 to 100 ("42", "99.5"), rounded.
std::optional<int> PlainPercentage(std::string_view output);

struct JsonStatus {
  std::string Text;
  std::string ToolTip;
  std::string Class;  // "ok", "error", "timeout" or "urgent" (a blocklet's exit 33)
  std::optional<int> Percentage;
};

// One line for a bar module, without the line feed:
// {"text":...,"tooltip":...,"class":...,"percentage":N}
std::string FormatJsonStatus(const JsonStatus& status);

// The status an item shows now: `title` with the class and percentage of its last result.
JsonStatus CurrentJsonStatus(AppContext& app, const ItemPresentation& shown, std::string_view title,
                             std::string_view tooltip);

}  // namespace tiloma
