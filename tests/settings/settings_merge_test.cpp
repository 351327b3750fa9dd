/*
 * Checks a three-way merge of settings: a common base, our record and their record go in, and one
 * record comes out that keeps what both sides added. Records are spelled as strings of letters,
 * one script per letter, so a whole list fits in a table row and the merged order compares as
 * plain text. The table covers single merges with their active index and pause value, and a second
 * test feeds each result back in as the next base.
 */
#include "settings/settings_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/script_fields.h"

namespace tiloma {
namespace {

// The name also goes into the command, so scripts made from the same letter are equal in content.
// That is why an X added on both sides can count as one script.
ScriptEntry Named(const std::string& name) {
  ScriptEntry entry = DefaultScript();
  entry.Name = name;
  entry.Command = "echo " + name;
  return entry;
}

// A record of scripts named by the letters of `names`, with `active`.
SettingsRecord Record(const std::string& names, int64_t active = 0, int64_t paused = 0) {
  SettingsRecord record;
  for (char name : names)
    record.ScriptList.push_back(Named(std::string(1, name)));
  record.ActiveIndex = active;
  record.Paused = paused;
  return record;
}

std::string Names(const SettingsRecord& record) {
  std::string names;
  for (const ScriptEntry& entry : record.ScriptList)
    names += entry.Name;
  return names;
}

TEST(MergeSettings, NoSideLosesAnAddAndEachSidesOwnChangeStands) {
  struct Case {
    const char* what;
    SettingsRecord base, ours, theirs;
    std::string names;
    int64_t active;
    int64_t paused;
  };
  // Indexes count letters. In the first row our 2 (C) stands against their 3 (D), because we moved
  // away from the base's 0.
  const Case cases[] = {
      {"we switched, they added", Record("ABC"), Record("ABC", 2), Record("ABCD", 3), "ABCD", 2, 0},
      {"we paused, they switched", Record("ABC"), Record("ABC", 0, 1), Record("ABC", 1), "ABC", 1,
       1},
      {"both added", Record("AB"), Record("ABX", 2), Record("ABY", 2), "ABXY", 2, 0},
      {"both added the same script", Record("AB"), Record("ABX"), Record("ABX"), "ABX", 0, 0},
      {"they added it twice, we once", Record("AB"), Record("ABX"), Record("ABXX"), "ABXX", 0, 0},
      {"we removed one, they added", Record("ABC", 1), Record("AC", 1), Record("ABCD", 1), "ACD", 1,
       0},
      // Their removal gives way to our edit: a script is never lost.
      {"they removed one, we added", Record("ABC"), Record("ABCX"), Record("AC"), "ABCX", 0, 0},
      {"we changed nothing", Record("ABC", 1), Record("ABC", 1), Record("CBA", 2), "CBA", 2, 0},
      // Their active script, found by content in our reordered list.
      {"we reordered, they switched", Record("ABC"), Record("CAB"), Record("ABC", 1), "CAB", 2, 0},
  };
  for (const Case& c : cases) {
    SettingsRecord merged = MergeSettings(c.base, c.ours, c.theirs);
    EXPECT_EQ(Names(merged), c.names) << c.what;
    EXPECT_EQ(merged.ActiveIndex, c.active) << c.what;
    EXPECT_EQ(merged.Paused, c.paused) << c.what;
  }
}

TEST(MergeSettings, FortyAddsMergedOneAtATimeAreAllThere) {
  // An instance whose every save meets one more add than it has seen.
  SettingsRecord on_disk = Record("ABC");
  SettingsRecord ours = on_disk;
  for (int i = 0; i < 40; ++i) {
    SettingsRecord theirs = on_disk;
    theirs.ScriptList.push_back(Named("add" + std::to_string(i)));
    ours.ActiveIndex = i % 3;
    // on_disk must still be the common ancestor here and move on only afterwards, or their add
    // would look like a script already known.
    ours = MergeSettings(on_disk, ours, theirs);
    on_disk = ours;
  }
  ASSERT_EQ(ours.ScriptList.size(), 43u);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(ours.ScriptList[3 + i].Name, "add" + std::to_string(i));
  EXPECT_EQ(ours.ActiveIndex, 39 % 3);
}

}  // namespace
}  // namespace tiloma
