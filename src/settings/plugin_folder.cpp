/*
 * Finds the plugin files below a folder and turns them into scripts with a refresh interval taken
 * from the file name. ScanPluginFolder reads the ignore files first, then WalkFolder recurses with
 * one shared Walk that carries the rules, the folders already seen and the entry count.
 * FolderPluginOf takes a found file, parses its interval and builds its script. The remaining
 * functions settle the folder's path, set a plugin's execute bit, and convert the list of plugin
 * names to and from one line of text.
 */
#include "settings/plugin_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <set>
#include <utility>

#include "base/script_fields.h"
#include "base/unique_fd.h"
#include "platform/platform.h"
#include "settings/plugin_script.h"
#include "settings/settings_store.h"

namespace tiloma {
namespace {

// An ignore file is a few lines; a large one is not ours.
constexpr size_t kMaxIgnoreFileBytes = 64 * 1024;

// Seconds and nanoseconds are joined into one number, so two edits within the same second still
// differ where the file system records finer times.
PluginFileIdentity IdentityOf(const struct stat& info) {
  return PluginFileIdentity{
      info.st_dev, info.st_ino, info.st_size,
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// O_NONBLOCK keeps the open from hanging on a named pipe, and the type is checked on the open
// descriptor, so the file checked is the file read. A missing or irregular file gives an empty
// text, which yields no rules.
std::string ReadSmallFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  std::string text(kMaxIgnoreFileBytes, '\0');
  size_t filled = 0;
  while (filled < text.size()) {
    ssize_t n = ::read(fd.Get(), text.data() + filled, text.size() - filled);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    filled += static_cast<size_t>(n);
  }
  text.resize(filled);
  return text;
}

// One instance serves the whole recursion, so Entries and Seen count over all folders and not for
// each one.
struct Walk {
  PluginFolderScan& Scan;
  PluginIgnoreRules Rules;
  std::set<std::pair<dev_t, ino_t>> Seen;
  size_t Entries = 0;
};

void WalkFolder(Walk& walk, const std::string& folder, const std::string& relative, int depth) {
  walk.Scan.Folders.push_back(folder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    // Hidden names, "." and ".." count too. Names gathered before the limit are still handled, but
    // since the counter is never reset, a folder entered later stops at its first entry.
    if (++walk.Entries > kMaxPluginFolderEntries) {
      walk.Scan.Truncated = true;
      break;
    }
    if (entry->d_name[0] == '.')
      continue;  // hidden, and "." and ".."
    // A plugin's stored variables, kept beside it (the peers' layout), are no plugin.
    if (std::string_view(entry->d_name).ends_with(".vars.json"))
      continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // Sorting makes the walk independent of the order readdir returns, so when two links lead to one
  // folder the same one is walked each time. The directory is already closed here, so recursion
  // does not pile up open descriptors.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + name;
    const std::string rel = relative + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
      continue;  // a dangling link, or gone since
    if (S_ISDIR(info.st_mode)) {
      // Tested before the folder is recorded in Seen, so an ignored link to a folder does not stop
      // another path from reaching it. The plugin folder has depth 0, so folders at depth 8 are
      // the last ones walked.
      if (IsIgnoredPlugin(walk.Rules, rel) || depth >= kMaxPluginFolderDepth)
        continue;
      if (!walk.Seen.insert({info.st_dev, info.st_ino}).second) {
        walk.Scan.Loops.push_back(rel);
        continue;
      }
      WalkFolder(walk, path + "/", rel + "/", depth + 1);
      continue;
    }
    if (!S_ISREG(info.st_mode) || IsIgnoredPlugin(walk.Rules, rel))
      continue;
    FolderPluginFile file;
    file.Path = path;
    file.Relative = rel;
    // A file without execute permission is still listed, with the flag false, so that it can be
    // offered for MakePluginExecutable.
    file.Executable = ::access(path.c_str(), X_OK) == 0;
    file.Identity = IdentityOf(info);
    walk.Scan.Files.push_back(std::move(file));
  }
}

bool MatchesGlob(const std::string& glob, const std::string& text) {
  return ::fnmatch(glob.c_str(), text.c_str(), FNM_PATHNAME) == 0;
}

}  // namespace

// For "date.10s.sh" the stem is "date.10s", the part "10s", and Ms becomes 10 * 1000 = 10000. A
// rejected part leaves the default interval in Ms, so the result is usable in each case.
PluginInterval ParsePluginInterval(std::string_view file_name) {
  PluginInterval result;
  // The part before the extension: "date.1m.sh". A name with one dot has none.
  const size_t last = file_name.rfind('.');
  if (last == std::string_view::npos || last == 0)
    return result;
  const std::string_view stem = file_name.substr(0, last);
  const size_t before = stem.rfind('.');
  if (before == std::string_view::npos)
    return result;
  std::string_view part = stem.substr(before + 1);
  if (!part.empty() && part.back() == '+')
    part.remove_suffix(1);  // Argos: also run when the menu opens
  auto reject = [&](std::string reason) {
    result.Given = PluginInterval::Kind::kRejected;
    result.Reason = std::move(reason);
    result.Ms = kDefaultFolderPluginIntervalMs;
    return result;
  };
  const std::string shown(part);
  size_t digits = 0;
  while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9')
    ++digits;
  const std::string_view unit = part.substr(digits);
  int64_t unit_ms = 0;
  if (unit == "ms")
    unit_ms = 1;
  else if (unit == "s")
    unit_ms = 1000;
  else if (unit == "m")
    unit_ms = 60'000;
  else if (unit == "h")
    unit_ms = 3'600'000;
  else if (unit == "d")
    unit_ms = 86'400'000;
  if (digits == 0 || unit_ms == 0) {
    return reject("\"" + shown +
                  "\" is not a refresh interval (a number and ms, s, m, h or d, as in 10s)");
  }
  int64_t number = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + digits, number);
  // Dividing the limit avoids an overflow in the multiplication below. "24h" passes, as 86400000 /
  // 3600000 is 24, while "2d" is rejected, as the quotient for days is 1.
  if (error == std::errc::result_out_of_range || number > kMaxPluginIntervalMs / unit_ms)
    return reject("\"" + shown + "\" is longer than a day, the longest refresh interval");
  if (error != std::errc() || end != part.data() + digits)
    return reject("\"" + shown + "\" is not a refresh interval");
  if (number == 0)
    return reject("\"" + shown + "\" is no interval: a plugin cannot refresh all the time");
  result.Given = PluginInterval::Kind::kGiven;
  result.Ms = number * unit_ms;
  // "50ms" becomes 100 with Raised set, so the caller can tell the user.
  if (result.Ms < kMinPluginIntervalMs) {
    result.Ms = kMinPluginIntervalMs;
    result.Raised = true;
  }
  return result;
}

PluginIgnoreRules ParsePluginIgnoreRules(std::string_view text) {
  PluginIgnoreRules rules;
  size_t at = 0;
  // The "<=" lets a last line without a line break through the same path; `at` then becomes size +
  // 1 and ends the loop.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string line(text.substr(at, end - at));
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
      continue;
    line.erase(0, first);
    if (line.front() == '/')
      line.erase(0, 1);  // anchored at the folder, as a relative path is
    if (!line.empty() && line.back() == '/')
      line.pop_back();  // "old/" names the folder
    if (!line.empty())
      rules.Globs.push_back(std::move(line));
  }
  return rules;
}

// For "a/notes.md" the glob "*.md" is tried on "a" and then on "notes.md". WalkFolder also asks
// about folders, so a match on a folder's name leaves out all that is below it.
bool IsIgnoredPlugin(const PluginIgnoreRules& rules, std::string_view relative) {
  const std::string path(relative);
  for (const std::string& glob : rules.Globs) {
    if (glob.find('/') != std::string::npos) {
      if (MatchesGlob(glob, path))
        return true;
      continue;
    }
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      const std::string part =
          path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (MatchesGlob(glob, part))
        return true;
      if (slash == std::string::npos)
        break;
      start = slash + 1;
    }
  }
  return false;
}

PluginFolderScan ScanPluginFolder(const std::string& folder_in) {
  PluginFolderScan scan;
  std::string folder = folder_in;
  if (folder.empty())
    return scan;
  if (folder.back() != '/')
    folder += '/';
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return scan;
  scan.FolderExists = true;
  Walk walk{scan, {}, {}, 0};
  for (const char* name : kPluginIgnoreFiles) {
    PluginIgnoreRules more = ParsePluginIgnoreRules(ReadSmallFile(folder + name));
    walk.Rules.Globs.insert(walk.Rules.Globs.end(), more.Globs.begin(), more.Globs.end());
  }
  // The plugin folder itself is recorded first, so a link inside that leads back to it is reported
  // as a loop.
  walk.Seen.insert({info.st_dev, info.st_ino});
  WalkFolder(walk, folder, "", 0);
  // Each folder's names were sorted; the whole list sorts by relative path.
  std::sort(scan.Files.begin(), scan.Files.end(),
            [](const auto& a, const auto& b) { return a.Relative < b.Relative; });
  return scan;
}

std::string DefaultPluginFolder(const UserFolders& folders) {
  return SettingsFolder(folders) + "plugins/";
}

// "~/p" with home "/home/a/" gives "/home/a/p/". A form such as "~name/p" is not expanded, and an
// empty folder stays empty.
std::string NormalisePluginFolder(const std::string& folder, const std::string& home) {
  std::string path = folder;
  if (path == "~" || path.rfind("~/", 0) == 0) {
    std::string base = home;
    if (!base.empty() && base.back() == '/')
      base.pop_back();
    path = base + path.substr(1);
  }
  if (!path.empty() && path.back() != '/')
    path += '/';
  return path;
}

ScriptEntry ScriptForFolderPlugin(const FolderPluginFile& file, const PluginInterval& interval) {
  std::optional<ScriptEntry> read = ScriptForPluginFile(file.Path, nullptr);
  ScriptEntry script;
  if (read) {
    script = std::move(*read);
  } else {
    // Unreadable (a binary with --x only): still the plugin's script, named by its file.
    script = DefaultScript();
    script.Name = file.Relative;
    script.Command = ShellQuotedPath(file.Path);
    script.SymbolName = "terminal";
    script.TimeoutSec = 30;
    script.MaxLen = 200;
    script.PluginOutput = 1;
  }
  // The file name's interval replaces the one ScriptForPluginFile chose. Whole seconds lose
  // detail, 1500 ms giving 1 and 500 ms being raised from 0 to 1; the exact value is kept in
  // FolderPlugin::IntervalMs.
  const int64_t seconds = interval.Ms / 1000;
  script.IntervalSec = seconds < 1 ? 1 : seconds;
  return script;
}

FolderPlugin FolderPluginOf(const FolderPluginFile& file, PluginInterval& interval) {
  const size_t slash = file.Relative.rfind('/');
  // Only the part after the last "/" is parsed. With the folder left in, "net.10s/ping.sh" would
  // yield the part "10s/ping" and be rejected.
  interval = ParsePluginInterval(slash == std::string::npos
                                     ? std::string_view(file.Relative)
                                     : std::string_view(file.Relative).substr(slash + 1));
  FolderPlugin plugin;
  plugin.File = file;
  plugin.IntervalMs = interval.Ms;
  plugin.Script = ScriptForFolderPlugin(file, interval);
  return plugin;
}

bool MakePluginExecutable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return false;
  if (!S_ISREG(info.st_mode)) {
    // stat succeeded, so errno has to be set by hand for the caller to have a reason.
    errno = EINVAL;
    return false;
  }
  // The mask drops the file type bits and keeps the existing permissions, to which the owner's
  // execute bit is added.
  return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR) == 0;
}

// Undoes JoinPluginList: "a\:b:c" gives "a:b" and "c". Empty names are dropped, a lone "\" at the
// very end stands for itself, and the result is sorted without duplicates.
std::vector<std::string> SplitPluginList(std::string_view text) {
  std::vector<std::string> names;
  std::string name;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      name += text[++i];
      any = true;
    } else if (c == ':') {
      if (!name.empty())
        names.push_back(std::move(name));
      name.clear();
      any = false;
    } else {
      name += c;
      any = true;
    }
  }
  if (any && !name.empty())
    names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string JoinPluginList(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos)
      continue;
    if (!text.empty())
      text += ':';
    // Both the separator and the escape character are escaped, so a name such as "a\b" also
    // survives the way back through SplitPluginList.
    for (char c : name) {
      if (c == ':' || c == '\\')
        text += '\\';
      text += c;
    }
  }
  return text;
}

}  // namespace tiloma
