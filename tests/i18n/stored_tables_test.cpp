/*
 * Holds the five stored string tables to one another and to a few exact texts, and checks the
 * reader that unpacks them. A stored table is one run of UTF-16 text in which ids and texts
 * alternate, each closed by a NUL, up to the id "_END_". ReadStoredTable turns that run into
 * entries in stored order, while LoadStringTable builds the table that LookupText searches by id.
 * Tests about order and duplicates therefore use the entries, and tests about what a user sees go
 * through the lookup. The English table is the yardstick for ids, order and edge spaces.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "i18n/stored_tables.h"
#include "i18n/string_table.h"

namespace tiloma {
namespace {

struct Language {
  const char* code;
  std::u16string_view stored;
};

// The order en, de, fr, es, ja matters: TellingRowsAreExact uses a position in this list as the
// column of its expected texts.
std::vector<Language> AllLanguages() {
  return {{"en", EnglishStoredTable()},
          {"de", GermanStoredTable()},
          {"fr", FrenchStoredTable()},
          {"es", SpanishStoredTable()},
          {"ja", JapaneseStoredTable()}};
}

// The English table sets the ids and their order; the code's use of them is checked in
// text_ids_in_use_test.cpp.
std::vector<std::string> EnglishIds() {
  // The ids come from the raw entries, so they keep the stored order and a duplicate would still
  // show up twice.
  std::vector<std::string> ids;
  for (const StoredEntry& entry : ReadStoredTable(EnglishStoredTable()))
    ids.push_back(entry.Id);
  return ids;
}

TEST(StoredTables, EveryTableHoldsTheSameIdsInTheSameOrderWithText) {
  const std::vector<std::string> ids = EnglishIds();
  ASSERT_FALSE(ids.empty());
  for (const Language& language : AllLanguages()) {
    std::vector<StoredEntry> entries = ReadStoredTable(language.stored);
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (const StoredEntry& entry : entries) {
      order.push_back(entry.Id);
      EXPECT_FALSE(entry.Text.empty()) << language.code << " " << entry.Id;
      // insert reports false in second when the id is already in the set, which names the
      // duplicate itself. The order comparison below would only show that the lists differ.
      EXPECT_TRUE(seen.insert(entry.Id).second) << language.code << " " << entry.Id;
    }
    EXPECT_EQ(order, ids) << language.code;
    StringTable table = LoadStringTable(language.code);
    // The loaded table is keyed by id, so two rows with one id would collapse into one and make it
    // smaller than the entry list.
    EXPECT_EQ(table.Texts.size(), entries.size()) << language.code;
  }
}

TEST(StoredTables, StoredFormEndsWithTheEndId) {
  // The length 6 is given by hand to count the closing NUL, which a view built from the bare
  // literal would leave out.
  const std::u16string_view end_marker(u"_END_\0", 6);
  for (const Language& language : AllLanguages()) {
    ASSERT_GE(language.stored.size(), end_marker.size());
    // The marker is a string of its own: the NUL before it closes the last text.
    EXPECT_EQ(language.stored.substr(language.stored.size() - 7), std::u16string(u"\0_END_\0", 7))
        << language.code;
    // find returns the first match, so this also proves that the marker occurs nowhere earlier. In
    // a table of 100 units it has to be found at 94.
    EXPECT_EQ(language.stored.find(u"_END_"), language.stored.size() - end_marker.size())
        << language.code;
  }
}

TEST(StoredTables, TellingRowsAreExact) {
  struct Row {
    const char* id;
    std::array<const char*, 5> texts;  // en, de, fr, es, ja
  };
  // Spaces and punctuation at the ends are part of each text. Id "118", for example, is " is " in
  // English, a single space in German and ": " in Spanish.
  const Row rows[] = {
      {"45", {"Updated: ", "Aktualisiert: ", "Maj : ", "Act.: ", "更新: "}},
      {"46",
       {" more in Settings)", " weitere in Einstellungen)", " de plus (Réglages)",
        " más en Ajustes)", " 件（設定で表示）"}},
      {"61", {"Active: ", "Aktiv: ", "Actif : ", "Activo: ", "有効: "}},
      {"62", {" • Status: ", " • Status: ", " • État : ", " • Estado: ", " • 状態: "}},
      {"63", {"Description: ", "Beschreibung: ", "Description : ", "Descripción: ", "説明: "}},
      {"64",
       {"Last output: ", "Letzte Ausgabe: ", "Dernière sortie : ", "Última salida: ",
        "直近の出力: "}},
      {"81", {" Delete ", "Löschen", "Supprimer", "Eliminar", "削除"}},
      {"100", {"+ New Script", "+ Skript ", "+ Script", "+ Script", "+ 新規スクリプト"}},
      {"103", {" Copy", " Kopie", " copie", " copia", " コピー"}},
      {"117", {"The latest ", "Aktuell ist ", "Dernière ", "Última ", "最新の "}},
      {"118", {" is ", " ", " : ", ": ", " は "}},
      {"119",
       {"You have version ",
        "Installiert: ", "Version actuelle : ", "Versión actual: ", "現在のバージョン: "}},
      {"123",
       {"You have the latest version ",
        "Aktuellste Version: ", "À jour : ", "Al día: ", "最新バージョンです "}},
      {"140", {"[Timeout] ", "[Timeout] ", "[Délai] ", "[Tiempo] ", "[タイムアウト] "}},
      {"152",
       {"Timed out after ", "Timeout nach ", "Expiré après ", "Agotado tras ",
        "タイムアウトしました: "}},
      {"153", {"Exit ", "Exit ", "Code ", "Código ", "終了コード "}},
      {"154", {"TIMEOUT", "TIMEOUT", "DÉLAI", "TIEMPO", "タイムアウト"}},
      {"155",
       {"ERROR (exit ", "FEHLER (Exit ", "ERREUR (code ", "ERROR (código ", "エラー (終了コード "}},
      {"156", {"OK (exit ", "OK (Exit ", "OK (code ", "OK (código ", "OK (終了コード "}},
      {"157",
       {"Exec failed", "Start fehlgeschlagen", "Échec exécution", "Fallo al ejecutar",
        "実行に失敗しました"}},
      {"158", {"(no command", "(kein Befehl", "(aucune cmd", "(sin comando", "(コマンドなし"}},
      {"170",
       {"CPU Load Average", "CPU-Last", "Charge CPU moyenne", "Carga media de CPU", "CPU負荷平均"}},
      {"176", {"Load: ", "Last: ", "Charge : ", "Carga: ", "負荷: "}},
      {"180",
       {"Execution time: ", "Ausführungszeit: ", "Temps d'exécution : ", "Tiempo de ejecución: ",
        "実行時間: "}},
  };
  const std::vector<Language> languages = AllLanguages();
  // The index l picks the language and the matching column of texts, so a language added to
  // AllLanguages() needs a column in every row here.
  for (size_t l = 0; l < languages.size(); ++l) {
    StringTable table = LoadStringTable(languages[l].code);
    for (const Row& row : rows)
      EXPECT_EQ(LookupText(table, row.id), row.texts[l]) << languages[l].code << " " << row.id;
  }
}

TEST(StoredTables, TranslationsKeepTheEnglishSpacesAtBothEnds) {
  // These three differ from English on purpose of this check: "81" is " Delete " but "Löschen",
  // "100" gains a final space in German, and "118" loses its leading space in Spanish.
  const std::set<std::string> exceptions = {"81", "100", "118"};
  // Gives one flag for a leading and one for a trailing space: "Updated: " yields (false, true),
  // and so does "Maj : ". The text must not be empty, since front() and back() need a character;
  // the loop skips empty texts before calling this.
  auto edges = [](const std::string& text) {
    return std::pair(text.front() == ' ', text.back() == ' ');
  };
  StringTable english = LoadStringTable("en");
  for (const Language& language : AllLanguages()) {
    for (const StoredEntry& entry : ReadStoredTable(language.stored)) {
      if (exceptions.count(entry.Id) || entry.Text.empty())
        continue;
      EXPECT_EQ(edges(entry.Text), edges(english.Texts.at(entry.Id)))
          << language.code << " " << entry.Id << " \"" << entry.Text << "\"";
    }
  }
}

// The two ids of a pair are separate rows in each table, so a text changed under one id has to be
// changed under the other as well.
TEST(StoredTables, PairedIdsCarryEqualTextsInEveryLanguage) {
  const std::pair<const char*, const char*> pairs[] = {
      {"45", "126"}, {"59", "155"}, {"60", "156"}, {"79", "149"}, {"101", "135"}, {"128", "132"}};
  for (const Language& language : AllLanguages()) {
    StringTable table = LoadStringTable(language.code);
    for (const auto& [first, second] : pairs)
      EXPECT_EQ(LookupText(table, first), LookupText(table, second))
          << language.code << " " << first << "/" << second;
  }
}

TEST(StoredTables, NoCommandTextHasNoClosingParenthesis) {
  for (const Language& language : AllLanguages()) {
    std::string text = LookupText(LoadStringTable(language.code), "158");
    EXPECT_EQ(text.front(), '(') << language.code;
    EXPECT_EQ(text.find(')'), std::string::npos) << language.code;
  }
}

TEST(StoredTables, UnknownIdGivesTheDefaultText) {
  for (const Language& language : AllLanguages()) {
    StringTable table = LoadStringTable(language.code);
    // No table has an id "92", so the lookup returns the caller's default, which is the empty
    // string when none is given.
    EXPECT_EQ(LookupText(table, "92"), "") << language.code;
    EXPECT_EQ(LookupText(table, "92", "fallback"), "fallback") << language.code;
    // Ids are compared exactly, not as numbers.
    EXPECT_EQ(LookupText(table, "010"), "") << language.code;
    EXPECT_EQ(LookupText(table, "10 "), "") << language.code;
  }
}

// The worker thread looks texts up while the main thread does; a lookup must write nothing.
TEST(StoredTables, LookupsFromTwoThreadsAtOnceAgree) {
  // Both threads share this one table by reference and take no lock, which is sound only as long
  // as lookups leave it unchanged.
  const StringTable table = LoadStringTable("ja");
  const std::vector<std::string> ids = EnglishIds();
  auto look_up_all = [&table, &ids] {
    size_t found = 0;
    // Repeating the whole list 200 times makes it likely that the two threads really overlap.
    for (int round = 0; round < 200; ++round)
      for (const std::string& id : ids)
        found += LookupText(table, id).empty() ? 0 : 1;
    return found;
  };
  size_t other = 0;
  std::thread worker([&] { other = look_up_all(); });
  size_t mine = look_up_all();
  // The worker writes other without any lock. Only the join makes that value ready to be read
  // here, so the comparisons must stay below it.
  worker.join();
  // Every lookup has to find a text that is not empty: with 150 ids the count would be 200 * 150 =
  // 30000.
  EXPECT_EQ(mine, 200 * ids.size());
  EXPECT_EQ(other, mine);
}

TEST(StoredTables, ReaderStopsAtTheEndIdOrTheEndOfTheData) {
  using namespace std::string_view_literals;
  struct Case {
    std::u16string_view stored;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // The sv suffix takes the length from the literal, so the NULs inside it count; a view made from
  // a plain pointer would end at the first one. Literals are split before a "2" because "\02"
  // would be read as a single octal escape.
  const Case cases[] = {
      {u"1\0a\0_END_\0"sv, {{"1", "a"}}},
      {u"1\0a\0_END_\0"
       u"2\0b\0"sv,
       {{"1", "a"}}},  // nothing after the end id is read
      {u"1\0a\0"
       u"2\0b\0"sv,
       {{"1", "a"}, {"2", "b"}}},  // no end id: the data ends the walk
      {u"1\0a\0"
       u"2\0b"sv,
       {{"1", "a"}}},  // a text cut off by the end is dropped
      {u"1\0a\0"
       u"2\0"sv,
       {{"1", "a"}}},
      {u"_END_\0"sv, {}},
      {u""sv, {}},
      {u"_END_"sv, {}},
      {u"\xE9\0\x65E5\0_END_\0"sv, {{"é", "日"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    // An entry counts only once its text is closed by a NUL. In "1", "a", "2", "b" without the
    // last NUL, the reader has the id "2" but drops it with its unfinished text, leaving one
    // entry.
    for (const StoredEntry& entry : ReadStoredTable(c.stored))
      got.emplace_back(entry.Id, entry.Text);
    EXPECT_EQ(got, c.entries) << c.stored.size();
  }
}

}  // namespace
}  // namespace tiloma
