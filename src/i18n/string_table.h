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

struct StoredEntry {
  std::string Id;
  std::string Text;
};

// Walks a table in its stored form: NUL-ended id, NUL-ended text, ... up to the id "_END_".
// Entries come back in stored order, converted to UTF-8. Data that ends without "_END_" ends the
// walk there; an id whose text is cut off by the end is dropped.
std::vector<StoredEntry> ReadStoredTable(std::u16string_view stored);

// Loads the built-in table for a language code ("fr", "de", "es", "ja"; anything else English).
StringTable LoadStringTable(std::string_view language_code);

}  // namespace tiloma
