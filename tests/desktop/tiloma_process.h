#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tiloma::testing {

// The real binary as a desktop test starts it: a temporary root with the home, config, data
// and cache folders it is pointed at, the running child, and the clean-up of both.
class TilomaProcess {
 public:
  // `name` goes into the root's name, so a kept folder tells which test made it.
  explicit TilomaProcess(const std::string& name);
  ~TilomaProcess();
  TilomaProcess(const TilomaProcess&) = delete;
  TilomaProcess& operator=(const TilomaProcess&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& Root() const { return root_; }
  // A launcher whose HOME and XDG_*_HOME point into Root(); the caller may set more.
  GSubprocessLauncher* NewLauncher(GSubprocessFlags flags = G_SUBPROCESS_FLAGS_NONE) const;
  // Starts `argv` through `launcher` and releases the launcher. An earlier child is stopped
  // and let go first. False, with GLib's reason in `error`, when the start failed.
  bool Spawn(GSubprocessLauncher* launcher, const std::vector<const char*>& argv,
             std::string* error);
  GSubprocess* Child() const { return child_; }
  int Pid() const;
  // The exit status once the child ended within `timeout_ms`; -1 while it still runs, -2 when a
  // signal ended it.
  int WaitForExit(int timeout_ms);

 private:
  void Stop();

  std::filesystem::path root_;
  GSubprocess* child_ = nullptr;
  bool exited_ = false;
};

}  // namespace tiloma::testing
