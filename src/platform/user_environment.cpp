/*
 * Works out the user's folders and language from environment variables, with fallbacks.
 * UserFoldersFromEnvironment goes in a fixed order, since the config folder may depend on the home
 * folder and the documents folder needs both. Paths count only when absolute, and trailing slashes
 * are cut so that equal folders compare equal.
 */
#include "platform/user_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/file_io.h"

namespace tiloma {
namespace {

// The user-dirs tools write a few lines; more is not theirs.
constexpr size_t kMaxUserDirsBytes = 64 * 1024;

std::string StripTrailingSlashes(std::string path) {
  // The size test keeps "/" itself; "/home/u//" becomes "/home/u".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return StripTrailingSlashes(home);
  }
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return StripTrailingSlashes(pw->pw_dir);
  }
  return "/";
}

}  // namespace

std::string DocumentsFolderFrom(const std::string& home, const std::string& config) {
  const std::string text =
      ReadSmallFile(config + "/user-dirs.dirs", kMaxUserDirsBytes).value_or("");
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
  std::optional<std::string> found;
  bool decided = false;
  ForEachLine(text, [&](std::string_view line) {
    size_t start = line.find_first_not_of(" \t");
    // The first line with the key decides, even when its value is then refused; later ones are
    // ignored.
    if (decided || start == std::string_view::npos || !line.substr(start).starts_with(key))
      return;
    decided = true;
    std::string value(line.substr(start + key.size()));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Five is the length of "$HOME": with home /home/u, "$HOME/Docs" becomes /home/u/Docs, while
    // "$HOME/" comes out equal to home and leads to the fallback /home/u/Documents.
    if (value.rfind("$HOME", 0) == 0)
      value = home + value.substr(5);
    // A documents folder equal to the home folder means "disabled" to the user-dirs tools.
    if (value.empty() || value[0] != '/' || StripTrailingSlashes(value) == home)
      return;
    found = StripTrailingSlashes(value);
  });
  return found ? *found : home + "/Documents";
}

UserFolders UserFoldersFromEnvironment() {
  UserFolders folders;
  folders.Home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  folders.Config =
      config && config[0] == '/' ? StripTrailingSlashes(config) : folders.Home + "/.config";
  folders.Documents = DocumentsFolderFrom(folders.Home, folders.Config);
  // Runtime has no fallback: it keeps its default value when the variable is unset or relative.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    folders.Runtime = StripTrailingSlashes(runtime);
  }
  return folders;
}

std::vector<std::string> PreferredLanguagesFromEnvironment() {
  if (const char* language = std::getenv("LANGUAGE"); language && *language) {
    std::string list(language);
    // "de:en" gives "de"; without a colon find returns npos and substr keeps the whole value.
    return {list.substr(0, list.find(':'))};
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value)
      return {value};
  }
  return {};
}

}  // namespace tiloma
