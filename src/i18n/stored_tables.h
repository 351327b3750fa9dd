#pragma once

#include <string_view>

// The five built-in tables in their stored form: UTF-16 strings, each ended by NUL, id and text
// alternating, closed by the id "_END_" (its NUL included in the view).
namespace tiloma {

std::u16string_view EnglishStoredTable();
std::u16string_view GermanStoredTable();
std::u16string_view FrenchStoredTable();
std::u16string_view SpanishStoredTable();
std::u16string_view JapaneseStoredTable();

// The table a language code selects, compared exactly: "fr", "de", "es", "ja"; anything else
// English.
std::u16string_view StoredTableFor(std::string_view language_code);

}  // namespace tiloma
