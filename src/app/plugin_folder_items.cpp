#include "app/plugin_folder_items.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/apply_state_change.h"
#include "app/panel_items.h"
#include "app/tray_item.h"
#include "base/notice_once.h"
#include "context/script_ops.h"
#include "i18n/string_table.h"
#include "menubar/status_item.h"
#include "menubar/status_menu.h"
#include "settings/plugin_folder.h"

namespace tiloma {
namespace {

// A new folder is watched before it is scanned again; a folder made of folders made of folders
// at once may need a few rounds, and never more than this.
constexpr int kWatchRounds = 4;

constexpr const char* kNoticeTopic = "plugin folder";

FolderPlugin MakeFolderPlugin(App& app, const FolderPluginFile& file) {
  PluginInterval interval;
  FolderPlugin plugin = FolderPluginOf(file, interval);
  NormaliseScript(plugin.Script, app.script_words);
  if (interval.Given == PluginInterval::Kind::kRejected) {
    // The tooltip tells the user who looks why the plugin keeps the default pace.
    plugin.Script.Description = app.Words.Folder.RejectedInterval;
    NoticeOnce(app.PluginFolder.Noticed, kNoticeTopic, "interval\n" + file.Relative,
               file.Relative + ": " + interval.Reason + "; it refreshes every minute");
  } else if (interval.Raised) {
    NoticeOnce(app.PluginFolder.Noticed, kNoticeTopic, "interval\n" + file.Relative,
               file.Relative + " asks for less than " + std::to_string(kMinPluginIntervalMs) +
                   " ms; it refreshes every " + std::to_string(kMinPluginIntervalMs) + " ms");
  }
  return plugin;
}

std::vector<std::string> DisabledPlugins(App& app) {
  std::lock_guard lock(app.state.StateLock);
  return app.state.DisabledPlugins;
}

bool IsDisabled(const std::vector<std::string>& disabled, const std::string& relative) {
  return std::binary_search(disabled.begin(), disabled.end(), relative);
}

// Scans the folder in use when it is new or was asked to be scanned again, watching it first
// when the app watches it.
void ScanWhenDue(App& app) {
  PluginFolderState& st = app.PluginFolder;
  const std::string folder = CurrentPluginFolder(app);
  if (folder != st.Folder) {
    st.Folder = folder;
    st.Scanned = false;
    st.Noticed.clear();
    st.OverCap = -1;
    st.Watch.reset();
  }
  if (st.Scanned)
    return;
  st.Scan = ScanPluginFolder(st.Folder);
  st.Scanned = true;
  if (st.OnChanged && !st.Watch)
    st.Watch = std::make_unique<PluginFolderWatch>(app.platform, st.Folder, st.OnChanged);
  if (st.Watch) {
    if (!st.Scan.FolderExists) {
      st.Watch->WatchForFolder();
    } else {
      // What arrived in a new folder before its watch did is found by the scan after it.
      for (int round = 0; round < kWatchRounds && st.Watch->WatchFolders(st.Scan.Folders); ++round)
        st.Scan = ScanPluginFolder(st.Folder);
    }
  }
  for (const std::string& loop : st.Scan.Loops)
    NoticeOnce(app.PluginFolder.Noticed, kNoticeTopic, "loop\n" + loop,
               loop + " leads back into a folder already read; skipped");
  if (st.Scan.Truncated) {
    NoticeOnce(app.PluginFolder.Noticed, kNoticeTopic, "truncated",
               st.Folder + " holds more than " + std::to_string(kMaxPluginFolderEntries) +
                   " entries; the rest is not read");
  }
  for (const FolderPluginFile& file : st.Scan.Files) {
    if (!file.Executable) {
      NoticeOnce(app.PluginFolder.Noticed, kNoticeTopic, "mode\n" + file.Relative,
                 file.Relative +
                     " is not executable, so it does not run (chmod +x it, or choose Make "
                     "Executable in the Plugins menu)");
    } else {
      app.PluginFolder.Noticed.erase("mode\n" + file.Relative);  // said again if it goes back
    }
  }
}

// The item of the plugin `relative` after the others, without its plugin (given it once the
// items are placed), view, timer or run.
TrayItem& AppendFolderItem(App& app, const std::string& relative) {
  ScriptPin pin;
  // Matches no script's ItemStableId (a hash): the item is pinned to none of the list.
  pin.StableId = "folder:" + relative;
  app.Items.push_back(std::make_unique<TrayItem>(app.platform, app.NextItemKey++, std::move(pin)));
  TrayItem& item = *app.Items.back();
  item.Folder.emplace();
  item.Folder->File.Relative = relative;
  return item;
}

// Takes the folder's items out of Items: those of a file not `wanted` go to the change's gone
// ones, the others come back in their order.
std::vector<std::unique_ptr<TrayItem>> TakeFolderItems(
    App& app, PanelChange& change, const std::vector<const FolderPluginFile*>& wanted) {
  auto tail = std::stable_partition(app.Items.begin() + 1, app.Items.end(),
                                    [](const auto& item) { return !item->Folder; });
  std::vector<std::unique_ptr<TrayItem>> kept(std::make_move_iterator(tail),
                                              std::make_move_iterator(app.Items.end()));
  app.Items.erase(tail, app.Items.end());
  for (auto& item : kept) {
    const bool stays = std::any_of(wanted.begin(), wanted.end(), [&](const FolderPluginFile* file) {
      return file->Relative == item->Folder->File.Relative;
    });
    if (!stays) {
      RetireItem(app, *item);
      change.Gone.push_back(std::move(item));
    }
  }
  std::erase(kept, nullptr);
  return kept;
}

void BuildSubmenu(App& app, const std::vector<std::string>& disabled) {
  PluginFolderState& st = app.PluginFolder;
  PluginsSubmenu submenu;
  st.MenuEntries.clear();
  const std::unordered_set<std::string> skipped(st.Skipped.begin(), st.Skipped.end());
  for (const FolderPluginFile& file : st.Scan.Files) {
    if (static_cast<int64_t>(st.MenuEntries.size()) == kMenuFolderEntryCount)
      break;
    st.MenuEntries.push_back(file.Relative);
    PluginsSubmenu::Entry entry{file.Relative};
    if (!file.Executable)
      entry.Is = PluginsSubmenu::Kind::kNotExecutable;
    else if (skipped.count(file.Relative) != 0)
      entry.Is = PluginsSubmenu::Kind::kSkipped;
    else
      entry.Enabled = !IsDisabled(disabled, file.Relative);
    submenu.Entries.push_back(std::move(entry));
  }
  st.Submenu = std::move(submenu);
  st.HasSubmenu = true;
}

// mkdir -p, private as the settings folder is.
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file:// address for the folder, its bytes outside the unreserved ones escaped.
std::string FolderUri(const std::string& folder) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : folder) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("/-._~", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

void OpenPluginFolder(App& app) {
  const std::string folder = CurrentPluginFolder(app);
  if (!MakeFolders(folder)) {
    std::fprintf(stderr, "tiloma: cannot make the plugin folder %s: %s\n", folder.c_str(),
                 std::strerror(errno));
  }
  RescanPluginFolder(app);  // it exists now: its own watch replaces the one above it
  if (!app.platform.OpenUri(FolderUri(folder))) {
    AlertRequest alert;
    alert.Message = LookupText(app.strings, "202");
    alert.Informative = folder + "\n\n" + LookupText(app.strings, "203");
    alert.Icon = AlertIcon::kInformation;
    app.platform.RunAlert(alert);
  }
}

void SetDisabled(App& app, const std::string& relative, bool disabled) {
  {
    std::lock_guard lock(app.state.StateLock);
    std::vector<std::string>& list = app.state.DisabledPlugins;
    auto at = std::lower_bound(list.begin(), list.end(), relative);
    const bool listed = at != list.end() && *at == relative;
    if (listed == disabled)
      return;
    if (disabled)
      list.insert(at, relative);
    else
      list.erase(at);
  }
  StateChange change;
  change.RefreshToolTip = false;
  change.Restart = false;  // the other items show what they showed
  ApplyStateChange(app, change);
}

const std::string* MenuEntryAt(App& app, int64_t id, int64_t first) {
  const int64_t k = id - first;
  if (k < 0 || k >= static_cast<int64_t>(app.PluginFolder.MenuEntries.size()))
    return nullptr;
  return &app.PluginFolder.MenuEntries[static_cast<size_t>(k)];
}

}  // namespace

std::string CurrentPluginFolder(App& app) {
  const PluginFolderState& st = app.PluginFolder;
  std::string setting;
  {
    std::lock_guard lock(app.state.StateLock);
    setting = app.state.PluginFolder;
  }
  const std::string& chosen = !st.FlagFolder.empty() ? st.FlagFolder : setting;
  if (chosen.empty())
    return DefaultPluginFolder(app.platform.Folders());
  return NormalisePluginFolder(chosen, app.platform.Folders().Home);
}

void ArrangeFolderPlugins(App& app, PanelChange& change, bool all_moved) {
  PluginFolderState& st = app.PluginFolder;
  if (!app.OwnPanelItems || IsPinnedModule(app)) {
    TakeFolderItems(app, change, {});
    return;
  }
  ScanWhenDue(app);
  std::vector<std::string> disabled;
  {
    std::lock_guard lock(app.state.StateLock);
    disabled = app.state.DisabledPlugins;
  }
  std::vector<const FolderPluginFile*> wanted;
  st.Skipped.clear();
  for (const FolderPluginFile& file : st.Scan.Files) {
    if (!file.Executable || IsDisabled(disabled, file.Relative))
      continue;
    if (static_cast<int64_t>(wanted.size()) >= kMaxFolderPlugins)
      st.Skipped.push_back(file.Relative);
    else
      wanted.push_back(&file);
  }
  const auto over = static_cast<int64_t>(st.Skipped.size());
  if (over != st.OverCap && (over > 0 || st.OverCap > 0)) {
    std::fprintf(stderr,
                 "tiloma: plugin folder: %lld plugins are enabled; the first %lld in file-name "
                 "order have an item, the rest are listed as skipped in the Plugins menu\n",
                 static_cast<long long>(over + static_cast<int64_t>(wanted.size())),
                 static_cast<long long>(kMaxFolderPlugins));
  }
  st.OverCap = over;

  // Gone: removed, renamed (another name), disabled, no longer executable, past the cap. The
  // folder's items are the tail of Items, in file-name order.
  std::vector<std::unique_ptr<TrayItem>> kept = TakeFolderItems(app, change, wanted);
  // From the first place that moved each is registered again, so a panel that orders by
  // registration follows. The plugins of new files, and the new plugins of files that changed
  // (written, replaced or another mode), are made once the items are placed.
  struct ToMake {
    TrayItem* Item;
    const FolderPluginFile* File;
    bool First;
  };
  std::vector<ToMake> to_make;
  bool moved = all_moved;
  size_t kept_index = 0;
  for (const FolderPluginFile* file : wanted) {
    auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& item) {
      return item && item->Folder->File.Relative == file->Relative;
    });
    if (found == kept.end()) {
      moved = true;
      TrayItem& item = AppendFolderItem(app, file->Relative);
      change.Views.push_back({&item, true});
      to_make.push_back({&item, file, true});
      continue;
    }
    // An item that stays behind a new one, or ahead of its old place, moved.
    if (static_cast<size_t>(found - kept.begin()) != kept_index)
      moved = true;
    ++kept_index;
    app.Items.push_back(std::move(*found));
    TrayItem& item = *app.Items.back();
    if (moved) {
      change.Moved.push_back(&item);
      change.Views.push_back({&item, false});
    }
    if (!(item.Folder->File == *file))
      to_make.push_back({&item, file, false});
  }
  const bool had_submenu = st.HasSubmenu;
  const PluginsSubmenu before = std::move(st.Submenu);
  BuildSubmenu(app, disabled);
  change.SubmenuChanged = !had_submenu || before != st.Submenu;

  for (const ToMake& make : to_make) {
    FolderPlugin next = MakeFolderPlugin(app, *make.File);
    TrayItem* item = make.Item;
    const bool same_pace = next.IntervalMs == item->Folder->IntervalMs;
    if (make.First)
      item->Pin->Name = next.Script.Name;
    item->Folder = std::move(next);
    if (make.First) {
      change.Starts.push_back({item});
      continue;
    }
    // A run in progress is the old file's: with its inputs forgotten, JudgeResult drops its
    // result and runs the new file once it is in.
    item->RunStartedWith = ScriptEntry{};
    change.Starts.push_back({item, true, !same_pace});
  }
}

void SyncFolderPlugins(App& app) {
  PanelChange change;
  ArrangeFolderPlugins(app, change, false);
  const std::vector<ItemViewPlan> plans = PlanPanelViews(app, change, ReadItemsShown(app));
  OpenPanelViews(app, change, plans, app.Words.Status);
  StartPanelRuns(app, change);
  if (change.SubmenuChanged)
    BuildItemMenu(app, app.MainItem());  // only then: a menu rebuilt while open would close
}

void RescanPluginFolder(App& app) {
  app.PluginFolder.Scanned = false;
  SyncFolderPlugins(app);
}

void WatchPluginFolder(App& app) {
  app.PluginFolder.OnChanged = [&app] { RescanPluginFolder(app); };
}

const PluginsSubmenu* FolderPluginsSubmenu(App& app) {
  const PluginFolderState& st = app.PluginFolder;
  if (!st.HasSubmenu || !app.OwnPanelItems || IsPinnedModule(app))
    return nullptr;
  return &st.Submenu;
}

bool HandlePluginFolderCommand(App& app, TrayItem& item, int64_t id) {
  if (id == kMenuOpenPluginFolder) {
    OpenPluginFolder(app);
    return true;
  }
  if (id == kMenuDisablePlugin) {
    if (item.Folder) {
      const std::string relative = item.Folder->File.Relative;
      SetDisabled(app, relative, true);  // the item is gone afterwards
    }
    return true;
  }
  if (const std::string* relative = MenuEntryAt(app, id, kMenuFirstFolderPlugin)) {
    const std::string name = *relative;
    SetDisabled(app, name, !IsDisabled(DisabledPlugins(app), name));
    return true;
  }
  if (const std::string* relative = MenuEntryAt(app, id, kMenuFirstMakeExecutable)) {
    // Only a file the folder holds, as the menu listed it: nothing else is made runnable.
    const std::string path = app.PluginFolder.Folder + *relative;
    if (!MakePluginExecutable(path)) {
      std::fprintf(stderr, "tiloma: cannot make %s executable: %s\n", path.c_str(),
                   std::strerror(errno));
    }
    RescanPluginFolder(app);
    return true;
  }
  return false;
}

}  // namespace tiloma
