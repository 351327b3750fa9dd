/*
 * Checks the way from a user's language settings to the texts shown. The first tests hand lists of
 * languages straight to ChooseLanguageCode and follow the resulting code into StoredTableFor and
 * LoadStringTable. The fixture starts one step earlier: it sets real environment variables, reads
 * them with PreferredLanguagesFromEnvironment and passes the list on to the same function. A code
 * without a table of its own, such as "pt", is kept as the code but gets the English texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "i18n/stored_tables.h"
#include "i18n/string_table.h"
#include "platform/user_environment.h"

namespace tiloma {
namespace {

TEST(LanguageSelection, FirstTwoLettersOfTheFirstLanguageChooseTheTable) {
  struct Case {
    std::vector<std::string> preferred;
    std::string code;
    std::u16string_view table;
  };
  const Case cases[] = {
      {{"de_DE.UTF-8"}, "de", GermanStoredTable()},
      {{"de-DE", "fr"}, "de", GermanStoredTable()},
      {{"DE-de"}, "de", GermanStoredTable()},
      {{"  es_ES "}, "es", SpanishStoredTable()},
      {{"ja_JP"}, "ja", JapaneseStoredTable()},
      {{"fr-CA"}, "fr", FrenchStoredTable()},
      {{"C"}, "c", EnglishStoredTable()},
      {{"C.UTF-8"}, "c.", EnglishStoredTable()},
      {{"pt_BR"}, "pt", EnglishStoredTable()},
      {{"zh-Hans"}, "zh", EnglishStoredTable()},
      {{"en_GB", "de"}, "en", EnglishStoredTable()},
      {{"   "}, "en", EnglishStoredTable()},
      {{""}, "en", EnglishStoredTable()},
      {{}, "en", EnglishStoredTable()},
  };
  for (const Case& c : cases) {
    // Only the first list entry counts, without its surrounding spaces and in lower case: "  es_ES
    // " gives "es" and {"en_GB", "de"} gives "en". A blank entry or an empty list falls back to
    // "en".
    std::string code = ChooseLanguageCode(c.preferred);
    EXPECT_EQ(code, c.code) << (c.preferred.empty() ? "(empty list)" : c.preferred.front());
    // Comparing the data pointers asks for the very same stored array, so "pt" has to lead to the
    // English table itself.
    EXPECT_EQ(StoredTableFor(code).data(), c.table.data()) << code;
  }
}

// In UTF-8 "é" takes two bytes, so a cut after two bytes would return "é" alone. The expected "éx"
// shows that characters are counted.
TEST(LanguageSelection, NonAsciiFirstLetterIsNotCutInHalf) {
  EXPECT_EQ(ChooseLanguageCode({"éx_YZ"}), "éx");
  EXPECT_EQ(LoadStringTable(ChooseLanguageCode({"éx_YZ"})).Texts.at("10"), "Starting...");
}

TEST(LanguageSelection, LoadedTableKeepsTheChosenCode) {
  StringTable german = LoadStringTable("de");
  EXPECT_EQ(german.LanguageCode, "de");
  EXPECT_EQ(LookupText(german, "10"), "Starte...");
  StringTable portuguese = LoadStringTable("pt");
  EXPECT_EQ(portuguese.LanguageCode, "pt");
  EXPECT_EQ(LookupText(portuguese, "10"), "Starting...");
}

// Sets the locale variables for one case and puts the process's own values back afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied at once because later setenv and unsetenv calls may invalidate the
      // pointer from getenv. An unset variable is kept as nullopt, apart from one that is set but
      // empty.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i)
      Apply(kNames[i], saved_[i]);
  }
  static void Apply(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, FirstSetVariableGivesThePreferredLanguage) {
  using Value = std::optional<std::string>;
  struct Case {
    Value language, lc_all, lc_messages, lang;
    std::vector<std::string> preferred;
    std::string code;
  };
  const Value unset;
  // An empty variable is passed over like an unset one: with LANGUAGE "" the next in line, LC_ALL,
  // supplies "ja_JP.UTF-8". From "de:fr" only "de" is taken.
  const Case cases[] = {
      {"de:fr", "ja_JP.UTF-8", unset, "en_US.UTF-8", {"de"}, "de"},
      {"fr_CA", unset, unset, unset, {"fr_CA"}, "fr"},
      {"", "ja_JP.UTF-8", "fr_FR", "de_DE", {"ja_JP.UTF-8"}, "ja"},
      {unset, "", "es_ES.UTF-8", "de_DE", {"es_ES.UTF-8"}, "es"},
      {unset, unset, "", "de_DE.UTF-8", {"de_DE.UTF-8"}, "de"},
      {unset, unset, unset, "C", {"C"}, "c"},
      {"", "", "", "", {}, "en"},
      {unset, unset, unset, unset, {}, "en"},
      // An empty first entry is the first entry: nothing further down is consulted.
      {":de", unset, unset, "fr_FR", {""}, "en"},
  };
  // Each row writes all four variables, so no value from the row before or from the surrounding
  // shell can decide the result.
  for (const Case& c : cases) {
    Apply("LANGUAGE", c.language);
    Apply("LC_ALL", c.lc_all);
    Apply("LC_MESSAGES", c.lc_messages);
    Apply("LANG", c.lang);
    std::vector<std::string> preferred = PreferredLanguagesFromEnvironment();
    EXPECT_EQ(preferred, c.preferred) << c.language.value_or("(unset)");
    EXPECT_EQ(ChooseLanguageCode(preferred), c.code) << c.language.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tiloma
