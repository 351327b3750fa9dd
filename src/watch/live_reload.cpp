#include "watch/live_reload.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <string_view>
#include <tuple>
#include <utility>

namespace tiloma {
namespace {

constexpr uint32_t kWatchedChanges =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_ATTRIB;
// The folder itself leaving its path: removed, renamed, or replaced by a rename over it.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// What the parent sees of the folder's name: something arrives there, or leaves.
constexpr uint32_t kNameArrives = IN_CREATE | IN_MOVED_TO;
constexpr uint32_t kNameLeaves = IN_DELETE | IN_MOVED_FROM;

std::pair<std::string, std::string> SplitAtLastSlash(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return FileIdentity{
      info.st_dev, info.st_ino, info.st_size,
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool EndsWithCompleteLine(const std::string& path) {
  UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!file.Valid() || fstat(file.Get(), &info) != 0 || info.st_size <= 0)
    return false;
  char last = 0;
  return pread(file.Get(), &last, 1, info.st_size - 1) == 1 && last == '\n';
}

LiveReload::LiveReload(Platform& platform, const std::string& settings_path)
    : platform_(platform), path_(settings_path) {
  std::tie(folder_, name_) = SplitAtLastSlash(path_);
  std::string parent;
  std::tie(parent, folder_name_) = SplitAtLastSlash(folder_);
  if (name_.empty() || folder_name_.empty())
    return;
  inotify_.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  quiet_timer_.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!inotify_.Valid() || !quiet_timer_.Valid())
    return;
  // The parent tells when the folder comes back, as a folder or as a link to one.
  parent_watch_ =
      inotify_add_watch(inotify_.Get(), parent.c_str(), kNameArrives | kNameLeaves | IN_ONLYDIR);
  WatchFolder();
  if (parent_watch_ < 0 && folder_watch_ < 0)
    return;
  quiet_watch_ = FdWatch(platform_, quiet_timer_.Get(), [this] {
    uint64_t expirations;
    if (read(quiet_timer_.Get(), &expirations, sizeof(expirations)) > 0)
      CheckStableFile();
  });
  inotify_watch_ = FdWatch(platform_, inotify_.Get(), [this] { ReadChanges(); });
}

LiveReload::~LiveReload() = default;

bool LiveReload::WatchFolder() {
  // A link in the folder's place is the user's choice and followed; only a folder is watched.
  int watch = inotify_add_watch(inotify_.Get(), folder_.c_str(),
                                kWatchedChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (watch != folder_watch_)
    ForgetFolder();
  folder_watch_ = watch;
  return watch >= 0;
}

void LiveReload::ForgetFolder() {
  // Removing a watch the kernel already dropped fails harmlessly.
  if (folder_watch_ >= 0)
    inotify_rm_watch(inotify_.Get(), folder_watch_);
  folder_watch_ = -1;
}

void LiveReload::ReadChanges() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  ssize_t n;
  while ((n = read(inotify_.Get(), buffer, sizeof(buffer))) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      std::string_view name = event->len > 0 ? std::string_view(event->name) : "";
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        // Lost events may have been the file's or the folder's: look at both again.
        WatchFolder();
        changed = true;
      } else if (event->wd == parent_watch_ && name == folder_name_) {
        // Whatever now stands at the folder's path (nothing, a new folder, a link) is the
        // settings folder; the one watched so far may be elsewhere now, or gone.
        if ((event->mask & kNameLeaves) != 0)
          ForgetFolder();
        if ((event->mask & (kNameArrives | kNameLeaves)) != 0 && WatchFolder())
          changed = true;
      } else if (event->wd == folder_watch_ && folder_watch_ >= 0) {
        if ((event->mask & kFolderGone) != 0) {
          ForgetFolder();
          changed = WatchFolder() || changed;
        } else if (name == name_) {
          changed = true;
        }
      }
    }
  }
  if (!changed)
    return;
  // Each change starts the quiet time again.
  itimerspec quiet{};
  quiet.it_value.tv_sec = kQuietMs / 1000;
  quiet.it_value.tv_nsec = static_cast<long>(kQuietMs % 1000) * 1'000'000;
  timerfd_settime(quiet_timer_.Get(), 0, &quiet, nullptr);
}

void LiveReload::CheckStableFile() {
  auto identity = IdentifyFile(path_);
  // A file without its last line feed is still being written; its next write wakes us again.
  if (!identity || !EndsWithCompleteLine(path_) || IdentifyFile(path_) != identity)
    return;
  platform_.PostEvent(
      Event::Custom(EventKind::kSettingsFileStable, std::make_shared<FileIdentity>(*identity))
          .Coalescing());
}

}  // namespace tiloma
