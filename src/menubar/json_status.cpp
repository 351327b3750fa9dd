#include "menubar/json_status.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/utf8_text.h"
#include "context/app_context.h"

namespace tiloma {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
size_t Utf8SequenceLength(std::string_view text) {
  Utf8Step step = DecodeUtf8At(text, 0);
  return step.Valid ? step.Length : 0;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    char c = text.front();
    text.remove_prefix(1);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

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
