#pragma once

#include <string>

#include "base/unique_fd.h"

namespace tiloma {

// The one scheme every writer of the settings file follows (the instance's saves, --add-plugin,
// import, the settings window): hold this lock from reading the file to writing it back, so
// no one writes over an edit made between another's read and write. The lock is an advisory
// flock on a file beside it (path + ".lock"): the settings file itself is replaced by a rename
// at every save, and a lock on the replaced file would guard nothing. The lock file stays.
class SettingsFileLock {
 public:
  // Blocks until the lock is held. A lock file that cannot be made (a read-only folder, a link
  // in its place) leaves the lock not held: the caller goes on as before, unguarded.
  explicit SettingsFileLock(const std::string& settings_path);
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

  bool Held() const { return fd_.Valid(); }

 private:
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace tiloma
