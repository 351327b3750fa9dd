#include "app/script_pin.h"

#include <gtest/gtest.h>

#include <string>

#include "base/script_fields.h"

namespace tiloma {
namespace {

ScriptEntry Script(const std::string& name, const std::string& command) {
  ScriptEntry entry = DefaultScript();
  entry.Name = name;
  entry.Command = command;
  return entry;
}

TEST(ScriptPin, AFollowedPinFindsItsScriptWhereverTheListMovesIt) {
  const ScriptList start = {Script("A", "a"), Script("C", "c1"), Script("C", "c2")};
  struct Case {
    const char* what;
    std::string pin;
    ScriptList edited;
    std::optional<int64_t> index;
  };
  const Case cases[] = {
      {"by position, moved to the front", "2", {Script("C", "c1"), Script("A", "a")}, 0},
      {"by position, gone", "2", {Script("A", "a"), Script("B", "b")}, std::nullopt},
      // Of two scripts named alike, the one with its command; else the first of its name.
      {"by position, the second C", "3", {Script("C", "c1"), Script("C", "c2")}, 1},
      {"its command changed", "3", {Script("A", "a"), Script("C", "c9")}, 1},
      {"by name, moved", "C", {Script("B", "b"), Script("A", "a"), Script("C", "c1")}, 2},
      {"by name, renamed away", "C", {Script("A", "a"), Script("D", "c1")}, std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptPin pin = ParseScriptPin(c.pin);
    ASSERT_TRUE(FollowScript(pin, start)) << c.what;
    EXPECT_EQ(ResolvePin(c.edited, pin), c.index) << c.what;
  }
  ScriptPin missing = ParseScriptPin("4");
  EXPECT_FALSE(FollowScript(missing, start));
  EXPECT_EQ(missing.Number, 4);  // unchanged, for the message that names it
}

TEST(ScriptPin, AGoneScriptsTitleNamesItInEachLanguage) {
  struct Case {
    const char* language;
    std::string title;
  };
  const Case cases[] = {
      {"en", "script Mail no longer exists"},       {"de", "Skript Mail existiert nicht mehr"},
      {"fr", "le script Mail n'existe plus"},       {"es", "el script Mail ya no existe"},
      {"ja", "スクリプト Mail はもう存在しません"},
  };
  ScriptPin pin = ParseScriptPin("Mail");
  for (const Case& c : cases)
    EXPECT_EQ(GonePinTitle(LoadStringTable(c.language), pin), c.title) << c.language;
}

}  // namespace
}  // namespace tiloma
