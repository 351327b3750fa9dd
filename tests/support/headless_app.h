#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "support/headless_platform.h"

namespace tiloma::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tiloma-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline UserFolders FoldersIn(const TempDir& dir) {
  UserFolders folders;
  folders.Home = dir / "home";
  folders.Config = folders.Home + "/.config";
  folders.Documents = folders.Home + "/Documents";
  std::filesystem::create_directories(folders.Config);
  std::filesystem::create_directories(folders.Documents);
  return folders;
}

inline HeadlessOptions OptionsIn(const TempDir& dir, std::vector<std::string> languages) {
  HeadlessOptions options;
  options.Folders = FoldersIn(dir);
  options.Languages = std::move(languages);
  return options;
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of /proc read with plain read(): its process may end half-way, which a stream reports
// by throwing.
inline std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Polls `condition` until it holds or `limit` passes; for conditions nothing can signal.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Start-up moves into the home folder; a test's folders go away, so the directory comes back.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() : saved_(std::filesystem::current_path()) {}
  ~WorkingDirectoryGuard() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }

 private:
  std::filesystem::path saved_;
};

// One app on its own headless platform and folders.
struct HeadlessApp {
  explicit HeadlessApp(std::vector<std::string> languages = {"en_US.UTF-8"})
      : platform(OptionsIn(dir, std::move(languages))), app(platform) {}

  WorkingDirectoryGuard cwd;
  TempDir dir;
  HeadlessPlatform platform;
  App app;
};

}  // namespace tiloma::testing
