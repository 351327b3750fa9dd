#include "exec/plugin_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "exec/shell_command.h"

namespace tiloma {
namespace {

// Each missing folder of the path made 0700; true when the whole path is a folder.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderIn(std::string_view home, std::string_view name) {
  if (home.empty() || home.front() != '/' || name.empty())
    return {};
  std::string path(home);
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  path += "/Tiloma/plugins/";
  path += name;
  return MakeFolders(path) ? path : std::string();
}

// An XDG home from its variable, else the default under the home folder; relative values are
// ignored, as the XDG rules ask.
std::string XdgHome(const char* variable, const char* under_home) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/')
    return value;
  return ExpandHome(std::string("~/") + under_home);
}

}  // namespace

PluginFolders MakePluginFolders(std::string_view plugin_path, std::string_view cache_home,
                                std::string_view data_home) {
  const size_t slash = plugin_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? plugin_path : plugin_path.substr(slash + 1);
  return PluginFolders{FolderIn(cache_home, name), FolderIn(data_home, name)};
}

PluginFolders MakePluginFolders(std::string_view plugin_path) {
  return MakePluginFolders(plugin_path, XdgHome("XDG_CACHE_HOME", ".cache"),
                           XdgHome("XDG_DATA_HOME", ".local/share"));
}

}  // namespace tiloma
