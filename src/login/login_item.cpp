#include "login/login_item.h"

#include <cstdio>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/ids.h"
#include "context/app_context.h"
#include "login/autostart_entry.h"
#include "login/launch_agent.h"

namespace tiloma {
namespace {

constexpr std::string_view kLoginKey = "Login";
#if defined(__APPLE__)

// launchd opens the bundle that holds this executable (…/Tiloma.app/Contents/MacOS/tiloma).
std::string BundlePath(const std::string& executable) {
  size_t at = executable.rfind(".app/Contents/MacOS/");
  return at == std::string::npos ? executable : executable.substr(0, at + 4);
}

void InstallLoginItem(AppContext& app) {
  if (!app.config.ExecutablePath.empty())
    EnableLaunchAgent(app.platform.Folders().Home, BundlePath(app.config.ExecutablePath));
}

void RemoveLoginItem(AppContext& app) {
  DisableLaunchAgent(app.platform.Folders().Home);
}

#else

// Readable by the session that starts it, as desktop entries are, whatever it was before.
AtomicReplaceOptions EntryReplaceOptions() {
  AtomicReplaceOptions options;
  options.NewFileMode = 0644;
  options.KeepTargetMode = false;
  return options;
}

// The session starts the entry at the next login; nothing runs now.
void InstallLoginItem(AppContext& app) {
  const std::string& executable = app.config.ExecutablePath;
  if (executable.empty())
    return;
  auto entry = ComposeAutostartEntry(executable);
  if (!entry)
    return;
  const UserFolders& folders = app.platform.Folders();
  if (!EnsurePrivateFolder(AutostartFolder(folders)))
    return;
  ReplaceFileAtomically(AutostartEntryPath(folders), *entry, EntryReplaceOptions());
}

void RemoveLoginItem(AppContext& app) {
  // A file or an empty folder at the entry's place; remove() takes either.
  std::remove(AutostartEntryPath(app.platform.Folders()).c_str());
}

#endif

}  // namespace

void ReadStartAtLogin(AppContext& app) {
  AppState& s = app.state;
  if (!app.platform.DefaultsFileExists()) {
    // A first start, or defaults removed: an entry left by an earlier installation is not
    // trusted as the user's choice.
    s.StartAtLogin = false;
    app.platform.WriteDefault(kLoginKey, 0);
    return;
  }
  s.StartAtLogin = app.platform.ReadDefault(kLoginKey).value_or(0) != 0;
}

void ToggleStartAtLogin(AppContext& app) {
  AppState& s = app.state;
  s.StartAtLogin = !s.StartAtLogin;
  if (s.StartAtLogin)
    InstallLoginItem(app);
  else
    RemoveLoginItem(app);
  app.platform.WriteDefault(kLoginKey, s.StartAtLogin ? 1 : 0);
}

}  // namespace tiloma
