/*
 * Turns a language preference into a code and a stored table into a map for lookups by id. The
 * stored form is walked as UTF-16 pieces and converted to UTF-8 entry by entry, then moved into
 * the map.
 */
#include "i18n/string_table.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "base/utf8_text.h"
#include "i18n/stored_tables.h"

namespace tiloma {

std::string LookupText(const StringTable& table, std::string_view id, std::string_view fallback) {
  auto it = table.Texts.find(std::string(id));
  return it == table.Texts.end() ? std::string(fallback) : it->second;
}

std::string ChooseLanguageCode(const std::vector<std::string>& preferred) {
  if (preferred.empty())
    return "en";
  // Only the first preference counts; a blank one gives English even if others follow.
  std::string first = TrimSpaces(preferred.front());
  if (first.empty())
    return "en";
  // Two characters, not two bytes: a non-ASCII first letter must not be cut in half.
  return AsciiLower(Utf16Prefix(first, 2));
}

std::vector<StoredEntry> ReadStoredTable(std::u16string_view stored) {
  std::vector<StoredEntry> entries;
  // The next NUL-ended string, or nothing when the data ends first.
  auto next = [&stored]() -> std::optional<std::u16string_view> {
    size_t end = stored.find(u'\0');
    if (end == std::u16string_view::npos)
      return std::nullopt;
    std::u16string_view piece = stored.substr(0, end);
    // Steps over the NUL too, so the next search starts at the following string; an empty text is
    // still a piece.
    stored.remove_prefix(end + 1);
    return piece;
  };
  while (true) {
    std::optional<std::u16string_view> id = next();
    if (!id || *id == u"_END_")
      break;
    std::optional<std::u16string_view> text = next();
    if (!text)
      break;
    entries.push_back({FromUtf16(*id), FromUtf16(*text)});
  }
  return entries;
}

StringTable LoadStringTable(std::string_view language_code) {
  StringTable table;
  // Keeps the code asked for, even when the English table is what gets loaded; an id stored twice
  // keeps its later text.
  table.LanguageCode = std::string(language_code);
  for (StoredEntry& entry : ReadStoredTable(StoredTableFor(language_code)))
    table.Texts.insert_or_assign(std::move(entry.Id), std::move(entry.Text));
  return table;
}

}  // namespace tiloma
