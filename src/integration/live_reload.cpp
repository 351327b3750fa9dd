#include "integration/live_reload.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "core/app.h"
#include "settings/import_export.h"
#include "settings/settings_store.h"

namespace tiloma {
namespace {

constexpr uint32_t kWatchedChanges =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_ATTRIB;
constexpr int64_t kMinFontSizePt = 10;
constexpr int64_t kMaxFontSizePt = 13;

bool SameSettings(AppState& a, AppState& b) {
  std::scoped_lock lock(a.StateLock, b.StateLock);
  return a.ScriptList == b.ScriptList && a.ActiveIndex == b.ActiveIndex && a.Paused == b.Paused &&
         a.FontSizePt == b.FontSizePt && a.ShowToolTips == b.ShowToolTips;
}

// The import's apply steps, less the save (the file is the settings already) and the dialogs.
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

bool ReloadSettingsFile(App& app, const std::string& path,
                        const std::optional<FileIdentity>& expected) {
  auto before = IdentifyFile(path);
  if (!before || (expected && *before != *expected))
    return false;  // written again since: the watcher reports the next version
  AppState scratch;
  SettingsLoadReport report = LoadSettingsFile(scratch, app.strings, path);
  if (!report.Opened || !report.HadScripts || IdentifyFile(path) != before)
    return false;
  if (SameSettings(scratch, app.state))
    return false;  // our own save, or an edit that changes nothing
  AdoptLoadedState(app.state, scratch);
  // Not saved back: a hand-edited file is not rewritten under its editor.
  ApplyLoadedSettings(app, false);
  return true;
}

LiveReload::LiveReload(App& app, const std::string& settings_path)
    : app_(app), path_(settings_path), reload_(app.platform) {
  size_t slash = path_.rfind('/');
  if (slash == std::string::npos)
    return;
  std::string folder = slash == 0 ? "/" : path_.substr(0, slash);
  name_ = path_.substr(slash + 1);
  inotify_.Reset(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify_.Valid() || inotify_add_watch(inotify_.Get(), folder.c_str(), kWatchedChanges) < 0)
    return;
  if (!stop_.Valid())
    return;
  watcher_ = std::thread([this] { Watch(); });
}

LiveReload::~LiveReload() {
  if (watcher_.joinable()) {
    stop_.Notify();
    watcher_.join();
  }
}

void LiveReload::Watch() {
  using Clock = std::chrono::steady_clock;
  bool changed = false;
  Clock::time_point quiet_at{};
  for (;;) {
    int timeout = -1;
    if (changed) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(quiet_at - Clock::now()).count();
      timeout = static_cast<int>(std::max<int64_t>(left, 0));
    }
    WakePipe::Wait woken = stop_.WaitReadable(inotify_.Get(), timeout);
    if (woken == WakePipe::Wait::kStopped)
      return;
    if (woken == WakePipe::Wait::kReadable) {
      alignas(inotify_event) char buffer[4096];
      ssize_t n;
      while ((n = read(inotify_.Get(), buffer, sizeof(buffer))) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          // An overflowed queue may have lost the file's events: look at it again.
          if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name_ == event->name)) {
            changed = true;
            quiet_at = Clock::now() + std::chrono::milliseconds(kQuietMs);
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      continue;
    }
    if (changed && Clock::now() >= quiet_at) {
      changed = false;
      CheckStableFile();
    }
  }
}

void LiveReload::CheckStableFile() {
  auto identity = IdentifyFile(path_);
  // A file without its last line feed is still being written; its next write wakes us again.
  if (!identity || !EndsWithCompleteLine(path_) || IdentifyFile(path_) != identity)
    return;
  {
    std::lock_guard lock(stable_->Lock);
    stable_->Identity = identity;
  }
  reload_.Post([stable = stable_, path = path_](App& app) {
    std::optional<FileIdentity> expected;
    {
      std::lock_guard lock(stable->Lock);
      expected = stable->Identity;
    }
    ReloadSettingsFile(app, path, expected);
    return true;
  });
}

}  // namespace tiloma
