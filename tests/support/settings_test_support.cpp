/*
 * Supports settings tests with a disposable folder, byte-exact file reads and writes, and a forked
 * run in which permission bits count. Setup and write failures are reported through gtest, while a
 * file that cannot be opened simply reads as an empty string.
 */
#include "support/settings_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tiloma {

SettingsTempFolder::SettingsTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tiloma-settings-XXXXXX";
  // mkdtemp replaces the X's inside `pattern` itself, so the folder's real name is known only
  // after this call.
  if (::mkdtemp(pattern.data()) == nullptr)
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  path_ = pattern;
}

SettingsTempFolder::~SettingsTempFolder() {
  std::error_code ignored;
  // Folders a test made read-only must be writable again to be emptied.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

std::string SettingsTempFolder::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

bool RunWithoutRootPrivileges(const std::function<void()>& body) {
  pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      // Groups go first and the user id last, because once root's uid is given up the process may
      // no longer change its groups.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(3);
    }
    // The child leaves through _exit, so destructors of the caller's objects, such as a
    // SettingsTempFolder, do not run twice.
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tiloma
