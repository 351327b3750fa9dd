/*
 * Checks how a single plugin file becomes a script entry. The first tests cover the pieces: title
 * and description from tags in the text, the interval from the file name and the path quoted for
 * the shell. The later ones put real files into a temporary folder and let ScriptForPluginFile
 * join the pieces, or refuse the file and say why.
 */
#include "settings/plugin_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/headless_app.h"

namespace tiloma {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(PluginScriptTest, MetadataTagsGiveNameAndDescription) {
  struct Case {
    const char* what;
    std::string text;
    std::string title;
    std::string description;
  };
  // A tag must open and close on one line, with or without a comment sign before it. Its text is
  // trimmed: "\ta\tb\t" ends as "a b". An xbar tag comes before a bitbar one wherever it stands,
  // unless it is empty.
  const Case cases[] = {
      {"xbar tags",
       "#!/bin/sh\n# <xbar.title>Clock</xbar.title>\n# <xbar.desc>The time</xbar.desc>\n", "Clock",
       "The time"},
      {"older bitbar tags",
       "# <bitbar.title> Disk </bitbar.title>\n# <bitbar.desc>Free</bitbar.desc>", "Disk", "Free"},
      {"xbar wins over bitbar", "<bitbar.title>Old</bitbar.title>\n<xbar.title>New</xbar.title>",
       "New", ""},
      {"an empty xbar tag falls back", "<xbar.title></xbar.title><bitbar.title>B</bitbar.title>",
       "B", ""},
      {"not closed on its line", "<xbar.title>Broken\n</xbar.title>", "", ""},
      {"none", "echo hi", "", ""},
      {"tabs become spaces", "<xbar.desc>\ta\tb\t</xbar.desc>", "", "a b"},
  };
  for (const Case& c : cases) {
    PluginMetadata metadata = ReadPluginMetadata(c.text);
    EXPECT_EQ(metadata.Title, c.title) << c.what;
    EXPECT_EQ(metadata.Description, c.description) << c.what;
  }
}

TEST(PluginScriptTest, FileNameGivesTheInterval) {
  struct Case {
    std::string name;
    std::optional<int64_t> seconds;
  };
  // Results are whole seconds between 1 and 86400. Values outside are moved to the nearer end,
  // even those too long for 64 bits, while a part with a sign, a blank, no digits or an unknown
  // unit gives nothing. Without an extension the last part counts, so "noext.5m" is 300.
  const Case cases[] = {
      {"date.10s.sh", 10},
      {"date.1m.sh", 60},
      {"weather.2h.py", 7200},
      {"backup.1d.sh", 86400},
      {"backup.2d.sh", 86400},  // the longest interval the settings window takes
      {"huge.99999999999999999999s.sh", 86400},
      {"zero.0s.sh", 1},
      {"plain.sh", std::nullopt},
      {"noext.5m", 300},
      {"bad.5x.sh", std::nullopt},
      {"bad.s.sh", std::nullopt},
      {"bad.-5s.sh", std::nullopt},
      {"bad.+5s.sh", std::nullopt},
      {"bad.5 s.sh", std::nullopt},
      {"plugin", std::nullopt},
      {".5s", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IntervalFromPluginName(c.name), c.seconds) << c.name;
}

TEST(PluginScriptTest, QuotedPathSurvivesTheShell) {
  EXPECT_EQ(ShellQuotedPath("/a b/c.sh"), "'/a b/c.sh'");
  // Nothing can be escaped inside single quotes, so the quote is closed, a \' is added and a new
  // one opened: '/it'\''s.sh'.
  EXPECT_EQ(ShellQuotedPath("/it's.sh"), "'/it'\\''s.sh'");
}

TEST(PluginScriptTest, ScriptForAPluginFileTurnsPluginOutputOn) {
  TempDir dir;
  // The blank in the name would split the command into two words if the path were not quoted.
  const std::string path = dir / "cpu usage.30s.sh";
  WriteFile(path, "#!/bin/bash\n# <xbar.title>CPU</xbar.title>\necho 1\n");
  ::chmod(path.c_str(), 0755);
  std::string error;
  std::optional<ScriptEntry> entry = ScriptForPluginFile(path, &error);
  ASSERT_TRUE(entry) << error;
  EXPECT_EQ(entry->Name, "CPU");
  EXPECT_EQ(entry->Command, "'" + path + "'");
  EXPECT_EQ(entry->IntervalSec, 30);
  EXPECT_EQ(entry->PluginOutput, 1);

  const std::string unnamed = dir / "plain";
  WriteFile(unnamed, "#!/bin/sh\necho 1\n");
  ::chmod(unnamed.c_str(), 0755);
  entry = ScriptForPluginFile(unnamed, &error);
  ASSERT_TRUE(entry);
  // Without a title tag the file name serves as the name, and without an interval the pace is 60
  // seconds.
  EXPECT_EQ(entry->Name, "plain");
  EXPECT_EQ(entry->IntervalSec, 60);
}

TEST(PluginScriptTest, UnusableFilesAreRefusedWithTheirReason) {
  TempDir dir;
  const std::string not_executable = dir / "a.5s.sh";
  WriteFile(not_executable, "echo 1\n");
  ::chmod(not_executable.c_str(), 0644);
  struct Case {
    std::string path;
    std::string reason;
  };
  // A folder usually has its run bits set, so a check of the mode alone would let it through. The
  // path with a line break is never created: its reason shows that the break is looked for before
  // the file is.
  const Case cases[] = {
      {not_executable, "not executable"},
      {dir.Path(), "not a plugin file"},
      {dir / "missing.sh", "No such file"},
      {dir / "line\nbreak", "line break"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ScriptForPluginFile(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
}

}  // namespace
}  // namespace tiloma
