#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "base/unique_fd.h"
#include "support/settings_test_support.h"

namespace tiloma {
namespace {

TEST(FileIo, FolderOfAPathIsWhatHoldsItsLastName) {
  struct Case {
    std::string path;
    std::string folder;
  };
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

}  // namespace
}  // namespace tiloma
