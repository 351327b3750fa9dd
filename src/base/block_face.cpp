/*
 * Turns colour text from scripts into the hex form a bar block carries, or an empty string when it
 * is no colour. The named lookup hands anything starting with '#' to the hex check, so both share
 * one set of digit rules.
 */
#include "base/block_face.h"

#include <array>
#include <cctype>
#include <utility>

#include "base/utf8_text.h"

namespace tiloma {
namespace {

// The sixteen of HTML 4 and the names plugins use most beyond them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kCssColors = {{
    {"aqua", "#00FFFF"},    {"black", "#000000"},     {"blue", "#0000FF"},   {"brown", "#A52A2A"},
    {"cyan", "#00FFFF"},    {"fuchsia", "#FF00FF"},   {"gold", "#FFD700"},   {"gray", "#808080"},
    {"green", "#008000"},   {"grey", "#808080"},      {"indigo", "#4B0082"}, {"lime", "#00FF00"},
    {"magenta", "#FF00FF"}, {"maroon", "#800000"},    {"navy", "#000080"},   {"olive", "#808000"},
    {"orange", "#FFA500"},  {"pink", "#FFC0CB"},      {"purple", "#800080"}, {"red", "#FF0000"},
    {"silver", "#C0C0C0"},  {"teal", "#008080"},      {"violet", "#EE82EE"}, {"white", "#FFFFFF"},
    {"yellow", "#FFFF00"},  {"darkgreen", "#006400"},
}};

}  // namespace

std::string HexBlockColor(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() < 2 || value.front() != '#')
    return {};
  const std::string_view digits = value.substr(1);
  for (char c : digits) {
    // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte can be.
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return {};
  }
  if (digits.size() == 6 || digits.size() == 8)
    return std::string(value);
  if (digits.size() != 3)
    return {};
  // Each digit is doubled and its letter case kept: "#1aF" becomes "#11aaFF".
  std::string spelled = "#";
  for (char c : digits)
    spelled.append(2, c);
  return spelled;
}

std::string NamedBlockColor(std::string_view value) {
  value = TrimBlanks(value);
  if (value.starts_with('#'))
    return HexBlockColor(value);
  // The longest name in the table has nine letters, so this cut-off loses no match and spares
  // lowercasing long text.
  if (value.size() > 16)
    return {};
  std::string lower;
  for (char c : value)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [name, hex] : kCssColors) {
    if (name == lower)
      return std::string(hex);
  }
  return {};
}

}  // namespace tiloma
