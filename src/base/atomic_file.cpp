#include "base/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/file_io.h"

namespace tiloma {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kUniqueSuffix = ".XXXXXX";

// A symbolic link at the path is resolved, so that the link itself survives the replace.
std::string ResolvedTarget(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// Exclusive creation never opens what is already there: not a FIFO, not a link's target.
UniqueFd CreateExclusive(const std::string& name, int& error) {
  UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  error = fd.Valid() ? 0 : errno;
  return fd;
}

// A regular file of ours at the temporary name is what an interrupted replace leaves behind.
bool IsStaleTemporaryOfOurs(const std::string& name) {
  struct stat info;
  return ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// For a target that cannot be renamed over: the content is written into it in place, keeping
// its inode and so its owner, group and mode. When that fails its old content is put back.
bool CopyIntoTarget(const std::string& target, std::string_view content, mode_t mode) {
  std::string old_bytes;
  bool have_old = false;
  {
    UniqueFd old(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat info;
    have_old = old.Valid() && ::fstat(old.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
               ReadToEnd(old.Get(), old_bytes);
  }
  UniqueFd fd(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, mode));
  struct stat info;
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (WriteAllBytesAt(fd.Get(), content, 0) &&
      ::ftruncate(fd.Get(), static_cast<off_t>(content.size())) == 0 &&
      FlushToStableStorage(fd.Get()))
    return fd.Close();
  if (have_old) {
    (void)(WriteAllBytesAt(fd.Get(), old_bytes, 0) &&
           ::ftruncate(fd.Get(), static_cast<off_t>(old_bytes.size())) == 0 &&
           FlushToStableStorage(fd.Get()));
  }
  return false;
}

}  // namespace

AtomicFileReplace::~AtomicFileReplace() {
  Abandon();
}

void AtomicFileReplace::Abandon() {
  fd_.Reset();
  if (!temporary_.empty())
    ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool AtomicFileReplace::Begin(const std::string& path, const AtomicReplaceOptions& options) {
  Abandon();
  error_ = 0;
  options_ = options;
  target_ = options.FollowSymbolicLink ? ResolvedTarget(path) : path;
  mode_ = options.NewFileMode & 07777;
  auto group = static_cast<gid_t>(-1);
  struct stat info;
  if (options.KeepTargetMode && ::lstat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    mode_ = info.st_mode & 07777;
    group = info.st_gid;
  }

  std::string plain = path + std::string(kTemporarySuffix);
  if (options.PlainTemporaryName) {
    int error = 0;
    fd_ = CreateExclusive(plain, error);
    if (!fd_.Valid() && error == EEXIST && IsStaleTemporaryOfOurs(plain) &&
        ::unlink(plain.c_str()) == 0)
      fd_ = CreateExclusive(plain, error);
    if (fd_.Valid()) {
      temporary_ = plain;
    } else if (error != EEXIST) {
      error_ = error;
      return false;
    }
  }
  if (!fd_.Valid()) {
    // The plain name is taken by something that is not ours to remove (a folder, a FIFO, a
    // link, another user's file): a fresh name beside it, made 0600 and exclusively.
    std::string unique = plain + std::string(kUniqueSuffix);
    int fd = ::mkostemp(unique.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    fd_.Reset(fd);
    temporary_ = unique;
  }
  // Group before mode, as a change of group may clear the set-group-ID bit. Both are best
  // effort: the user may not belong to the group, and some file systems keep no modes; the
  // file starts 0600, so a failure never leaves it wider than asked.
  if (group != static_cast<gid_t>(-1) && ::fchown(fd_.Get(), static_cast<uid_t>(-1), group) != 0) {
    // Kept the saving user's group: the file is still no wider than asked.
  }
  (void)::fchmod(fd_.Get(), mode_);
  return true;
}

bool AtomicFileReplace::Commit(std::string_view content) {
  if (!fd_.Valid()) {
    error_ = EBADF;
    return false;
  }
  bool written = WriteAllBytes(fd_.Get(), content) && FlushToStableStorage(fd_.Get());
  if (!written)
    error_ = errno;
  if (!fd_.Close() && written) {
    written = false;
    error_ = errno;
  }
  if (!written) {
    Abandon();
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
    temporary_.clear();
    // The new content is already on disk; a folder that cannot be synced does not undo it.
    SyncFolderOf(target_);
    return true;
  }
  error_ = errno;
  bool copied = options_.CopyWhenRenameRefused && CopyIntoTarget(target_, content, mode_);
  Abandon();
  return copied;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content,
                           const AtomicReplaceOptions& options) {
  AtomicFileReplace replace;
  return replace.Begin(path, options) && replace.Commit(content);
}

}  // namespace tiloma
