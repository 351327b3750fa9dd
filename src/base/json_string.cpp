/*
 * Builds a JSON string literal in one pass: each step takes a character off the front of the text,
 * as DecodeUtf8At judges it, and copies, escapes or replaces it.
 */
#include "base/json_string.h"

#include <cstdio>

#include "base/utf8_text.h"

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
    // One byte is dropped per replacement, so a cut-off E2 82 gives two U+FFFD here, where
    // ToValidUtf8 gives one.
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

}  // namespace tiloma
