#include "exec/detached_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "exec/spawn_program.h"

namespace tiloma {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindInSearchPath(std::string_view name) {
  if (name.empty())
    return {};
  if (name.find('/') != std::string_view::npos)
    return IsExecutableFile(std::string(name)) ? std::string(name) : std::string();
  const char* search = std::getenv("PATH");
  std::string_view folders = search ? search : "/usr/bin:/bin";
  for (;;) {
    size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(name);
    if (IsExecutableFile(candidate))
      return candidate;
    if (colon == std::string_view::npos)
      return {};
    folders.remove_prefix(colon + 1);
  }
}

bool StartDetachedProgram(std::string_view name, const std::vector<std::string>& arguments) {
  std::string program = FindInSearchPath(name);
  if (program.empty())
    return false;
  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  // A child of ours that nobody waits for: the orphan reaper collects it the moment it ends.
  // It stays in our process group, so it never counts as something a run left behind, and it
  // reads nothing of ours (in a bar module our standard input carries the clicks).
  SpawnOptions options;
  options.Released = true;
  pid_t pid = 0;
  return SpawnProgram(pid, program, argv.data(), options) == 0;
}

}  // namespace tiloma
