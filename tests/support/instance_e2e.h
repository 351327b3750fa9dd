#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma::testing {

// A user session of its own for the real binary: home, config, runtime folder, no desktop.
struct InstanceSession {
  InstanceSession() {
    FoldersIn(dir);
    std::filesystem::create_directory(Runtime());
    chmod(Runtime().c_str(), 0700);
  }
  std::string Runtime() const { return dir / "run"; }
  // The instances' folder, one socket per running instance.
  std::string Instances() const { return Runtime() + "/tiloma"; }
  // The tray's socket (a plain start).
  std::string SocketPath() const { return Instances() + "/tray.sock"; }
  std::vector<std::string> Environment() const {
    return {"HOME=" + (dir / "home"),
            "XDG_CONFIG_HOME=" + (dir / "home/.config"),
            "XDG_RUNTIME_DIR=" + Runtime(),
            "LANGUAGE=",
            "LC_ALL=",
            "LC_MESSAGES=",
            "LANG=C",
            "DISPLAY=",
            "WAYLAND_DISPLAY="};
  }
  void WriteScripts(const std::vector<TestScript>& scripts) const {
    WriteFile(SettingsPathIn(dir), SettingsText(scripts));
  }

  TempDir dir;
};

struct Finished {
  int Status = -1;  // the exit status, -1 when it did not exit in time
  std::string Errors;
  std::string Output;
};

// Runs tiloma with `args` to its end.
inline Finished RunTiloma(const InstanceSession& session, std::vector<std::string> args,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  args.insert(args.begin(), TILOMA_BINARY);
  ChildProgram child(args, session.Environment());
  child.CloseInput();
  Finished finished;
  while (auto line = child.ReadLine(limit))
    finished.Output += *line + "\n";
  finished.Status = child.ExitCode(limit).value_or(-1);
  finished.Errors = child.ReadAllErrors();
  return finished;
}

// Reads title lines until one starts with `prefix`; false when `limit` passes first.
inline bool WaitForTitleStarting(ChildProgram& child, const std::string& prefix,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = child.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    if (!line)
      return false;
    if (line->rfind(prefix, 0) == 0)
      return true;
  }
  return false;
}

}  // namespace tiloma::testing
