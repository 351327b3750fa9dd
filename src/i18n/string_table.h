#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tiloma {

// The id-to-text map of the chosen language. Filled once at start-up, read-only afterwards
// (the worker thread reads it too).
struct StringTable {
  std::string LanguageCode = "en";
  std::unordered_map<std::string, std::string> Texts;
};

// The text of `id`, or `fallback` when the table lacks it.
std::string LookupText(const StringTable& table, std::string_view id,
                       std::string_view fallback = {});

// Two-letter code from the first preferred language ("de_DE.UTF-8" -> "de"); "en" when none.
std::string ChooseLanguageCode(const std::vector<std::string>& preferred);

// LANGUAGE (its first entry), else LC_ALL, LC_MESSAGES, LANG: the first that is set and not empty.
std::vector<std::string> PreferredLanguagesFromEnvironment();

// Loads the built-in table for a language code ("fr", "de", "es", "ja"; anything else English).
StringTable LoadStringTable(std::string_view language_code);

}  // namespace tiloma
