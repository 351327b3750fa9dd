#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/unique_fd.h"
#include "platform/fd_watch.h"
#include "platform/platform.h"

namespace tiloma {

// Watches the plugin folder and the folders below it from the main loop: a file that arrives,
// leaves, is renamed, written or has its mode changed calls `changed` once for everything one
// read of the inotify descriptor holds. While the plugin folder does not exist, the nearest
// folder above it that does is watched for it to appear.
class PluginFolderWatch {
 public:
  PluginFolderWatch(Platform& platform, std::string folder, std::function<void()> changed);
  ~PluginFolderWatch();
  PluginFolderWatch(const PluginFolderWatch&) = delete;
  PluginFolderWatch& operator=(const PluginFolderWatch&) = delete;

  bool Watching() const { return inotify_watch_.Active(); }
  // Watches each of `folders` (a scan's) that is not watched yet; true when one was added, so
  // the caller scans again for what arrived before the watch did.
  bool WatchFolders(const std::vector<std::string>& folders);
  // While the plugin folder is missing: watches the nearest existing folder above it.
  void WatchForFolder();

 private:
  void ReadChanges();

  std::string folder_;
  std::function<void()> changed_;
  UniqueFd inotify_;
  std::unordered_map<int, std::string> watches_;  // descriptor to folder
  FdWatch inotify_watch_;
};

}  // namespace tiloma
