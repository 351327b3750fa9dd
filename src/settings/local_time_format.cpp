/*
 * Fills date and time fields into a text pattern. FormatLocalTime takes the current local time and
 * hands it to FormatTime, which copies the pattern from left to right and swaps each known token
 * for its zero-padded value.
 */
#include "settings/local_time_format.h"

#include <cstdio>

namespace tiloma {
namespace {

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02d", value % 100);
  return text;
}

}  // namespace

std::string FormatTime(std::string_view pattern, const std::tm& time) {
  struct Token {
    std::string_view text;
    std::string value;
  };
  char year[16];
  std::snprintf(year, sizeof(year), "%04d", time.tm_year + 1900);
  // Longer tokens first: "%yyyy" before "%yy".
  const Token tokens[] = {
      {"%yyyy", year},
      {"%yy", TwoDigits((time.tm_year + 1900) % 100)},
      {"%mm", TwoDigits(time.tm_mon + 1)},
      {"%dd", TwoDigits(time.tm_mday)},
      {"%hh", TwoDigits(time.tm_hour)},
      {"%ii", TwoDigits(time.tm_min)},
      {"%ss", TwoDigits(time.tm_sec)},
  };
  std::string out;
  // At a "%" the first matching token wins, and its value is not scanned again; other characters
  // are copied singly. "%hh%ii" at 9:05 gives "0905", since "%mm" is the month.
  for (size_t i = 0; i < pattern.size();) {
    bool replaced = false;
    if (pattern[i] == '%') {
      for (const Token& token : tokens) {
        if (pattern.substr(i, token.text.size()) == token.text) {
          out += token.value;
          i += token.text.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced)
      out += pattern[i++];
  }
  return out;
}

std::string FormatLocalTime(std::string_view pattern) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return FormatTime(pattern, local);
}

}  // namespace tiloma
