/*
 * Translates between the settings record and the preferences format, and moves the record between
 * disk and the running state. A load goes from file to document to record, and reaches the state
 * under its lock in one step. A save builds a new document from the record alone, so unknown keys
 * and comments outside the kept groups do not survive it. Nothing here takes the SettingsFileLock:
 * a caller that reads, merges and writes back has to hold it across all three.
 */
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
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/ids.h"
#include "base/script_fields.h"
#include "platform/platform.h"
#include "settings/plugin_folder.h"
#include "settings/prefs_document.h"

namespace tiloma {
namespace {

constexpr std::string_view kGroupPrefix = "Script_";
// These two bytes enclose a text whose outer blanks matter, because PrefsDocument trims values
// when it reads them.
constexpr std::string_view kPrefixStart = "\x02";
constexpr std::string_view kPrefixEnd = "\x03";
constexpr int kUnreadableNames = 1000;

std::string GroupName(int64_t number) {
  return std::string(kGroupPrefix) + std::to_string(number);
}

// The number of a group named "Script_<i>" with i below `count`, as the save writes it (plain
// decimal: no sign, no leading zero); the prefix's case does not matter.
std::optional<int64_t> ScriptGroupNumber(std::string_view name, int64_t count) {
  // At least one digit must follow the prefix, and at most 19, the length of the largest 64-bit
  // number.
  if (name.size() <= kGroupPrefix.size() || name.size() > kGroupPrefix.size() + 19)
    return std::nullopt;
  for (size_t i = 0; i < kGroupPrefix.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    char expected = kGroupPrefix[i];
    if (expected >= 'A' && expected <= 'Z')
      expected = static_cast<char>(expected - 'A' + 'a');
    if (c != expected)
      return std::nullopt;
  }
  std::string_view digits = name.substr(kGroupPrefix.size());
  // from_chars would accept a minus sign and leading zeros. "Script_01" must not count as 1, since
  // the lookup for 1 asks for "Script_1".
  if (digits.front() < '0' || digits.front() > '9' || (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Refuses trailing text such as "3x" and 19-digit numbers past the 64-bit range. With a count of
  // zero or less no number passes.
  if (error != std::errc() || end != digits.data() + digits.size() || number >= count)
    return std::nullopt;
  return number;
}

// The numbers i below `count` for which the file holds a group "Script_<i>", ascending: the
// groups that looking up every i from 0 to count would find, without trying the missing ones.
std::vector<int64_t> ScriptGroupNumbers(const std::vector<std::string>& names, int64_t count) {
  // The work depends on the groups present, not on the count, so a huge ScriptCount in the file
  // costs nothing.
  std::vector<int64_t> numbers;
  for (const std::string& name : names) {
    if (auto number = ScriptGroupNumber(name, count))
      numbers.push_back(*number);
  }
  std::sort(numbers.begin(), numbers.end());
  // A repeated header, or one that differs in case alone, gives the same number twice.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// The lines of the groups numbered from `first` on (the first header of each, as a lookup finds
// it), in the order of their numbers.
std::vector<KeptScriptGroup> GroupsFrom(const PrefsDocument& document, int64_t first,
                                        int64_t count) {
  // The map sorts by number, and its elements do not move when others are added, so `current`
  // stays valid.
  std::map<int64_t, KeptScriptGroup> groups;
  KeptScriptGroup* current = nullptr;
  for (const PrefsDocument::Entry& entry : document.Entries()) {
    if (entry.Kind == PrefsDocument::EntryKind::kGroupHeader) {
      // Any header ends the group before it. Lines of unrelated groups, and of a second header
      // with the same number, are skipped because `current` stays null.
      current = nullptr;
      std::optional<int64_t> number = ScriptGroupNumber(entry.Text, count);
      if (number && *number >= first) {
        auto [at, added] = groups.try_emplace(*number);
        if (added)
          current = &at->second;
      }
    } else if (current) {
      current->push_back(
          KeptLine{entry.Kind == PrefsDocument::EntryKind::kComment, entry.Key, entry.Text});
    }
  }
  std::vector<KeptScriptGroup> kept;
  kept.reserve(groups.size());
  for (auto& [number, lines] : groups)
    kept.push_back(std::move(lines));
  return kept;
}

// Starts from the defaults and passes each field's present value as the fallback, so a key missing
// from the file keeps its default.
ScriptEntry ReadScriptGroup(const PrefsDocument& document, int64_t number) {
  ScriptEntry entry = DefaultScript();
  // A group without a name is called by its number.
  entry.Name = "Script " + std::to_string(number + 1);
  // Driven by the same table as WriteScriptGroup, so both agree on the keys and on how each field
  // is stored.
  for (const ScriptField& field : kScriptFields) {
    switch (field.Storage) {
      case FieldStorage::kText:
        entry.*field.Text = document.ReadString(field.Key, entry.*field.Text);
        break;
      case FieldStorage::kWrappedText:
        entry.*field.Text = UnwrapPrefix(document.ReadString(field.Key, entry.*field.Text));
        break;
      case FieldStorage::kInteger:
      case FieldStorage::kFlag:
      case FieldStorage::kFlagWhenOn:
        entry.*field.Integer = document.ReadInteger(field.Key, entry.*field.Integer);
        break;
    }
  }
  return entry;
}

void WriteScriptGroup(PrefsDocument& document, const ScriptEntry& entry) {
  for (const ScriptField& field : kScriptFields) {
    switch (field.Storage) {
      case FieldStorage::kText:
        document.WriteString(field.Key, entry.*field.Text);
        break;
      case FieldStorage::kWrappedText:
        document.WriteString(
            field.Key, std::string(kPrefixStart) + entry.*field.Text + std::string(kPrefixEnd));
        break;
      case FieldStorage::kInteger:
      case FieldStorage::kFlag:
        document.WriteInteger(field.Key, entry.*field.Integer);
        break;
      case FieldStorage::kFlagWhenOn:
        // An off flag writes no line and removes none either. The document must therefore start
        // out empty, or an older "on" line would remain.
        if (entry.*field.Integer != 0)
          document.WriteInteger(field.Key, 1);
        break;
    }
  }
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

}  // namespace

// Gives the text between the first start marker and the next end marker, blanks included: "\x02>
// \x03" becomes "> ". If either marker is missing the text is returned as it is, so unwrapped
// values work too.
std::string UnwrapPrefix(std::string_view text) {
  size_t start = text.find(kPrefixStart);
  if (start == std::string_view::npos)
    return std::string(text);
  size_t end = text.find(kPrefixEnd, start + 1);
  if (end == std::string_view::npos)
    return std::string(text);
  return std::string(text.substr(start + 1, end - start - 1));
}

SettingsLoadReport ReadSettingsDocument(SettingsRecord& settings, PrefsDocument& document) {
  SettingsLoadReport report;
  report.Opened = true;
  // The top-level keys are read before the loop below selects a script group; afterwards the same
  // reads would search that group.
  document.SelectGroup("");
  settings.ActiveIndex = document.ReadInteger("ActiveIndex", 0);
  settings.Paused = document.ReadInteger("Paused", 0);
  settings.FontSizePt = document.ReadInteger("FontSizePt", 13);
  settings.ShowToolTips = document.ReadInteger("ShowToolTips", 1);
  settings.PluginFolder = document.ReadString("PluginFolder", "");
  settings.DisabledPlugins = SplitPluginList(document.ReadString("DisabledPlugins", ""));
  int64_t count = document.ReadInteger("ScriptCount", 0);
  settings.ScriptList.clear();
  settings.ScriptsBeyondCap.clear();
  for (int64_t number : ScriptGroupNumbers(document.GroupNames(), count)) {
    // The numbers ascend, so this one is the first not loaded, and the groups from it on are the
    // ones to keep.
    if (settings.ScriptList.size() == kMaxLoadedScripts) {
      // The rest is kept as it is and written back after the loaded ones.
      settings.ScriptsBeyondCap = GroupsFrom(document, number, count);
      break;
    }
    if (!document.SelectGroup(GroupName(number)))
      continue;
    settings.ScriptList.push_back(ReadScriptGroup(document, number));
  }
  // Taken before ClampSettings runs, so it tells what the file held.
  report.HadScripts = !settings.ScriptList.empty();
  ClampSettings(settings);
  return report;
}

// Expects an empty, bound document: keys and groups that are already there are not removed.
void WriteSettingsDocument(const SettingsRecord& settings, PrefsDocument& document) {
  document.SelectGroup("");
  document.WriteInteger("ActiveIndex", settings.ActiveIndex);
  document.WriteInteger("Paused", settings.Paused);
  document.WriteInteger("FontSizePt", settings.FontSizePt);
  document.WriteInteger("ShowToolTips", settings.ShowToolTips);
  // An empty folder or plugin list gets no line; reading a missing key gives the same empty value.
  if (!settings.PluginFolder.empty())
    document.WriteString("PluginFolder", settings.PluginFolder);
  if (const std::string disabled = JoinPluginList(settings.DisabledPlugins); !disabled.empty())
    document.WriteString("DisabledPlugins", disabled);
  // Counts the kept groups too, as a load ignores numbers that are not below the count. Three
  // loaded and two kept scripts give 5 and the groups Script_0 to Script_4.
  document.WriteInteger("ScriptCount", static_cast<int64_t>(settings.ScriptList.size() +
                                                            settings.ScriptsBeyondCap.size()));
  int64_t number = 0;
  for (const ScriptEntry& entry : settings.ScriptList) {
    // Numbers run on without gaps, so Script_0 and Script_3 in a file come back as Script_0 and
    // Script_1. In a new document the group is pending here, and the first field written creates
    // its header.
    document.SelectGroup(GroupName(number++));
    WriteScriptGroup(document, entry);
  }
  for (const KeptScriptGroup& group : settings.ScriptsBeyondCap) {
    std::vector<PrefsDocument::Entry> lines;
    lines.reserve(group.size());
    for (const KeptLine& line : group) {
      lines.push_back(
          {line.Comment ? PrefsDocument::EntryKind::kComment : PrefsDocument::EntryKind::kKeyLine,
           line.Key, line.Text});
    }
    // Appended as raw lines instead of through the field table, so comments and unknown keys in
    // these groups are kept.
    document.AppendGroup(GroupName(number++), std::move(lines));
  }
}

SettingsRecord SettingsOf(AppState& state) {
  // One lock for the whole copy, so the fields belong to the same moment.
  std::lock_guard lock(state.StateLock);
  return SettingsRecord{state.ScriptList,   state.ActiveIndex,    state.Paused,
                        state.FontSizePt,   state.ShowToolTips,   state.ScriptsBeyondCap,
                        state.PluginFolder, state.DisabledPlugins};
}

// Takes the record by value, so a caller can move it in and the lists change hands under the lock
// without being copied.
void SetSettings(AppState& state, SettingsRecord settings) {
  std::lock_guard lock(state.StateLock);
  state.ScriptList = std::move(settings.ScriptList);
  state.ActiveIndex = settings.ActiveIndex;
  state.Paused = settings.Paused;
  state.FontSizePt = settings.FontSizePt;
  state.ShowToolTips = settings.ShowToolTips;
  state.ScriptsBeyondCap = std::move(settings.ScriptsBeyondCap);
  state.PluginFolder = std::move(settings.PluginFolder);
  state.DisabledPlugins = std::move(settings.DisabledPlugins);
}

SettingsLoadReport ReadSettingsFile(SettingsRecord& settings, const std::string& path) {
  struct stat info;
  // stat follows links, so a link to a regular file is accepted. On this and the next early return
  // `settings` is left as it was.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    return {};
  PrefsDocument document;
  if (!document.Open(path))
    return {};
  SettingsLoadReport report = ReadSettingsDocument(settings, document);
  // Reading has not modified the document, so this writes nothing.
  document.Close();
  return report;
}

SettingsLoadReport LoadSettingsFile(AppState& state, const std::string& path) {
  // Loaded into a local record first: if the file cannot be opened, the running state keeps its
  // settings.
  SettingsRecord loaded;
  SettingsLoadReport report = ReadSettingsFile(loaded, path);
  if (report.Opened)
    SetSettings(state, std::move(loaded));
  return report;
}

bool SaveSettingsFile(const SettingsRecord& settings, const std::string& path) {
  if (path.empty())
    return false;
  PrefsDocument document;
  // Parsing an empty text also binds the document, without which the writes below would be
  // ignored.
  document.Parse("");  // in memory: the replace writes the bytes
  WriteSettingsDocument(settings, document);
  std::string bytes;
  try {
    bytes = document.Serialise();
  } catch (const std::bad_alloc&) {
    // Gives up before the replace begins, so the settings file is untouched.
    return false;
  }
  AtomicFileReplace replace;
  return replace.Begin(path, SettingsReplaceOptions()) && replace.Commit(bytes);
}

std::string SettingsFolder(const UserFolders& folders) {
  std::string folder = folders.Config;
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder + "Tiloma/";
}

// Tries ".unreadable", then ".unreadable.1" up to ".unreadable.999", so files set aside earlier
// are kept. Returns false when all of these names are taken.
bool MoveUnreadableSettingsAside(const std::string& path) {
  for (int number = 0; number < kUnreadableNames; ++number) {
    std::string aside = path + ".unreadable";
    if (number > 0) {
      aside += '.';
      aside += std::to_string(number);
    }
    // The flag makes the test for a free name and the rename a single step.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      // The result is not checked, because the file has already been moved.
      SyncFolderOf(path);
      return true;
    }
    if (errno == EEXIST)
      continue;
    // Other errors, such as a missing file or no permission, would not be cured by another name.
    if (errno != EINVAL && errno != ENOSYS)
      return false;
    // A file system without RENAME_NOREPLACE: look first, then rename.
    struct stat info;
    // lstat also counts a dangling link as a taken name.
    if (::lstat(aside.c_str(), &info) == 0)
      continue;
    if (::rename(path.c_str(), aside.c_str()) != 0)
      return false;
    SyncFolderOf(path);
    return true;
  }
  return false;
}

}  // namespace tiloma
