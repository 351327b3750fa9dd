/*
 * Builds one line of JSON from the program's current text, tooltip, class and optional percentage.
 * CurrentJsonStatus copies what it needs from the shared state under its lock; FormatJsonStatus
 * then works on that copy and needs no lock. Strings pass through JsonString, which keeps the line
 * valid UTF-8 and free of raw line breaks whatever bytes come in.
 */
#include "integration/json_status.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "context/app_context.h"

namespace tiloma {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
size_t Utf8SequenceLength(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Byte 0 is read unchecked, so text must not be empty; the loop condition in JsonString ensures
  // that.
  unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;  // no overlong forms
    if (lead == 0xED)
      high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so a sequence cut off at the end of the text counts as malformed
  // and byte(1) is not read past it.
  if (text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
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
      // Just one byte is dropped, so what follows a bad lead survives: C3 followed by "(" gives
      // the replacement character and then "(".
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

// Accepts digits with at most one point that has a digit on both sides; a sign, space, percent
// sign or line feed gives none. "42.5" becomes 43, since lround takes halves away from zero; ".5"
// and "5." are turned down.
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
  // The limit applies before rounding: 99.6 gives 100, while 100.4 gives none.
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

JsonStatus CurrentJsonStatus(AppContext& app, std::string_view title, std::string_view tooltip) {
  JsonStatus status;
  status.Text = title;
  status.ToolTip = tooltip;
  std::lock_guard lock(app.state.StateLock);
  const AppState& s = app.state;
  // A timeout outranks an error when both flags are set.
  status.Class = s.LastTimedOut != 0 ? "timeout" : s.LastErrorFlag != 0 ? "error" : "ok";
  status.Percentage = PlainPercentage(s.LastOutput);
  return status;
}

}  // namespace tiloma
