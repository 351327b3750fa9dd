#pragma once

#include <string>
#include <string_view>

namespace tiloma {

// Small helpers of the settings files; each retries on EINTR and reports failure as false.

// Reads from the fd's position to the end.
bool ReadToEnd(int fd, std::string& out);
// Writes every byte at the fd's position.
bool WriteAllBytes(int fd, std::string_view bytes);
// Writes every byte starting at `offset`, leaving the fd's position alone.
bool WriteAllBytesAt(int fd, std::string_view bytes, off_t offset);
// fsync; a file that cannot be synced at all (a pipe, a device) counts as flushed.
bool FlushToStableStorage(int fd);
// Syncs the folder that holds `path`, so a rename in it survives a power cut.
bool SyncFolderOf(const std::string& path);

}  // namespace tiloma
