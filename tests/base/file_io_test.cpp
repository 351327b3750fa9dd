/*
 * Checks the small file helpers against real files in temporary folders, and the path and line
 * splitting against tables of cases. The write test runs its steps in order through one
 * descriptor, closes it, and reads the file back through a new one. The failure cases matter as
 * much: a file where a folder is needed, and paths that are missing or not regular files.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "support/settings_test_support.h"

namespace tiloma {
namespace {

TEST(FileIo, FolderOfAPathIsWhatHoldsItsLastName) {
  struct Case {
    std::string path;
    std::string folder;
  };
  // A name directly under the root has "/" as its folder, and a name without a slash has ".".
  const Case cases[] = {
      {"/home/u/.config/Tiloma/settings.scrp", "/home/u/.config/Tiloma"},
      {"/settings.scrp", "/"},
      {"settings.scrp", "."},
      {"a/b", "a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

TEST(FileIo, PrivateFolderIsMadeWithItsParentsAndAFileInTheWayFails) {
  SettingsTempFolder folder;
  std::string deep = folder.File("a/b/c");
  ASSERT_TRUE(EnsurePrivateFolder(deep));
  for (const std::string& made : {folder.File("a"), folder.File("a/b"), deep}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }
  // A mode other than 0700, so that a second call that set the mode again would show.
  ASSERT_EQ(::chmod(deep.c_str(), 0755), 0);
  EXPECT_TRUE(EnsurePrivateFolder(deep));  // an existing folder is left as it is
  struct stat info {};
  ASSERT_EQ(::stat(deep.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  WriteFileBytes(folder.File("file"), "x");
  EXPECT_FALSE(EnsurePrivateFolder(folder.File("file")));
  EXPECT_FALSE(EnsurePrivateFolder(folder.File("file/below")));
}

TEST(FileIo, WrittenBytesReadBackWholeAcrossManyBuffers) {
  SettingsTempFolder folder;
  std::string path = folder.File("big");
  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += static_cast<char>('a' + i % 26);
  {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(WriteAllBytes(fd.Get(), bytes));
    // Offset 1 overwrites the second to fourth bytes, so "abcde" becomes "aXYZe" and the length
    // stays the same. The expected string is changed the same way below.
    ASSERT_TRUE(WriteAllBytesAt(fd.Get(), "XYZ", 1));
    ASSERT_TRUE(FlushToStableStorage(fd.Get()));
  }
  EXPECT_TRUE(SyncFolderOf(path));
  bytes.replace(1, 3, "XYZ");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string read;
  ASSERT_TRUE(ReadToEnd(fd.Get(), read));
  EXPECT_EQ(read, bytes);
}

TEST(FileIo, SmallFileIsReadUpToItsCapAndOnlyFromARegularFile) {
  SettingsTempFolder folder;
  const std::string text = folder.File("text");
  WriteFileBytes(text, "0123456789");
  EXPECT_EQ(ReadSmallFile(text, 100), "0123456789");
  // A file longer than the cap is cut and does not fail.
  EXPECT_EQ(ReadSmallFile(text, 4), "0123");
  WriteFileBytes(folder.File("empty"), "");
  // An empty file gives an empty string, which is distinct from the nullopt of a missing one.
  EXPECT_EQ(ReadSmallFile(folder.File("empty"), 100), "");
  EXPECT_EQ(ReadSmallFile(folder.File("missing"), 100), std::nullopt);
  ::mkdir(folder.File("folder").c_str(), 0700);
  EXPECT_EQ(ReadSmallFile(folder.File("folder"), 100), std::nullopt);
  // A FIFO with no writer would block an ordinary open for ever.
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadSmallFile(folder.File("fifo"), 100), std::nullopt);
}

TEST(FileIo, LinesLoseTheirLineFeedAndCarriageReturnAndALastLineCounts) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A carriage return goes only when it stands right before the line feed, so "x\ry" keeps its
  // own. Empty lines count, but a final line feed starts no further line.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\n", {"a", "b"}},
      {"\n\nc", {"", "", "c"}},
      {"x\ry\n", {"x\ry"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    ForEachLine(c.text, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

}  // namespace
}  // namespace tiloma
