/*
 * Checks that replacing a file puts the whole new content in place or leaves the old one, and how
 * modes, groups, links and obstacles are treated. Some tests call ReplaceFileAtomically in one go;
 * others use AtomicFileReplace, where Begin makes a temporary file beside the given path and
 * Commit writes the content and moves it to the target. Afterwards the folder is listed to show
 * that no temporary stayed behind. Tests that depend on permissions or a size limit run their body
 * through RunWithoutRootPrivileges, and others skip themselves where the machine lacks what they
 * need.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/settings_test_support.h"

namespace tiloma {
namespace {

// lstat looks at a link itself and not at what it points to. A path that cannot be read gives 0,
// the same as a file of mode 0000, so only a nonzero result proves that something is there.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The names in the folder, sorted: what a replace left behind.
std::vector<std::string> Names(const std::string& folder) {
  // The iterator leaves out "." and ".." and promises no order, so the names are sorted before
  // tests compare them with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the umask for one scope, as a user's shell would have it.
class ScopedUmask {
 public:
  // umask sets the new mask and returns the old one in the same call. The mask belongs to the
  // whole process, so the destructor must put it back even when a failed ASSERT leaves the test
  // early.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// Gives the file `mode` even where a target with another mode exists: over a file of 0600,
// FixedMode(0644) leaves 0644.
AtomicReplaceOptions FixedMode(mode_t mode) {
  AtomicReplaceOptions options;
  options.NewFileMode = mode;
  options.KeepTargetMode = false;
  return options;
}

class AtomicFile : public ::testing::Test {
 protected:
  // Must stay above path_, whose initializer uses it.
  SettingsTempFolder folder_;
  std::string path_ = folder_.File("target.conf");
};

TEST_F(AtomicFile, ReplaceWritesTheWholeContentAndLeavesOnlyTheTarget) {
  // The old content is the longer one, so bytes left over from it would show after "new".
  WriteFileBytes(path_, "old content that is longer than the new one");
  ASSERT_TRUE(ReplaceFileAtomically(path_, "new"));
  EXPECT_EQ(ReadFileBytes(path_), "new");
  EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"target.conf"});

  // Empty content is a valid replacement and empties the file.
  ASSERT_TRUE(ReplaceFileAtomically(path_, ""));
  EXPECT_EQ(ReadFileBytes(path_), "");
}

TEST_F(AtomicFile, NewFileGetsExactlyItsModeWhateverTheUmask) {
  struct Case {
    mode_t umask;
    mode_t new_file_mode;
  };
  // A mode passed only when the file is created would be cut by the umask: 0600 under 0277 would
  // become 0400, and 0644 under 077 would become 0600. The expected modes are the uncut ones.
  const Case cases[] = {{022, 0600}, {077, 0600}, {0, 0600}, {0277, 0600}, {077, 0644}};
  for (const Case& c : cases) {
    ::unlink(path_.c_str());
    // The target was removed just before, so each round makes a new file; the mask ends with the
    // round.
    ScopedUmask mask(c.umask);
    AtomicReplaceOptions options;
    options.NewFileMode = c.new_file_mode;
    ASSERT_TRUE(ReplaceFileAtomically(path_, "x", options));
    EXPECT_EQ(ModeOf(path_), c.new_file_mode) << std::oct << "umask " << c.umask;
  }
}

TEST_F(AtomicFile, ExistingTargetKeepsItsModeUnlessAFixedModeIsAsked) {
  struct Case {
    mode_t before;
    bool keep;
    mode_t after;
  };
  // The 0444 case shows that a read-only target can be replaced and stays read-only. The last two
  // cases drop the old mode, one tighter and one wider than 0644.
  const Case cases[] = {
      {0600, true, 0600}, {0640, true, 0640},  {0444, true, 0444},
      {0604, true, 0604}, {0600, false, 0644}, {0666, false, 0644},
  };
  for (const Case& c : cases) {
    WriteFileBytes(path_, "old");
    ASSERT_EQ(::chmod(path_.c_str(), c.before), 0);
    AtomicReplaceOptions options = c.keep ? AtomicReplaceOptions() : FixedMode(0644);
    ASSERT_TRUE(ReplaceFileAtomically(path_, "new", options)) << std::oct << c.before;
    EXPECT_EQ(ReadFileBytes(path_), "new");
    EXPECT_EQ(ModeOf(path_), c.after) << std::oct << c.before;
  }
}

TEST_F(AtomicFile, ExistingTargetKeepsItsGroupWhereTheUserMaySetIt) {
  // A group this process may give its files: any group as root, else a supplementary one.
  gid_t other = static_cast<gid_t>(-1);
  if (::geteuid() == 0) {
    // Either way the result differs from the group the process has now.
    other = ::getegid() == 65534 ? 0 : 65534;
  } else {
    // Called with size 0, getgroups only returns the count; max turns its -1 on failure into an
    // empty list.
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i) {
      // The process's own group would prove nothing, since a new file commonly gets that one
      // anyway. Where several groups differ, the last one is used.
      if (groups[static_cast<size_t>(i)] != ::getegid())
        other = groups[static_cast<size_t>(i)];
    }
  }
  // The value -1 still stands for "none found".
  if (other == static_cast<gid_t>(-1))
    GTEST_SKIP() << "needs a second group to give the file";
  WriteFileBytes(path_, "old");
  // An owner of -1 tells chown to leave the owner as it is.
  ASSERT_EQ(::chown(path_.c_str(), static_cast<uid_t>(-1), other), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileAtomically(path_, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, other);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// What can stand at the temporary name: each is left exactly as it was, and the replace
// goes through a unique name beside it.
struct Blocker {
  // Names the case in failure messages and becomes part of the file name of `elsewhere`.
  const char* what;
  // `name` is the temporary name to occupy, and `elsewhere` is a path in another folder for a link
  // to point to. `check` runs after each of two saves, so it must leave everything in place.
  std::function<void(const std::string& name, const std::string& elsewhere)> make;
  std::function<void(const std::string& name, const std::string& elsewhere)> check;
};

// A failed ASSERT inside one of these lambdas returns from that lambda only; the test that called
// it goes on.
std::vector<Blocker> Blockers() {
  return {
      {"a folder",
       [](const std::string& name, const std::string&) {
         ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
         WriteFileBytes(name + "/inside", "kept");
       },
       [](const std::string& name, const std::string&) {
         EXPECT_EQ(ModeOf(name), 0755u);
         EXPECT_EQ(ReadFileBytes(name + "/inside"), "kept");
       }},
      {"a FIFO",  // opened for writing it would block until a reader came
       [](const std::string& name, const std::string&) {
         ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
       },
       [](const std::string& name, const std::string&) {
         struct stat info {};
         ASSERT_EQ(::lstat(name.c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
       }},
      {"a symbolic link to another file",
       [](const std::string& name, const std::string& elsewhere) {
         WriteFileBytes(elsewhere, "victim");
         // 0640 is not the 0600 a new file gets by default, so a mode set through the link would
         // show.
         ASSERT_EQ(::chmod(elsewhere.c_str(), 0640), 0);
         ASSERT_EQ(::symlink(elsewhere.c_str(), name.c_str()), 0);
       },
       [](const std::string& name, const std::string& elsewhere) {
         struct stat info {};
         ASSERT_EQ(::lstat(name.c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(ReadFileBytes(elsewhere), "victim");
         EXPECT_EQ(ModeOf(elsewhere), 0640u);
       }},
      {"a dangling symbolic link",
       [](const std::string& name, const std::string& elsewhere) {
         ASSERT_EQ(::symlink(elsewhere.c_str(), name.c_str()), 0);
       },
       [](const std::string& name, const std::string& elsewhere) {
         // On Linux a symbolic link itself has the mode 0777, so this shows that the link still
         // stands. Writing through it would have created `elsewhere`, which the next check rules
         // out.
         EXPECT_EQ(ModeOf(name), 0777u);
         EXPECT_FALSE(PathExists(elsewhere));
       }},
  };
}

TEST_F(AtomicFile, TemporaryNameTakenByWhatIsNotOursIsLeftAloneAndDoesNotBlock) {
  // Link targets live outside the folder under test, so they do not appear in its list of names.
  SettingsTempFolder other_folder;
  for (const Blocker& blocker : Blockers()) {
    SettingsTempFolder folder;
    std::string path = folder.File("target.conf");
    std::string elsewhere = other_folder.File(std::string("victim of ") + blocker.what);
    WriteFileBytes(path, "old");
    blocker.make(path + ".tmp", elsewhere);
    // The second save shows that the first neither removed the blocker nor left its own unique
    // temporary behind.
    for (int save = 0; save < 2; ++save) {
      EXPECT_TRUE(ReplaceFileAtomically(path, "new " + std::to_string(save))) << blocker.what;
      EXPECT_EQ(ReadFileBytes(path), "new " + std::to_string(save)) << blocker.what;
      EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"target.conf", "target.conf.tmp"}))
          << blocker.what;
      blocker.check(path + ".tmp", elsewhere);
    }
  }
}

TEST_F(AtomicFile, AnotherUsersFileAtTheTemporaryNameIsLeftAlone) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give a file to another user";
  std::string temporary = path_ + ".tmp";
  WriteFileBytes(temporary, "theirs");
  ASSERT_EQ(::chown(temporary.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(ReplaceFileAtomically(path_, "new"));
  EXPECT_EQ(ReadFileBytes(path_), "new");
  // Root could have removed or overwritten this file, so it is its owner and not a lack of
  // permission that keeps it.
  EXPECT_EQ(ReadFileBytes(temporary), "theirs");
  EXPECT_EQ(Names(folder_.Path()), (std::vector<std::string>{"target.conf", "target.conf.tmp"}));
}

TEST_F(AtomicFile, StaleTemporaryOfOursIsReplacedWhateverItsMode) {
  std::string temporary = path_ + ".tmp";
  // An ordinary user cannot open a file of mode 0400 or 0000 for writing, so the stale file has to
  // be removed and created again rather than reused.
  for (mode_t mode : {0600, 0400, 0000, 0666}) {
    WriteFileBytes(temporary, "left by an interrupted write");
    ASSERT_EQ(::chmod(temporary.c_str(), mode), 0);
    AtomicFileReplace replace;
    ASSERT_TRUE(replace.Begin(path_)) << std::oct << mode;
    EXPECT_EQ(replace.TemporaryPath(), temporary);
    EXPECT_EQ(ModeOf(temporary), 0600u);  // made afresh, not the stale one's mode
    ASSERT_TRUE(replace.Commit("new"));
    EXPECT_EQ(ReadFileBytes(path_), "new");
    EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"target.conf"});
  }
}

TEST_F(AtomicFile, WithoutThePlainNameEveryTemporaryIsUnique) {
  WriteFileBytes(path_ + ".tmp", "a file of the user's");
  AtomicReplaceOptions options;
  options.PlainTemporaryName = false;
  // Both are begun before either commits, as two writers at the same moment would be.
  AtomicFileReplace first, second;
  ASSERT_TRUE(first.Begin(path_, options));
  ASSERT_TRUE(second.Begin(path_, options));
  EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  EXPECT_EQ(first.TemporaryPath().rfind(path_ + ".tmp.", 0), 0u) << first.TemporaryPath();
  ASSERT_TRUE(first.Commit("one"));
  ASSERT_TRUE(second.Commit("two"));
  // Both commits succeed, and the later one decides the content.
  EXPECT_EQ(ReadFileBytes(path_), "two");
  EXPECT_EQ(ReadFileBytes(path_ + ".tmp"), "a file of the user's");
  EXPECT_EQ(Names(folder_.Path()), (std::vector<std::string>{"target.conf", "target.conf.tmp"}));
}

TEST_F(AtomicFile, UncommittedTemporaryIsRemovedAndTheTargetUntouched) {
  WriteFileBytes(path_, "old");
  {
    // Leaving the block without a Commit lets the destructor remove the temporary.
    AtomicFileReplace replace;
    ASSERT_TRUE(replace.Begin(path_));
    EXPECT_TRUE(PathExists(replace.TemporaryPath()));
  }
  EXPECT_EQ(ReadFileBytes(path_), "old");
  EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"target.conf"});

  // Without a successful Begin, Commit returns false and writes nothing.
  AtomicFileReplace never_begun;
  EXPECT_FALSE(never_begun.Commit("x"));
  EXPECT_EQ(ReadFileBytes(path_), "old");
}

TEST_F(AtomicFile, FolderThatCannotBeWrittenFailsAtBeginWithItsReason) {
  EXPECT_TRUE(RunWithoutRootPrivileges([] {
    SettingsTempFolder folder;
    std::string path = folder.File("target.conf");
    WriteFileBytes(path, "old");
    // 0500 still lets the folder be listed and its files read, but nothing can be created in it.
    // Root would pass over these bits, hence the run without its privileges.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0500), 0);
    AtomicFileReplace replace;
    EXPECT_FALSE(replace.Begin(path));
    EXPECT_EQ(replace.Error(), EACCES);
    EXPECT_FALSE(replace.Commit("new"));
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"target.conf"});
  }));
}

TEST_F(AtomicFile, WriteThatFailsHalfwayLeavesTheOldTargetAndNoTemporary) {
  // A file size limit makes the write fail after its first bytes, as a full disk would.
  EXPECT_TRUE(RunWithoutRootPrivileges([] {
    SettingsTempFolder folder;
    std::string path = folder.File("target.conf");
    WriteFileBytes(path, "old");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    // Set only after the old file is written. With SIGXFSZ ignored, going over the limit fails the
    // write with EFBIG instead of ending the process.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    AtomicFileReplace replace;
    ASSERT_TRUE(replace.Begin(path));
    // Of the 10000 bytes at most 4096 fit under the limit, so the temporary is partly written when
    // the error comes.
    EXPECT_FALSE(replace.Commit(std::string(10000, 'x')));
    EXPECT_EQ(replace.Error(), EFBIG);
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"target.conf"});
  }));
}

TEST_F(AtomicFile, SymbolicLinkAtTheTargetIsFollowedOnlyWhenAsked) {
  SettingsTempFolder elsewhere;
  std::string real = elsewhere.File("real.conf");
  for (bool follow : {true, false}) {
    ::unlink(path_.c_str());
    // Each round sets the real file up again, since the round that follows the link has changed
    // it.
    WriteFileBytes(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(real.c_str(), path_.c_str()), 0);
    AtomicReplaceOptions options;
    options.FollowSymbolicLink = follow;
    ASSERT_TRUE(ReplaceFileAtomically(path_, "new", options)) << follow;
    struct stat info {};
    ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), follow);
    EXPECT_EQ(ReadFileBytes(path_), "new");
    EXPECT_EQ(ReadFileBytes(real), follow ? "new" : "old");
    // Followed, the real file keeps its own 0640. Not followed, a regular file takes the link's
    // place with the default 0600, and the mode of the file behind the link does not carry over.
    EXPECT_EQ(ModeOf(follow ? real : path_), follow ? 0640u : 0600u);
    EXPECT_EQ(Names(elsewhere.Path()), std::vector<std::string>{"real.conf"});
  }
}

TEST_F(AtomicFile, TargetOnAnotherFileSystemIsCopiedIntoOnlyWhenAsked) {
  struct stat here {
  }, shm{};
  // Two device numbers mean two file systems, and a rename from one to the other is refused with
  // EXDEV.
  if (::stat(folder_.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm on another file system";
  // The process id keeps test runs at the same time apart in this shared folder.
  std::string real = "/dev/shm/tiloma-atomic-" + std::to_string(::getpid()) + ".conf";
  ASSERT_EQ(::symlink(real.c_str(), path_.c_str()), 0);
  for (bool copy : {false, true}) {
    WriteFileBytes(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    AtomicReplaceOptions options;
    options.FollowSymbolicLink = true;
    options.CopyWhenRenameRefused = copy;
    AtomicFileReplace replace;
    ASSERT_TRUE(replace.Begin(path_, options));
    EXPECT_EQ(replace.Commit("new"), copy);
    // The refused rename stays in Error even when the copy then succeeds, so go by the result of
    // Commit and not by Error to learn whether the content was saved.
    EXPECT_EQ(replace.Error(), EXDEV);
    EXPECT_EQ(ReadFileBytes(real), copy ? "new" : "old");
    // The copy goes into the existing file, which therefore keeps its mode.
    EXPECT_EQ(ModeOf(real), 0640u);
    EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"target.conf"});
  }
  ::unlink(real.c_str());
}

TEST_F(AtomicFile, FolderAtTheTargetIsNeitherReplacedNorWrittenInto) {
  ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
  WriteFileBytes(path_ + "/inside", "kept");
  AtomicReplaceOptions options;
  // The copy is allowed here to show that it does not turn a folder at the target into a success.
  options.CopyWhenRenameRefused = true;
  EXPECT_FALSE(ReplaceFileAtomically(path_, "new", options));
  EXPECT_EQ(ReadFileBytes(path_ + "/inside"), "kept");
  EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"target.conf"});
}

}  // namespace
}  // namespace tiloma
