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

// A script's own item finds it by the id of its name and command wherever it moved, and
// nothing once either changed; a text that is no such id finds nothing either.
TEST(ScriptPin, AStableIdPinFindsTheScriptWhoseIdItIs) {
  const ScriptList list = {Script("A", "a"), Script("B", "b"), Script("C", "c"), Script("C", "d")};
  struct Case {
    const char* what;
    std::string id;
    std::optional<int64_t> index;
  };
  const Case cases[] = {
      {"the first", ItemStableId(Script("A", "a")), 0},
      {"the last, of two alike by name", ItemStableId(Script("C", "d")), 3},
      {"its command changed", ItemStableId(Script("B", "x")), std::nullopt},
      {"upper-case digits", "script_" + std::string(16, 'F'), std::nullopt},
      {"not an id", "load 3", std::nullopt},
      {"a short id", "script_12", std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptPin pin;
    pin.StableId = c.id;
    EXPECT_EQ(ResolvePin(list, pin), c.index) << c.what;
  }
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
