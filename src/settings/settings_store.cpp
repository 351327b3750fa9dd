#include "settings/settings_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "context/app_context.h"
#include "context/script_ops.h"
#include "settings/prefs_document.h"

namespace tiloma {
namespace {

constexpr int64_t kMinFontSizePt = 10;
constexpr int64_t kMaxFontSizePt = 13;
constexpr std::string_view kGroupPrefix = "Script_";
constexpr std::string_view kPrefixStart = "\x02";
constexpr std::string_view kPrefixEnd = "\x03";
constexpr int kUnreadableNames = 1000;
// A load takes the first this many script groups: a hand-made or hostile file of a few hundred
// thousand would otherwise cost seconds to load and tens of megabytes at every save.
constexpr size_t kMaxLoadedScripts = 1000;

std::string GroupName(int64_t number) {
  return std::string(kGroupPrefix) + std::to_string(number);
}

// The numbers i below `count` for which the file holds a group "Script_<i>", ascending: the
// groups that looking up every i from 0 to count would find, without trying the missing ones.
std::vector<int64_t> ScriptGroupNumbers(const std::vector<std::string>& names, int64_t count) {
  std::vector<int64_t> numbers;
  for (const std::string& name : names) {
    if (name.size() <= kGroupPrefix.size() || name.size() > kGroupPrefix.size() + 19)
      continue;
    bool prefix_matches = true;
    for (size_t i = 0; i < kGroupPrefix.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      char expected = kGroupPrefix[i];
      if (expected >= 'A' && expected <= 'Z')
        expected = static_cast<char>(expected - 'A' + 'a');
      if (c != expected) {
        prefix_matches = false;
        break;
      }
    }
    if (!prefix_matches)
      continue;
    std::string_view digits = std::string_view(name).substr(kGroupPrefix.size());
    // Plain decimal as the save writes it: no sign, no leading zero.
    if (digits.front() < '0' || digits.front() > '9' || (digits.size() > 1 && digits[0] == '0'))
      continue;
    int64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number >= count)
      continue;
    numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

ScriptEntry ReadScriptGroup(PrefsDocument& document, int64_t number) {
  ScriptEntry entry;
  entry.Name = document.ReadString("Name", "Script " + std::to_string(number + 1));
  entry.Description = document.ReadString("Description", "");
  entry.Command = document.ReadString("Command", "");
  entry.WorkDir = document.ReadString("WorkDir", "");
  entry.ExtraPath = document.ReadString("ExtraPath", "/opt/homebrew/bin:/usr/local/bin");
  entry.SymbolName = document.ReadString("SymbolName", "");
  entry.IntervalSec = document.ReadInteger("IntervalSec", 10);
  entry.TimeoutSec = document.ReadInteger("TimeoutSec", 5);
  entry.Prefix = UnwrapPrefix(document.ReadString("Prefix", ""));
  entry.EmptyText = document.ReadString("EmptyText", "--");
  entry.MaxLen = document.ReadInteger("MaxLen", 45);
  entry.CleanOutput = document.ReadInteger("CleanOutput", 1);
  entry.ShowErrBadge = document.ReadInteger("ShowErrBadge", 1);
  entry.PluginOutput = document.ReadInteger("PluginOutput", 0);
  return entry;
}

void WriteScriptGroup(PrefsDocument& document, const ScriptEntry& entry) {
  document.WriteString("Name", entry.Name);
  document.WriteString("Description", entry.Description);
  document.WriteString("Command", entry.Command);
  document.WriteString("WorkDir", entry.WorkDir);
  document.WriteString("ExtraPath", entry.ExtraPath);
  document.WriteString("SymbolName", entry.SymbolName);
  document.WriteInteger("IntervalSec", entry.IntervalSec);
  document.WriteInteger("TimeoutSec", entry.TimeoutSec);
  document.WriteString("Prefix",
                       std::string(kPrefixStart) + entry.Prefix + std::string(kPrefixEnd));
  document.WriteString("EmptyText", entry.EmptyText);
  document.WriteInteger("MaxLen", entry.MaxLen);
  document.WriteInteger("CleanOutput", entry.CleanOutput);
  document.WriteInteger("ShowErrBadge", entry.ShowErrBadge);
  // Only when set, so a file without plugins keeps the bytes every other reader writes.
  if (entry.PluginOutput != 0)
    document.WriteInteger("PluginOutput", 1);
}

void ResetActiveIndexOutsideList(AppState& state) {
  auto count = static_cast<int64_t>(state.ScriptList.size());
  if (state.ActiveIndex < 0 || state.ActiveIndex >= count)
    state.ActiveIndex = 0;
}

// The settings file keeps its mode and group, and a link at its place stays a link; a new one
// is private. When it cannot be renamed over (a link to another file system), the content is
// copied into it instead.
AtomicReplaceOptions SettingsReplaceOptions() {
  AtomicReplaceOptions options;
  options.NewFileMode = 0600;
  options.KeepTargetMode = true;
  options.PlainTemporaryName = true;
  options.FollowSymbolicLink = true;
  options.CopyWhenRenameRefused = true;
  return options;
}

bool MakeFolder(const std::string& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return true;
  return ::mkdir(folder.c_str(), 0700) == 0;
}

}  // namespace

std::string UnwrapPrefix(std::string_view text) {
  size_t start = text.find(kPrefixStart);
  if (start == std::string_view::npos)
    return std::string(text);
  size_t end = text.find(kPrefixEnd, start + 1);
  if (end == std::string_view::npos)
    return std::string(text);
  return std::string(text.substr(start + 1, end - start - 1));
}

SettingsLoadReport ReadSettingsDocument(AppState& state, const StringTable& strings,
                                        PrefsDocument& document) {
  SettingsLoadReport report;
  report.Opened = true;
  document.SelectGroup("");
  state.ActiveIndex = document.ReadInteger("ActiveIndex", 0);
  state.Paused = document.ReadInteger("Paused", 0);
  state.FontSizePt =
      std::clamp<int64_t>(document.ReadInteger("FontSizePt", 13), kMinFontSizePt, kMaxFontSizePt);
  state.ShowToolTips = document.ReadInteger("ShowToolTips", 1);
  int64_t count = document.ReadInteger("ScriptCount", 0);
  state.ScriptList.clear();
  for (int64_t number : ScriptGroupNumbers(document.GroupNames(), count)) {
    if (state.ScriptList.size() == kMaxLoadedScripts)
      break;
    if (!document.SelectGroup(GroupName(number)))
      continue;
    ScriptEntry entry = ReadScriptGroup(document, number);
    NormaliseScript(entry, strings);
    state.ScriptList.push_back(std::move(entry));
  }
  report.HadScripts = !state.ScriptList.empty();
  if (state.ScriptList.empty())
    InstallDefaultScripts(state, strings);
  else
    ResetActiveIndexOutsideList(state);
  return report;
}

void WriteSettingsDocument(AppState& state, const StringTable& strings, PrefsDocument& document) {
  document.SelectGroup("");
  document.WriteInteger("ActiveIndex", state.ActiveIndex);
  document.WriteInteger("Paused", state.Paused);
  document.WriteInteger("FontSizePt", state.FontSizePt);
  document.WriteInteger("ShowToolTips", state.ShowToolTips);
  document.WriteInteger("ScriptCount", static_cast<int64_t>(state.ScriptList.size()));
  int64_t number = 0;
  for (ScriptEntry& entry : state.ScriptList) {
    NormaliseScript(entry, strings);
    document.SelectGroup(GroupName(number++));
    WriteScriptGroup(document, entry);
  }
}

SettingsLoadReport LoadSettingsFile(AppState& state, const StringTable& strings,
                                    const std::string& path) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    return {};
  std::lock_guard lock(state.StateLock);
  PrefsDocument document;
  if (!document.Open(path))
    return {};
  SettingsLoadReport report = ReadSettingsDocument(state, strings, document);
  document.Close();
  return report;
}

bool SaveSettingsFile(AppState& state, const StringTable& strings, const std::string& path) {
  if (path.empty())
    return false;
  std::lock_guard lock(state.StateLock);
  if (state.ScriptList.empty())
    InstallDefaultScripts(state, strings);
  ResetActiveIndexOutsideList(state);
  state.FontSizePt = std::clamp(state.FontSizePt, kMinFontSizePt, kMaxFontSizePt);

  // The temporary first: when it cannot be made, the save fails before it touches anything,
  // the state's normalisation included.
  AtomicFileReplace replace;
  if (!replace.Begin(path, SettingsReplaceOptions()))
    return false;
  PrefsDocument document;
  document.Parse("");  // in memory: the replace writes the bytes
  WriteSettingsDocument(state, strings, document);
  std::string bytes;
  try {
    bytes = document.Serialise();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return replace.Commit(bytes);
}

std::string SettingsFolder(const UserFolders& folders) {
  std::string folder = folders.Config;
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder + "Tiloma/";
}

bool LoadSettings(AppContext& app, const std::string& path) {
  return LoadSettingsFile(app.state, app.strings, path).Opened;
}

bool SaveSettings(AppContext& app, const std::string& path) {
  // The settings folder may have been removed while the program ran; the save puts it back
  // rather than fail at every change. A folder an export was aimed at is not made up.
  if (!path.empty() && path == app.state.SettingsPath)
    EnsurePrivateFolder(FolderOf(path));
  return SaveSettingsFile(app.state, app.strings, path);
}

bool MoveUnreadableSettingsAside(const std::string& path) {
  for (int number = 0; number < kUnreadableNames; ++number) {
    std::string aside = path + ".unreadable";
    if (number > 0) {
      aside += '.';
      aside += std::to_string(number);
    }
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      SyncFolderOf(path);
      return true;
    }
    if (errno == EEXIST)
      continue;
    if (errno != EINVAL && errno != ENOSYS)
      return false;
    // A file system without RENAME_NOREPLACE: look first, then rename.
    struct stat info;
    if (::lstat(aside.c_str(), &info) == 0)
      continue;
    if (::rename(path.c_str(), aside.c_str()) != 0)
      return false;
    SyncFolderOf(path);
    return true;
  }
  return false;
}

void LoadSettingsAtStartup(AppContext& app) {
  const UserFolders& folders = app.platform.Folders();
  // The XDG rule: a missing config folder is created 0700 before anything is written in it.
  if (!folders.Config.empty())
    MakeFolder(folders.Config);
  std::string folder = SettingsFolder(folders);
  MakeFolder(folder);  // a failure surfaces as failed saves
  app.state.SettingsPath = folder + "settings.scrp";
  if (LoadSettings(app, app.state.SettingsPath))
    return;
  {
    std::lock_guard lock(app.state.StateLock);
    InstallDefaultScripts(app.state, app.strings);
  }
  struct stat info;
  if (::lstat(app.state.SettingsPath.c_str(), &info) != 0)
    return;
  // Something the user wrote is there but could not be read; keep it out of the saves' way.
  // When it cannot be moved, no save may go over it: the program runs on its in-memory state.
  if (!MoveUnreadableSettingsAside(app.state.SettingsPath))
    app.state.SettingsPath.clear();
}

}  // namespace tiloma
