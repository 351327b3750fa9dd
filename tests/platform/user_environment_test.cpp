/*
 * Checks how the documents folder is worked out from a home folder and the user-dirs.dirs file in
 * a config folder. Each case writes that file into a fresh temporary folder, or leaves it out, and
 * compares the path that comes back. "/h" need not exist, as only the text of the path is
 * compared.
 */
#include "platform/user_environment.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "support/settings_test_support.h"

namespace tiloma {
namespace {

TEST(DocumentsFolder, ComesFromUserDirsWhenItNamesAnAbsoluteFolderOtherThanHome) {
  struct Case {
    const char* file;  // nullptr: no user-dirs.dirs
    std::string documents;
  };
  const Case cases[] = {
      {nullptr, "/h/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "/h/Papers"},
      {"# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"/srv/docs/\"\r\n", "/srv/docs"},
      {"  XDG_DOCUMENTS_DIR=\"$HOME/Indented\"", "/h/Indented"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/h/Documents"},  // disabled
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", "/h/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", "/h/First"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/h/Documents"},
      {"\xff\xfe\x00garbage\n", "/h/Documents"},
  };
  for (const Case& c : cases) {
    SettingsTempFolder config;
    // With no file written, the lookup must fall back to "Documents" under the home folder.
    if (c.file)
      WriteFileBytes(config.File("user-dirs.dirs"), c.file);
    EXPECT_EQ(DocumentsFolderFrom("/h", config.Path()), c.documents) << (c.file ? c.file : "none");
  }
}

// Opening a fifo for reading normally blocks until a writer comes, and none does here, so a plain
// open would hang the test.
TEST(DocumentsFolder, AFifoInPlaceOfUserDirsIsNotWaitedOn) {
  SettingsTempFolder config;
  ASSERT_EQ(::mkfifo(config.File("user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(DocumentsFolderFrom("/h", config.Path()), "/h/Documents");
}

}  // namespace
}  // namespace tiloma
