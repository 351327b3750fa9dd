#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tiloma {

// Small file helpers; each retries on EINTR and reports failure as false.

// Reads from the fd's position to the end.
bool ReadToEnd(int fd, std::string& out);
// The first `max_bytes` of a regular file (a FIFO or a device is never waited on); empty when
// the path holds no readable regular file.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t max_bytes);
// Calls `line` for each line of `text`, its line feed (and a carriage return before it) removed.
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& line);
// Writes every byte at the fd's position.
bool WriteAllBytes(int fd, std::string_view bytes);
// Writes every byte starting at `offset`, leaving the fd's position alone.
bool WriteAllBytesAt(int fd, std::string_view bytes, off_t offset);
// fsync; a file that cannot be synced at all (a pipe, a device) counts as flushed.
bool FlushToStableStorage(int fd);
// This program's own executable (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();
// The folder that holds `path`: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);
// Syncs the folder that holds `path`, so a rename in it survives a power cut.
bool SyncFolderOf(const std::string& path);
// Makes the folder with 0700 when it is missing, its missing parents too. True when a folder
// is there afterwards; false when something else stands at the path or it cannot be made.
bool EnsurePrivateFolder(const std::string& path);

}  // namespace tiloma
