#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tiloma {

struct AtomicReplaceOptions {
  // Permission bits of a file that did not exist before, exact whatever the umask.
  mode_t NewFileMode = 0600;
  // An existing regular target keeps its permission bits and, where the user may set it, its
  // group. Off: the file gets NewFileMode on every replace.
  bool KeepTargetMode = true;
  // The temporary is the path with ".tmp" appended, where a stale regular file of ours is
  // replaced. When that name is taken by anything else, or when this is off, a fresh unique
  // name beside it is used (path + ".tmp.XXXXXX").
  bool PlainTemporaryName = true;
  // A symbolic link at the path: the file it names is replaced and the link stays.
  bool FollowSymbolicLink = false;
  // When the target cannot be renamed over (it lies on another file system, say), the content
  // is copied into it in place; when that copy fails its old content is put back.
  bool CopyWhenRenameRefused = false;
};

// Replaces a file's content in one step: a temporary file beside it is written, flushed to
// stable storage and renamed over the target, so that a reader, or a crash, sees the old file
// or the whole new one. Begin makes the temporary (a caller can give up before it has composed
// the content); Commit puts the content in place. A temporary left uncommitted is removed.
class AtomicFileReplace {
 public:
  AtomicFileReplace() = default;
  ~AtomicFileReplace();
  AtomicFileReplace(const AtomicFileReplace&) = delete;
  AtomicFileReplace& operator=(const AtomicFileReplace&) = delete;

  // Makes the temporary file. False when it cannot be made; Error() then holds the errno.
  // Never follows a symbolic link at a temporary name nor opens a FIFO there.
  bool Begin(const std::string& path, const AtomicReplaceOptions& options = {});
  // Writes the content and puts it in the target's place. False on any failure, with the
  // target as it was (see CopyWhenRenameRefused) and no temporary left behind.
  bool Commit(std::string_view content);

  int Error() const { return error_; }
  // The temporary file's path while one is open; empty otherwise.
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  void Abandon();

  AtomicReplaceOptions options_;
  std::string target_;     // the file that is replaced (a link's target when followed)
  std::string temporary_;  // removed by Abandon unless it was renamed into place
  UniqueFd fd_;
  mode_t mode_ = 0600;
  int error_ = 0;
};

// Begin and Commit in one call.
bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           const AtomicReplaceOptions& options = {});

}  // namespace tiloma
