/*
 * File helpers on plain descriptors: whole and capped reads, complete writes, flushing, and folder
 * handling. The read and write loops carry on after short transfers and retry calls interrupted by
 * a signal, so callers see only success or a real error.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/unique_fd.h"

namespace tiloma {

// Appends to what the string already holds; after a failure the bytes read so far stay in it.
bool ReadToEnd(int fd, std::string& out) {
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (got == 0)
      return true;
    out.append(buffer, static_cast<size_t>(got));
  }
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the fstat check then turns
  // away whatever is not a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  std::string text;
  char buffer[16384];
  // A longer file is cut at the limit, not refused: with a limit of 20000, full reads take 16384
  // bytes and then 3616.
  while (text.size() < max_bytes) {
    const ssize_t got = ::read(fd.Get(), buffer, std::min(sizeof buffer, max_bytes - text.size()));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::nullopt;
    if (got == 0)
      break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// "a\r\n\nb\n" gives "a", "" and "b": empty lines count, but a final newline adds none.
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& line) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view one = text.substr(0, end);
    if (one.ends_with('\r'))
      one.remove_suffix(1);
    line(one);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long path silently, so a completely filled buffer is treated as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
    return {};
  return std::string(path, static_cast<size_t>(n));
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool WriteAllBytesAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return true;
}

bool FlushToStableStorage(int fd) {
  if (::fsync(fd) == 0)
    return true;
  // Descriptors that cannot be synced, such as some special files or a read-only file system,
  // count as flushed.
  return errno == EINVAL || errno == EROFS;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolderOf(const std::string& path) {
  UniqueFd fd(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && FlushToStableStorage(fd.Get());
}

bool EnsurePrivateFolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode);
  size_t slash = path.find_last_of('/');
  // Parents are made first, by recursion that ends at an existing folder or before the root.
  if (slash != std::string::npos && slash > 0 && !EnsurePrivateFolder(path.substr(0, slash)))
    return false;
  // EEXIST is tolerated because another process may create the folder after the first stat; the
  // last stat confirms it is a folder.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tiloma
