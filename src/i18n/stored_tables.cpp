/*
 * Picks a built-in table by exact comparison, so `FR` or `fr-CA` gets English just as an unknown
 * code does.
 */
#include "i18n/stored_tables.h"

namespace tiloma {

std::u16string_view StoredTableFor(std::string_view language_code) {
  if (language_code == "fr")
    return FrenchStoredTable();
  if (language_code == "de")
    return GermanStoredTable();
  if (language_code == "es")
    return SpanishStoredTable();
  if (language_code == "ja")
    return JapaneseStoredTable();
  return EnglishStoredTable();
}

}  // namespace tiloma
