#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/unique_fd.h"
#include "core/wake_pipe.h"
#include "integration/coalesced_post.h"

namespace tiloma {

struct App;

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

// Watches the settings folder (so an editor's write-and-rename is seen too) and, once
// settings.scrp has been quiet for kQuietMs with a complete last line, has the event loop
// reload it. Writes of the program's own leave the file equal to the state in memory, and a
// reload that would change nothing does nothing.
class LiveReload {
 public:
  static constexpr int kQuietMs = 200;

  LiveReload(App& app, const std::string& settings_path);
  ~LiveReload();
  LiveReload(const LiveReload&) = delete;
  LiveReload& operator=(const LiveReload&) = delete;

  bool Watching() const { return watcher_.joinable(); }

 private:
  void Watch();
  void CheckStableFile();

  App& app_;
  std::string path_;
  std::string name_;
  UniqueFd inotify_;
  WakePipe stop_;
  CoalescedPost reload_;
  // The version the watcher found stable; the loop loads only that one.
  struct Stable {
    std::mutex Lock;
    std::optional<FileIdentity> Identity;
  };
  std::shared_ptr<Stable> stable_ = std::make_shared<Stable>();
  std::thread watcher_;
};

// Main thread: loads `path` into a scratch state and, when it holds a script group, is still
// the version `expected` names and differs from the state in memory, applies it as an import
// does, without dialogs and without saving it back. True when it applied the file.
bool ReloadSettingsFile(App& app, const std::string& path,
                        const std::optional<FileIdentity>& expected);

}  // namespace tiloma
