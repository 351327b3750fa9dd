#include "i18n/string_table.h"

#include <cstdlib>

#include "core/utf16_text.h"

namespace tiloma {

std::string LookupText(const StringTable& table, std::string_view id, std::string_view fallback) {
  auto it = table.Texts.find(std::string(id));
  return it == table.Texts.end() ? std::string(fallback) : it->second;
}

std::string ChooseLanguageCode(const std::vector<std::string>& preferred) {
  if (preferred.empty())
    return "en";
  std::string first = TrimSpaces(preferred.front());
  if (first.empty())
    return "en";
  return AsciiLower(first.substr(0, 2));
}

std::vector<std::string> PreferredLanguagesFromEnvironment() {
  if (const char* language = std::getenv("LANGUAGE"); language && *language) {
    std::string list(language);
    return {list.substr(0, list.find(':'))};
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value)
      return {value};
  }
  return {};
}

StringTable LoadStringTable(std::string_view language_code) {
  StringTable table;
  table.LanguageCode = std::string(language_code);
  // Placeholder until the built-in tables land.
  table.Texts["10"] = "Starting...";
  return table;
}

}  // namespace tiloma
