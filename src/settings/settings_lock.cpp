#include "settings/settings_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace tiloma {
namespace {

// Removed and made again between our open and our lock, the file we locked is no longer the
// one others lock: look again, a few times.
constexpr int kAttempts = 8;

}  // namespace

SettingsFileLock::SettingsFileLock(const std::string& settings_path) {
  if (settings_path.empty())
    return;
  const std::string path = settings_path + ".lock";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.Valid())
      return;
    struct stat opened;
    if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
      return;  // a FIFO or a device in its place is not ours to lock
    int locked;
    do {
      locked = ::flock(fd.Get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
      return;
    struct stat named;
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      fd_ = std::move(fd);
      return;
    }
  }
}

}  // namespace tiloma
