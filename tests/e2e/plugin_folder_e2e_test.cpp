/*
 * Starts the program as an i3bar status line over a folder of plugins and checks which blocks it
 * prints and in what order. Plugin writes the scripts, and BlockTexts reduces each printed line to
 * its titles. The test reads lines until the wanted titles appear, then adds a plugin while the
 * program runs and waits again.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/instance_e2e.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;

// The full_text of each block of one status line, in order.
std::vector<std::string> BlockTexts(const std::string& line) {
  std::vector<std::string> texts;
  const std::string key = "\"full_text\":\"";
  // Each search resumes inside the value just read, so the loop moves on. A title ends at the
  // first quote, so titles here must not contain one.
  for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
    at += key.size();
    texts.push_back(line.substr(at, line.find('"', at) - at));
  }
  return texts;
}

// The title sits between single quotes in the shell script, so it must not hold one itself.
void Plugin(const std::string& path, const std::string& title) {
  testing::WriteFile(path, "#!/bin/sh\necho '" + title + "'\n");
  ::chmod(path.c_str(), 0755);
}

// A status line of blocks: the main script's, then one for each plugin of the folder (here
// --plugin-folder's), in file-name order; a plugin added later gets its block too.
TEST(PluginFolderE2e, TheStatusLineHasABlockForEachPluginOfTheFolderInFileNameOrder) {
  InstanceSession session;
  session.WriteScripts({{"main", "M:", "echo main"}});
  const std::string folder = session.dir / "xbar-plugins";
  // Created out of order, so listing them in creation order would not pass.
  for (const char* name : {"e", "c", "a", "d", "b"})
    Plugin(folder + "/" + name + ".1h.sh", std::string("plugin ") + name);
  Plugin(folder + "/ignored.1h.sh", "ignored");
  testing::WriteFile(folder + "/.tilomaignore", "ignored.*\n");
  ChildProgram bar({TILOMA_BINARY, "--i3bar", "--plugin-folder", folder}, session.Environment());

  // Lines printed before all the plugins have run may lack titles, so up to 100 are read. On
  // failure the last titles seen are returned, and the comparison shows them.
  auto line_with = [&](const std::vector<std::string>& wanted) {
    std::vector<std::string> texts;
    for (int i = 0; i < 100 && texts != wanted; ++i) {
      std::optional<std::string> line = bar.ReadLine(20s);
      if (!line)
        break;
      texts = BlockTexts(*line);
    }
    return texts;
  };
  EXPECT_EQ(line_with({"M:main", "plugin a", "plugin b", "plugin c", "plugin d", "plugin e"}),
            (std::vector<std::string>{"M:main", "plugin a", "plugin b", "plugin c", "plugin d",
                                      "plugin e"}));
  // "bb.1h.sh" sorts between "b.1h.sh" and "c.1h.sh" because '.' comes before 'b', so the new
  // block must appear in the middle, not at the end.
  Plugin(folder + "/bb.1h.sh", "plugin bb");
  EXPECT_EQ(line_with({"M:main", "plugin a", "plugin b", "plugin bb", "plugin c", "plugin d",
                       "plugin e"}),
            (std::vector<std::string>{"M:main", "plugin a", "plugin b", "plugin bb", "plugin c",
                                      "plugin d", "plugin e"}));
  bar.Signal(SIGTERM);
  EXPECT_TRUE(bar.Wait(10s).has_value());
}

}  // namespace
}  // namespace tiloma
