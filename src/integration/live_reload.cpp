/*
 * Reports that a watched file has changed and settled. Inotify events on its folder reach
 * ReadChanges, which restarts a one-shot timer when they concern the file; when the timer runs
 * out, CheckStableFile examines the file and posts its identity as a kSettingsFileStable event.
 * Loading is left to whoever handles that event. If setup fails, neither watch is started and no
 * event is posted.
 */
#include "integration/live_reload.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tiloma {
namespace {

constexpr uint32_t kWatchedChanges =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_ATTRIB;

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
  size_t slash = path_.rfind('/');
  if (slash == std::string::npos)
    return;
  std::string folder = slash == 0 ? "/" : path_.substr(0, slash);
  name_ = path_.substr(slash + 1);
  inotify_.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  quiet_timer_.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!inotify_.Valid() || !quiet_timer_.Valid() ||
      inotify_add_watch(inotify_.Get(), folder.c_str(), kWatchedChanges) < 0) {
    return;
  }
  quiet_watch_ = FdWatch(platform_, quiet_timer_.Get(), [this] {
    uint64_t expirations;
    // Setting the timer again clears its expiry count. If a change restarted it before this ran,
    // the read fails and the check waits for the new quiet time.
    if (read(quiet_timer_.Get(), &expirations, sizeof(expirations)) > 0)
      CheckStableFile();
  });
  inotify_watch_ = FdWatch(platform_, inotify_.Get(), [this] { ReadChanges(); });
}

LiveReload::~LiveReload() = default;

void LiveReload::ReadChanges() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  ssize_t n;
  while ((n = read(inotify_.Get(), buffer, sizeof(buffer))) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // An overflowed queue may have lost the file's events: look at it again.
      if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name_ == event->name))
        changed = true;
      // Records vary in length: len counts the name with its padding, and is 0 for events on the
      // folder itself.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (!changed)
    return;
  // Each change starts the quiet time again.
  itimerspec quiet{};
  // 200 ms becomes 0 s and 200,000,000 ns. The interval stays zero, so the timer fires once.
  quiet.it_value.tv_sec = kQuietMs / 1000;
  quiet.it_value.tv_nsec = static_cast<long>(kQuietMs % 1000) * 1'000'000;
  timerfd_settime(quiet_timer_.Get(), 0, &quiet, nullptr);
}

void LiveReload::CheckStableFile() {
  // The identity is taken before and after the look at the last byte; a difference means the file
  // changed in between, and nothing is posted.
  auto identity = IdentifyFile(path_);
  // A file without its last line feed is still being written; its next write wakes us again.
  if (!identity || !EndsWithCompleteLine(path_) || IdentifyFile(path_) != identity)
    return;
  platform_.PostEvent(
      Event::Custom(EventKind::kSettingsFileStable, std::make_shared<FileIdentity>(*identity))
          .Coalescing());
}

}  // namespace tiloma
