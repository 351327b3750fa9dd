/*
 * Runs a child process inside a throwaway folder tree under /tmp, so that what it keeps under HOME
 * and the XDG folders stays apart from the user's own files. The constructor makes the tree,
 * NewLauncher points the environment into it, Spawn starts the child and WaitForExit pumps the
 * event loop until it has ended. Spawn and the destructor both go through Stop, which reads
 * exited_ to tell whether a kill is still needed.
 */
#include "desktop/tiloma_process.h"

#include <stdlib.h>

#include <memory>

#include "desktop/desktop_test_environment.h"

namespace tiloma::testing {

TilomaProcess::TilomaProcess(const std::string& name) {
  std::string pattern = "/tmp/tiloma-" + name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. On failure root_
  // stays empty, which the destructor checks before removing anything.
  if (!mkdtemp(pattern.data()))
    return;
  root_ = pattern;
  for (const char* sub : {"home", "config", "data", "cache"})
    std::filesystem::create_directories(root_ / sub);
  // Its own runtime folder, so a tray still shutting down after one test is not the instance
  // that the next test's start hands over to.
  std::filesystem::create_directories(root_ / "runtime");
  std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
}

TilomaProcess::~TilomaProcess() {
  // The child goes first, so that it cannot write into the tree while remove_all walks it.
  Stop();
  if (!root_.empty())
    std::filesystem::remove_all(root_);
}

GSubprocessLauncher* TilomaProcess::NewLauncher(GSubprocessFlags flags) const {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
  g_subprocess_launcher_setenv(launcher, "HOME", (root_ / "home").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", (root_ / "config").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (root_ / "data").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_CACHE_HOME", (root_ / "cache").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), TRUE);
  return launcher;
}

bool TilomaProcess::Spawn(GSubprocessLauncher* launcher, const std::vector<const char*>& argv,
                          std::string* error) {
  Stop();
  std::vector<const char*> args = argv;
  // spawnv reads the arguments up to a null pointer, which callers leave out.
  args.push_back(nullptr);
  GError* failure = nullptr;
  child_ = g_subprocess_launcher_spawnv(launcher, args.data(), &failure);
  g_object_unref(launcher);
  if (!child_ && error)
    *error = failure ? failure->message : "spawn failed";
  if (failure)
    g_error_free(failure);
  return child_ != nullptr;
}

int TilomaProcess::Pid() const {
  const char* identifier = child_ ? g_subprocess_get_identifier(child_) : nullptr;
  return identifier ? atoi(identifier) : 0;  // none once the child has been reaped
}

int TilomaProcess::WaitForExit(int timeout_ms) {
  // The flag outlives a wait that gave up: the answer may still come in a later pump.
  auto done = std::make_shared<bool>(false);
  g_subprocess_wait_async(
      child_, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        // Takes over the heap copy made for this wait, so it is freed even when WaitForExit has
        // long returned.
        std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
        **flag = true;
      },
      new std::shared_ptr<bool>(done));
  if (!PumpUntil([&] { return *done; }, timeout_ms))
    return -1;
  exited_ = true;
  // GLib allows asking for the exit status only after a normal exit, hence the check first.
  return g_subprocess_get_if_exited(child_) ? g_subprocess_get_exit_status(child_) : -2;
}

void TilomaProcess::Stop() {
  if (!child_)
    return;
  if (!exited_) {
    g_subprocess_force_exit(child_);
    // Forcing the exit only sends the signal; this wait blocks until the child is really gone.
    g_subprocess_wait(child_, nullptr, nullptr);
  }
  g_object_unref(child_);
  child_ = nullptr;
  exited_ = false;
}

}  // namespace tiloma::testing
