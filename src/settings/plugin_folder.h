#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/script_entry.h"

namespace tiloma {

struct UserFolders;

// Folders below the plugin folder deeper than this are not walked: a plugin folder holds
// plugins and their helpers, not a tree of projects.
inline constexpr int kMaxPluginFolderDepth = 8;
// Entries looked at in one scan, over all folders: a folder pointed at a home folder by
// mistake costs a bounded walk, not minutes.
inline constexpr size_t kMaxPluginFolderEntries = 20000;
// The shortest refresh interval a file name can ask for. Each run starts /bin/sh and the
// plugin: below this a single plugin keeps a core busy starting processes, and no panel
// redraws a title faster than people read it.
inline constexpr int64_t kMinPluginIntervalMs = 100;
// A plugin whose file name gives no usable interval refreshes this often, as --add-plugin's.
inline constexpr int64_t kDefaultFolderPluginIntervalMs = 60'000;
inline constexpr int64_t kMaxPluginIntervalMs = 86'400'000;

// The refresh interval a plugin's file name asks for: "name.10s.sh", "name.500ms.py",
// "name.1r.5m+.sh" (Argos's position and "+" are allowed around it).
struct PluginInterval {
  enum class Kind {
    kNone,      // the name has no interval part: the default applies
    kGiven,     // Ms holds it, raised to kMinPluginIntervalMs or cut to a day
    kRejected,  // the name has an interval part Tiloma cannot use: Reason says why
  };
  Kind Given = Kind::kNone;
  int64_t Ms = kDefaultFolderPluginIntervalMs;
  std::string Reason;   // English, for standard error
  bool Raised = false;  // asked for less than the floor
};
PluginInterval ParsePluginInterval(std::string_view file_name);

// What tells one version of a file from the next without reading it.
struct PluginFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  int64_t ModifiedNs = 0;
  bool operator==(const PluginFileIdentity&) const = default;
};

// One regular file found in the plugin folder.
struct FolderPluginFile {
  std::string Path;      // absolute, as found (through the folder's links)
  std::string Relative;  // to the plugin folder: its name in the menu and in DisabledPlugins
  bool Executable = false;
  PluginFileIdentity Identity;
  bool operator==(const FolderPluginFile&) const = default;
};

// What an item of a folder plugin runs: the file as last seen, and the script made of it.
struct FolderPlugin {
  FolderPluginFile File;
  ScriptEntry Script;
  int64_t IntervalMs = kDefaultFolderPluginIntervalMs;
};

// One scan of the plugin folder.
struct PluginFolderScan {
  bool FolderExists = false;
  std::vector<FolderPluginFile> Files;  // in file-name order (of Relative, byte by byte)
  std::vector<std::string> Folders;     // every folder walked, the plugin folder first
  std::vector<std::string> Loops;       // relative paths of links back into a walked folder
  bool Truncated = false;               // kMaxPluginFolderEntries was reached
};

// The lines of the ignore files: globs (fnmatch), one per line; "#" starts a comment. A glob
// with a "/" is matched against the relative path, one without against each part of it, so
// "*.md" leaves out notes anywhere and "old/*" one folder's plugins.
struct PluginIgnoreRules {
  std::vector<std::string> Globs;
};
// Tiloma's own ignore file and SwiftBar's, both read when present.
inline constexpr const char* kPluginIgnoreFiles[] = {".tilomaignore", ".swiftbarignore"};
PluginIgnoreRules ParsePluginIgnoreRules(std::string_view text);
bool IsIgnoredPlugin(const PluginIgnoreRules& rules, std::string_view relative);

// Walks `folder`: hidden files and folders are skipped, nested folders walked to
// kMaxPluginFolderDepth, a folder reached twice (by device and inode: a link loop) walked once,
// ignored files left out. Nothing is run or opened but the ignore files.
PluginFolderScan ScanPluginFolder(const std::string& folder);

// $XDG_CONFIG_HOME/Tiloma/plugins/ (default ~/.config/Tiloma/plugins/).
std::string DefaultPluginFolder(const UserFolders& folders);
// The folder as given, "~/" expanded against `home`, with one "/" at its end.
std::string NormalisePluginFolder(const std::string& folder, const std::string& home);

// A script that runs the file: ScriptForPluginFile's, with the interval of the file name
// (whole seconds in IntervalSec, at least 1) and no metadata read when it cannot be.
ScriptEntry ScriptForFolderPlugin(const FolderPluginFile& file, const PluginInterval& interval);
// The plugin of a file: its script at the interval its file name asks for, which `interval`
// hands back (for what the caller tells the user).
FolderPlugin FolderPluginOf(const FolderPluginFile& file, PluginInterval& interval);

// chmod u+x: what the menu's "Make Executable" does. False with errno set on failure.
bool MakePluginExecutable(const std::string& path);

// DisabledPlugins in settings.scrp: relative paths joined by ":", a ":" or "\" in a name
// escaped with "\". Names with a line break cannot be kept and are dropped.
std::vector<std::string> SplitPluginList(std::string_view text);
std::string JoinPluginList(const std::vector<std::string>& names);

}  // namespace tiloma
