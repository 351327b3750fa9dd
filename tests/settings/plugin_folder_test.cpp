/*
 * Follows plugins from a folder on disk to the scripts made for them. The scan tests build folders
 * with links, fifos and ignore files and compare the relative paths found. The interval tests turn
 * file names into a pace, and the script tests join a file and its pace into a script entry. The
 * last tests take the plugin folder and the list of disabled plugins through their text form, the
 * settings file and a three-way merge.
 */
#include "settings/plugin_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/script_fields.h"
#include "base/settings_record.h"
#include "settings/plugin_script.h"
#include "settings/settings_merge.h"
#include "settings/settings_store.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

using testing::TempDir;

// A plugin file: a shell script that prints its name, executable unless asked otherwise.
void Plugin(const std::string& path, bool executable = true) {
  // Tests pass paths such as "group/deeper/b.sh" without making the folders first, so they rely on
  // WriteFile to do it. The mode is set explicitly afterwards, which keeps it independent of the
  // umask.
  testing::WriteFile(path, "#!/bin/sh\necho hi\n");
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Puts the run bit into the name, so that one comparison covers order, path and mode.
std::vector<std::string> Names(const PluginFolderScan& scan) {
  std::vector<std::string> names;
  for (const FolderPluginFile& file : scan.Files)
    names.push_back(file.Relative + (file.Executable ? "" : " (not executable)"));
  return names;
}

TEST(PluginFolderScanTest, FilesComeInFileNameOrderWithHiddenOnesAndOtherKindsLeftOut) {
  TempDir dir;
  const std::string folder = dir / "plugins/";
  // Written in another order than the expected one, so the order has to come from the scan.
  for (const char* name : {"b.5s.sh", "a.1m.py", "C.sh", "a.1m.py~x", "z"})
    Plugin(folder + name);
  Plugin(folder + ".hidden.sh");
  Plugin(folder + ".secret/inside.sh");
  Plugin(folder + "notes.txt", false);
  // Not executable either, yet unlike notes.txt it must not be listed at all.
  Plugin(folder + "b.5s.sh.vars.json", false);  // its stored variables: no plugin, no notice
  ::mkfifo((folder + "fifo").c_str(), 0644);
  ::symlink("nowhere", (folder + "dangling").c_str());
  ::symlink((folder + "b.5s.sh").c_str(), (folder + "link.sh").c_str());

  const PluginFolderScan scan = ScanPluginFolder(folder);
  EXPECT_TRUE(scan.FolderExists);
  // Byte order: capitals first; the link is a plugin of its own, the fifo, the dangling link
  // and a plugin's variables file are none; a file that is not executable is listed as such.
  EXPECT_EQ(Names(scan), (std::vector<std::string>{"C.sh", "a.1m.py", "a.1m.py~x", "b.5s.sh",
                                                   "link.sh", "notes.txt (not executable)", "z"}));
  EXPECT_EQ(scan.Files.front().Path, folder + "C.sh");
}

TEST(PluginFolderScanTest, NestedFoldersAreWalkedToABoundedDepthAndSortByTheirPath) {
  TempDir dir;
  const std::string folder = dir / "plugins/";
  Plugin(folder + "m.sh");
  Plugin(folder + "group/a.sh");
  Plugin(folder + "group/deeper/b.sh");
  // `deep` gets one level more than the limit and `deepest_walked` exactly the limit. With a limit
  // of 3 a file in d0/d1/d2/ would be found and one in d0/d1/d2/d3/ would not.
  std::string deep = folder;
  for (int level = 0; level <= kMaxPluginFolderDepth; ++level)
    deep += "d" + std::to_string(level) + "/";
  Plugin(deep + "too-deep.sh");
  std::string deepest_walked = folder;
  for (int level = 0; level < kMaxPluginFolderDepth; ++level)
    deepest_walked += "d" + std::to_string(level) + "/";
  Plugin(deepest_walked + "deep-enough.sh");

  const PluginFolderScan scan = ScanPluginFolder(folder);
  std::vector<std::string> names = Names(scan);
  // Five files were written; too-deep.sh is the one missing.
  ASSERT_EQ(names.size(), 4u);
  // Files sort by their whole relative path, not folder by folder: "d0/..." comes before
  // "group/..." and that before "m.sh", although m.sh lies at the top.
  EXPECT_EQ(names[0], deepest_walked.substr(folder.size()) + "deep-enough.sh");
  EXPECT_EQ(names[1], "group/a.sh");
  EXPECT_EQ(names[2], "group/deeper/b.sh");
  EXPECT_EQ(names[3], "m.sh");
  // Each folder walked is one the watch must see.
  EXPECT_EQ(scan.Folders.front(), folder);
  EXPECT_NE(std::find(scan.Folders.begin(), scan.Folders.end(), folder + "group/deeper/"),
            scan.Folders.end());
}

TEST(PluginFolderScanTest, ALinkLoopIsWalkedOnceAndReported) {
  TempDir dir;
  const std::string folder = dir / "plugins/";
  // Written first because this also makes the folder "sub", in which the next link is placed.
  Plugin(folder + "sub/a.sh");
  ::symlink("..", (folder + "sub/up").c_str());          // back to the plugin folder
  ::symlink(folder.c_str(), (folder + "self").c_str());  // the same, absolute
  const PluginFolderScan scan = ScanPluginFolder(folder);
  // Both links lead back to the plugin folder. Followed blindly, they would list the same file
  // again as "self/sub/a.sh", "sub/up/sub/a.sh" and so on down to the depth limit.
  EXPECT_EQ(Names(scan), (std::vector<std::string>{"sub/a.sh"}));
  EXPECT_EQ(scan.Loops, (std::vector<std::string>{"self", "sub/up"}));
}

TEST(PluginFolderScanTest, IgnoreFilesOfTilomaAndSwiftBarLeaveFilesOut) {
  TempDir dir;
  const std::string folder = dir / "plugins/";
  // The two "old" folders differ only in where they lie: a rule that starts with "/" holds from
  // the plugin folder down, so tools/old/kept.sh stays.
  for (const char* name : {"keep.sh", "README.md", "lib/helper.sh", "lib/notes.md", "old/gone.sh",
                           "tools/old/kept.sh", "wip.sh"})
    Plugin(folder + name);
  testing::WriteFile(folder + ".tilomaignore",
                     "# helpers and notes\n*.md\n\n  lib/  \n/old/*\r\n   # indented comment\n");
  // The rules of both files apply together: wip.sh is left out by this one alone.
  testing::WriteFile(folder + ".swiftbarignore", "wip.*\n");
  const PluginFolderScan scan = ScanPluginFolder(folder);
  EXPECT_EQ(Names(scan), (std::vector<std::string>{"keep.sh", "tools/old/kept.sh"}));
}

TEST(PluginFolderScanTest, IgnoreRulesMatchAPartOrTheWholePath) {
  // A rule without a slash is tried on each part of the path, so "cache" also covers cache/in.sh.
  // One with a slash must match from the top, so "sub/x.sh" does not cover other/sub/x.sh. Parts
  // match whole: "caches" and "a.bak.sh" stay. The last line is a comment and leaves x.sh alone.
  const PluginIgnoreRules rules = ParsePluginIgnoreRules("*.bak\ncache\nsub/x.sh\n#x.sh\n");
  struct Case {
    const char* relative;
    bool ignored;
  };
  const Case cases[] = {
      {"a.bak", true},       {"deep/b.bak", true}, {"cache", true},
      {"cache/in.sh", true}, {"sub/x.sh", true},   {"other/sub/x.sh", false},
      {"x.sh", false},       {"a.bak.sh", false},  {"caches/in.sh", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsIgnoredPlugin(rules, c.relative), c.ignored) << c.relative;
}

TEST(PluginFolderScanTest, AMissingFolderOrAFileInItsPlaceHoldsNoPlugins) {
  TempDir dir;
  EXPECT_FALSE(ScanPluginFolder(dir / "missing/").FolderExists);
  // Something does exist at this path, so a check for mere existence would not be enough.
  Plugin(dir / "file");
  const PluginFolderScan scan = ScanPluginFolder(dir / "file");
  EXPECT_FALSE(scan.FolderExists);
  EXPECT_TRUE(scan.Files.empty());
}

TEST(PluginFolderScanTest, AReplacedFileHasAnotherIdentity) {
  TempDir dir;
  const std::string folder = dir / "plugins/";
  Plugin(folder + "a.sh");
  const FolderPluginFile before = ScanPluginFolder(folder).Files.at(0);
  // The new file is made while the old one still exists, so the two cannot share an inode number.
  // Deleting a.sh first could let the file system hand its number to the new file. The rename then
  // swaps them under the same name.
  Plugin(folder + "new");
  std::filesystem::rename(folder + "new", folder + "a.sh");
  const FolderPluginFile after = ScanPluginFolder(folder).Files.at(0);
  EXPECT_EQ(after.Relative, before.Relative);
  EXPECT_NE(after.Identity, before.Identity);
}

TEST(PluginIntervalTest, FileNamesGiveTheirIntervalFlooredAtAHundredMilliseconds) {
  using Kind = PluginInterval::Kind;
  struct Case {
    const char* name;
    Kind given;
    int64_t ms;
    bool raised;
  };
  // The part before the extension decides: too.fast.20ms.sh gives 20 ms, which is raised to the
  // floor and marked as such. 100 ms lies on the floor and is not marked. A trailing "+" is
  // accepted, and a name that starts with its only dot has no interval. Having none is no error,
  // so Reason stays empty there too.
  const Case cases[] = {
      {"cpu.5s.sh", Kind::kGiven, 5000, false},
      {"date.10m.py", Kind::kGiven, 600'000, false},
      {"mail.1h.sh", Kind::kGiven, 3'600'000, false},
      {"backup.1d.sh", Kind::kGiven, 86'400'000, false},
      {"fast.500ms.sh", Kind::kGiven, 500, false},
      {"faster.100ms.sh", Kind::kGiven, 100, false},
      {"too.fast.20ms.sh", Kind::kGiven, kMinPluginIntervalMs, true},
      {"tick.1ms.sh", Kind::kGiven, kMinPluginIntervalMs, true},
      {"argos.1r.10s+.sh", Kind::kGiven, 10'000, false},
      {"weather.sh", Kind::kNone, kDefaultFolderPluginIntervalMs, false},
      {"noextension", Kind::kNone, kDefaultFolderPluginIntervalMs, false},
      {".5s", Kind::kNone, kDefaultFolderPluginIntervalMs, false},
  };
  for (const Case& c : cases) {
    const PluginInterval interval = ParsePluginInterval(c.name);
    EXPECT_EQ(interval.Given, c.given) << c.name;
    EXPECT_EQ(interval.Ms, c.ms) << c.name;
    EXPECT_EQ(interval.Raised, c.raised) << c.name;
    EXPECT_TRUE(interval.Reason.empty()) << c.name;
  }
}

TEST(PluginIntervalTest, NonsenseIntervalsAreRejectedWithAReasonAndTheDefaultPace) {
  // Each name has something where the interval belongs, which sets these apart from names without
  // one. Among them are zero, a missing number, a missing or unknown unit, a sign, a blank,
  // numbers too large for 64 bits and times above one day. The largest 64-bit number counts as
  // milliseconds and must be refused without overflowing on the way.
  for (const char* name :
       {"a.0s.sh", "a.0ms.sh", "a.abc.sh", "a.5x.sh", "a.s.sh", "a.-5s.sh", "a.5.sh",
        "a.99999999999999999999s.sh", "a.2d.sh", "a.9223372036854775807ms.sh", "a.5 s.sh"}) {
    const PluginInterval interval = ParsePluginInterval(name);
    EXPECT_EQ(interval.Given, PluginInterval::Kind::kRejected) << name;
    EXPECT_EQ(interval.Ms, kDefaultFolderPluginIntervalMs) << name;
    EXPECT_FALSE(interval.Reason.empty()) << name;
  }
}

TEST(PluginIntervalTest, AddPluginKeepsReadingIntervalsAsBefore) {
  // --add-plugin clamps where the folder rejects: its scripts' files are unchanged by this.
  EXPECT_EQ(IntervalFromPluginName("a.99999999999999999999s.sh"), 86400);
  EXPECT_EQ(IntervalFromPluginName("a.0s.sh"), 1);
  EXPECT_EQ(IntervalFromPluginName("a.abc.sh"), std::nullopt);
}

TEST(FolderPluginScriptTest, TheScriptRunsTheFileAtLeastEverySecond) {
  TempDir dir;
  Plugin(dir / "p.250ms.sh");
  testing::WriteFile(dir / "p.250ms.sh", "#!/bin/sh\n# <xbar.title>Pulse</xbar.title>\necho\n");
  // The last member, the file's identity, can stay empty: the script is made from the path and the
  // name.
  FolderPluginFile file{dir / "p.250ms.sh", "p.250ms.sh", true, {}};
  const ScriptEntry script = ScriptForFolderPlugin(file, ParsePluginInterval("p.250ms.sh"));
  EXPECT_EQ(script.Name, "Pulse");
  EXPECT_EQ(script.Command, ShellQuotedPath(file.Path));
  // The script counts whole seconds, and 250 / 1000 would be 0, so it is held at 1.
  EXPECT_EQ(script.IntervalSec, 1);
  EXPECT_EQ(script.PluginOutput, 1);
}

TEST(FolderPluginScriptTest, APluginsPaceComesFromItsFileNameNotFromTheFoldersAroundIt) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directories(dir / "every.5s"));
  struct Case {
    std::string relative;
    int64_t ms;
    PluginInterval::Kind given;
  };
  // Parsing the whole relative path would go wrong in the second row: split at its dots,
  // "every.5s/p.sh" has "5s/p" in the interval's place. That would be rejected instead of counting
  // as no interval.
  const Case cases[] = {
      {"p.10s.sh", 10000, PluginInterval::Kind::kGiven},
      {"every.5s/p.sh", kDefaultFolderPluginIntervalMs, PluginInterval::Kind::kNone},
      {"every.5s/p.2m.sh", 120000, PluginInterval::Kind::kGiven},
      {"every.5s/p.5x.sh", kDefaultFolderPluginIntervalMs, PluginInterval::Kind::kRejected},
  };
  for (const Case& c : cases) {
    Plugin(dir / c.relative);
    const FolderPluginFile file{dir / c.relative, c.relative, true, {}};
    // Filled in by FolderPluginOf next to the plugin it returns, so a caller can still tell a
    // rejected interval from a missing one when both give the default pace.
    PluginInterval interval;
    const FolderPlugin plugin = FolderPluginOf(file, interval);
    EXPECT_EQ(interval.Given, c.given) << c.relative;
    EXPECT_EQ(plugin.IntervalMs, c.ms) << c.relative;
    // Holds for whole seconds only. A row of 500 ms would divide to 0 here, while the script never
    // goes below 1.
    EXPECT_EQ(plugin.Script.IntervalSec, c.ms / 1000) << c.relative;
    EXPECT_EQ(plugin.File, file) << c.relative;
  }
}

TEST(FolderPluginScriptTest, MakeExecutableAddsTheOwnersRunBitOnly) {
  TempDir dir;
  Plugin(dir / "p.sh", false);
  ::chmod((dir / "p.sh").c_str(), 0640);
  ASSERT_TRUE(MakePluginExecutable(dir / "p.sh"));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "p.sh").c_str(), &info), 0);
  // 0640 plus the owner's run bit 0100 is 0740. Group and others gain nothing, although the group
  // may read the file.
  EXPECT_EQ(info.st_mode & 07777, 0740u);
  EXPECT_FALSE(MakePluginExecutable(dir / "missing"));
  std::filesystem::create_directories(dir / "folder");
  // A folder exists and has a mode that could be changed, yet it is refused because it is no
  // plugin file.
  EXPECT_FALSE(MakePluginExecutable(dir / "folder"));
}

TEST(PluginListTest, DisabledPluginsSurviveTheirWayThroughTheSettingsFile) {
  // Sorted and without repeats, as splitting returns them; in another order the round trip below
  // would not compare equal.
  const std::vector<std::string> names = {"a:b.sh", "back\\slash.sh", "plain.sh", "sub/x.sh"};
  const std::string text = JoinPluginList(names);
  // ":" separates the names, so one inside a name gets a backslash before it, and a backslash is
  // doubled. In the file the first name reads a\:b.sh.
  EXPECT_EQ(text, "a\\:b.sh:back\\\\slash.sh:plain.sh:sub/x.sh");
  EXPECT_EQ(SplitPluginList(text), names);
  // Empty parts, repeats and unsorted lists come back tidy; a name with a line break is dropped.
  EXPECT_EQ(SplitPluginList("b::a:b:"), (std::vector<std::string>{"a", "b"}));
  // The settings file holds one entry on each line, so a name with a line break could not be read
  // back.
  EXPECT_EQ(JoinPluginList({"ok", "line\nbreak", ""}), "ok");
  EXPECT_TRUE(SplitPluginList("").empty());
}

TEST(PluginFolderPathTest, TheFolderIsNormalisedWithItsHome) {
  // The result ends in exactly one slash, whether the folder or the home came with one or not. "~"
  // stands for the home only at the start, so "/a~b" keeps its own.
  EXPECT_EQ(NormalisePluginFolder("~/xbar", "/home/u/"), "/home/u/xbar/");
  EXPECT_EQ(NormalisePluginFolder("~", "/home/u"), "/home/u/");
  EXPECT_EQ(NormalisePluginFolder("/srv/plugins/", "/home/u"), "/srv/plugins/");
  EXPECT_EQ(NormalisePluginFolder("/a~b", "/home/u"), "/a~b/");
}

TEST(PluginFolderSettingsTest, FolderAndDisabledPluginsAreWrittenOnlyWhenSetAndReadBack) {
  TempDir dir;
  const std::string path = dir / "settings.scrp";
  SettingsRecord plain;
  plain.ScriptList.push_back(DefaultScript());
  plain.ScriptList.back().Name = "One";
  ASSERT_TRUE(SaveSettingsFile(plain, path));
  // Kept for the comparison at the end of the test.
  const std::string plain_bytes = testing::ReadFile(path);
  EXPECT_EQ(plain_bytes.find("PluginFolder"), std::string::npos);
  EXPECT_EQ(plain_bytes.find("DisabledPlugins"), std::string::npos);

  SettingsRecord set = plain;
  set.PluginFolder = "~/xbar plugins";
  set.DisabledPlugins = {"a.sh", "sub/b:c.sh"};
  ASSERT_TRUE(SaveSettingsFile(set, path));
  const std::string text = testing::ReadFile(path);
  // The "~" is stored as it was set and not replaced by the home folder.
  EXPECT_NE(text.find("PluginFolder = ~/xbar plugins\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DisabledPlugins = a.sh:sub/b\\:c.sh\n"), std::string::npos) << text;
  SettingsRecord read;
  ASSERT_TRUE(ReadSettingsFile(read, path).Opened);
  EXPECT_EQ(read.PluginFolder, set.PluginFolder);
  EXPECT_EQ(read.DisabledPlugins, set.DisabledPlugins);

  // Every plugin enabled again: the file is byte for byte the one that never had them.
  ASSERT_TRUE(SaveSettingsFile(plain, path));
  // Saving over the file that had both entries must remove them, not leave the old lines standing.
  EXPECT_EQ(testing::ReadFile(path), plain_bytes);
}

TEST(PluginFolderSettingsTest, AMergeKeepsTheSideThatChangedTheDisabledPlugins) {
  // The merge compares each side with this common starting point to see who changed what. Without
  // it, the empty list in `theirs` could pass for a wish to enable a.sh again.
  SettingsRecord base;
  base.ScriptList.push_back(DefaultScript());
  SettingsRecord ours = base;
  SettingsRecord theirs = base;
  ours.DisabledPlugins = {"a.sh"};               // the tray disabled one
  theirs.ScriptList.push_back(DefaultScript());  // while --add-plugin added a script
  theirs.ScriptList.back().Name = "Added";
  const SettingsRecord merged = MergeSettings(base, ours, theirs);
  EXPECT_EQ(merged.DisabledPlugins, ours.DisabledPlugins);
  EXPECT_EQ(merged.ScriptList.size(), 2u);
  theirs.PluginFolder = "/srv/plugins";  // an edit of the file by hand
  // `ours` still has the folder of `base`, so the one changed side wins.
  EXPECT_EQ(MergeSettings(base, ours, theirs).PluginFolder, "/srv/plugins");
}

}  // namespace
}  // namespace tiloma
