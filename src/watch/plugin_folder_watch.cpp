#include "watch/plugin_folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tiloma {
namespace {

// What changes the list of plugins or what one of them is: arrivals, departures, renames,
// finished writes and mode changes (chmod +x). IN_MODIFY is left out: a file being written
// is run once it is closed, not on every write.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder above a missing plugin folder: only names arriving there matter.
constexpr uint32_t kAncestorChanges = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace

PluginFolderWatch::PluginFolderWatch(Platform& platform, std::string folder,
                                     std::function<void()> changed)
    : folder_(WithoutSlash(std::move(folder))), changed_(std::move(changed)) {
  inotify_.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify_.Valid() || folder_.empty())
    return;
  inotify_watch_ = FdWatch(platform, inotify_.Get(), [this] { ReadChanges(); });
}

PluginFolderWatch::~PluginFolderWatch() = default;

bool PluginFolderWatch::WatchFolders(const std::vector<std::string>& folders) {
  if (!inotify_.Valid())
    return false;
  bool added = false;
  for (const std::string& each : folders) {
    const std::string path = WithoutSlash(each);
    const int wd = inotify_add_watch(inotify_.Get(), path.c_str(), kWatchedChanges | IN_ONLYDIR);
    if (wd < 0)
      continue;
    auto [at, inserted] = watches_.try_emplace(wd, path);
    if (!inserted && at->second != path)
      at->second = path;  // the same folder by another way (a link): one watch serves both
    added = added || inserted;
  }
  return added;
}

void PluginFolderWatch::WatchForFolder() {
  if (!inotify_.Valid())
    return;
  std::string above = folder_;
  for (;;) {
    const size_t slash = above.rfind('/');
    if (slash == std::string::npos || slash == 0)
      above = "/";
    else
      above.resize(slash);
    struct stat info {};
    if (::stat(above.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      const int wd =
          inotify_add_watch(inotify_.Get(), above.c_str(), kAncestorChanges | IN_ONLYDIR);
      if (wd >= 0)
        watches_.try_emplace(wd, above);
      return;
    }
    if (above == "/")
      return;
  }
}

void PluginFolderWatch::ReadChanges() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool any = false;
  for (;;) {
    const ssize_t n = read(inotify_.Get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;  // drained (EAGAIN)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_IGNORED) != 0)
        watches_.erase(event->wd);  // its folder is gone
      any = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (any && changed_)
    changed_();
}

}  // namespace tiloma
