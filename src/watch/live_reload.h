#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// What tells one version of a file from the next without reading it.
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  int64_t ModifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentifyFile(const std::string& path);

// True when the file is not empty and its last byte ends a line: a writer has finished a line.
bool EndsWithCompleteLine(const std::string& path);

// Watches the settings folder (so an editor's write-and-rename is seen too) from the main loop
// and, once settings.scrp has been quiet for kQuietMs with a complete last line, queues a
// kSettingsFileStable event that names the version it found. The folder's parent is watched
// for the folder's name, so the watch follows a folder that is removed and made again,
// renamed and replaced, or replaced by a symbolic link (followed, as the user's choice). Writes of
// the program's own leave the file equal to the state in memory; the reload (ReloadSettingsFile)
// then does nothing.
class LiveReload {
 public:
  static constexpr int kQuietMs = 200;

  LiveReload(Platform& platform, const std::string& settings_path);
  ~LiveReload();
  LiveReload(const LiveReload&) = delete;
  LiveReload& operator=(const LiveReload&) = delete;

  bool Watching() const { return inotify_watch_.Active(); }
  // True while a folder stands at the settings folder's path and is watched.
  bool WatchingFolder() const { return folder_watch_ >= 0; }

 private:
  void ReadChanges();
  void CheckStableFile();
  // Watches whatever folder the path leads to now; false when there is none.
  bool WatchFolder();
  void ForgetFolder();

  Platform& platform_;
  std::string path_;
  std::string folder_;
  std::string name_;         // the file's name in the folder
  std::string folder_name_;  // the folder's name in its parent
  int folder_watch_ = -1;
  int parent_watch_ = -1;
  UniqueFd inotify_;
  UniqueFd quiet_timer_;  // a timerfd: the end of the quiet time after the last change
  FdWatch quiet_watch_;
  FdWatch inotify_watch_;
};

}  // namespace tiloma
