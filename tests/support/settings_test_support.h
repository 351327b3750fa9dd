#pragma once

#include <functional>
#include <string>

namespace tiloma {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object goes.
class SettingsTempFolder {
 public:
  SettingsTempFolder();
  ~SettingsTempFolder();
  SettingsTempFolder(const SettingsTempFolder&) = delete;
  SettingsTempFolder& operator=(const SettingsTempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

// Runs `body` in a forked child that has dropped root's privileges (to "nobody") when the test
// runs as root, so that permission bits are obeyed. The child's gtest failures are printed by
// the child; the result is true when the body ran without any.
bool RunWithoutRootPrivileges(const std::function<void()>& body);

}  // namespace tiloma
