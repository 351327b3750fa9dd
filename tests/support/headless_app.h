#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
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
