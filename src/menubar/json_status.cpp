#include "menubar/json_status.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "context/app_context.h"

namespace tiloma {

std::optional<int> PlainPercentage(std::string_view output) {
  size_t digits = 0, point = std::string_view::npos;
  for (size_t i = 0; i < output.size(); ++i) {
    char c = output[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && point == std::string_view::npos && i > 0) {
      point = i;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || point == output.size() - 1)
    return std::nullopt;
  double value = std::strtod(std::string(output).c_str(), nullptr);
  if (value > 100)
    return std::nullopt;
  return static_cast<int>(std::lround(value));
}

std::string FormatJsonStatus(const JsonStatus& status) {
  std::string line = "{\"text\":" + JsonString(status.Text) +
                     ",\"tooltip\":" + JsonString(status.ToolTip) +
                     ",\"class\":" + JsonString(status.Class);
  if (status.Percentage)
    line += ",\"percentage\":" + std::to_string(*status.Percentage);
  line += '}';
  return line;
}

JsonStatus CurrentJsonStatus(AppContext& app, const ItemPresentation& shown, std::string_view title,
                             std::string_view tooltip) {
  JsonStatus status;
  status.Text = title;
  status.ToolTip = tooltip;
  std::lock_guard lock(app.state.StateLock);
  const ItemPresentation& s = shown;
  status.Class = s.LastTimedOut != 0    ? "timeout"
                 : s.LastErrorFlag != 0 ? "error"
                 : s.LastFace.Urgent    ? "urgent"
                                        : "ok";
  status.Percentage = PlainPercentage(s.LastOutput);
  return status;
}

}  // namespace tiloma
