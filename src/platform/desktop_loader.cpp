/*
 * Finds the desktop module at fixed places relative to the executable, loads it at run time and
 * wraps the platform its factory makes in a shared_ptr whose deleter also unloads the module. The
 * install folders come from build-time settings, absolute or relative to the executable's folder,
 * and the icon folder is derived the same way. A load that fails returns null and, if the caller
 * passed a string, one line saying which step failed.
 */
#include "platform/desktop_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "build_config.h"

namespace tiloma {
namespace {

std::string ExecutableFolder() {
  const std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// An install folder found from the executable's folder; empty when that is unknown.
std::string FromExecutable(const std::string& exe_folder, std::string_view relative) {
  // An absolute setting stands on its own; a relative one is appended unresolved, so /usr/bin and
  // ../lib give /usr/bin/../lib.
  if (relative.starts_with('/'))
    return std::string(relative);
  return exe_folder.empty() ? std::string() : exe_folder + "/" + std::string(relative);
}

std::vector<std::string> ModuleCandidates() {
  std::vector<std::string> paths;
  const std::string folder = ExecutableFolder();
  // The build tree puts the module beside the executable.
  if (!folder.empty())
    paths.push_back(folder + "/" + kDesktopModuleName);
  if (std::string lib = FromExecutable(folder, build::kLibDirFromBinDir); !lib.empty())
    paths.push_back(lib + "/tiloma/" + kDesktopModuleName);
  return paths;
}

void SetError(std::string* error, std::string text) {
  if (error)
    *error = std::move(text);
}

}  // namespace

std::optional<std::string> InstalledIconFolder() {
  std::string data = FromExecutable(ExecutableFolder(), build::kDataDirFromBinDir);
  if (data.empty())
    return std::nullopt;
  // Canonical, so the panel is told /usr/share/icons rather than /usr/bin/../share/icons.
  char* icons = realpath((data + "/icons").c_str(), nullptr);
  if (!icons)
    return std::nullopt;
  std::string folder = icons;
  free(icons);
  if (access((folder + "/hicolor").c_str(), F_OK) != 0)
    return std::nullopt;
  return folder;
}

std::shared_ptr<Platform> LoadDesktopPlatform(std::string* error) {
  void* handle = nullptr;
  std::string tried;
  std::string load_error;
  for (const std::string& path : ModuleCandidates()) {
    // Only absolute, fixed places: never a search path that the environment could redirect.
    if (access(path.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    // RTLD_NOW resolves the module's undefined functions here, so a missing one fails the load
    // instead of a later call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
      break;
    const char* why = dlerror();
    // Kept from the last candidate that exists but does not load; it takes precedence over the
    // list of missing paths.
    load_error = why ? why : path;
  }
  if (!handle) {
    SetError(error, load_error.empty() ? "the desktop module was not found (" + tried + ")"
                                       : "the desktop module could not be loaded: " + load_error);
    return nullptr;
  }
  auto factory = reinterpret_cast<DesktopFactory>(dlsym(handle, kDesktopFactoryName));
  if (!factory) {
    dlclose(handle);
    SetError(error, "the desktop module has no factory function");
    return nullptr;
  }
  // Zeroed, so a factory that writes no reason leaves an empty string and the general message is
  // used.
  std::array<char, 512> reason{};
  Platform* platform = factory(build::kVersion, reason.data(), reason.size());
  if (!platform) {
    dlclose(handle);
    SetError(error, reason[0] ? std::string(reason.data()) : "the desktop could not be started");
    return nullptr;
  }
  // The platform's destructor is code inside the module, so the object must be deleted before the
  // handle is closed.
  return std::shared_ptr<Platform>(platform, [handle](Platform* p) {
    delete p;
    dlclose(handle);
  });
}

}  // namespace tiloma
