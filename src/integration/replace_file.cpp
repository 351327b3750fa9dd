#include "integration/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace tiloma {

bool ReplaceFileAtomically(const std::string& path, std::string_view content, unsigned mode) {
  std::string temp = path + ".tmp";
  unlink(temp.c_str());  // a leftover of a crashed write
  UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.Valid())
    return false;
  bool ok = fchmod(fd.Get(), mode) == 0;  // the umask must not narrow or widen it
  size_t done = 0;
  while (ok && done < content.size()) {
    ssize_t n = write(fd.Get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd.Get()) == 0;
  ok = fd.Close() && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool EnsurePrivateFolder(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !EnsurePrivateFolder(path.substr(0, slash)))
    return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tiloma
