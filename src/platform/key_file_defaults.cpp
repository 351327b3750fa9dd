#include "platform/key_file_defaults.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/atomic_file.h"

namespace tiloma {
namespace {

std::vector<std::pair<std::string, std::string>> ReadLines(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
      continue;
    entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return entries;
}

}  // namespace

bool KeyFileDefaults::Exists() const {
  struct stat st {};
  return stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int64_t> KeyFileDefaults::Read(std::string_view key) const {
  for (const auto& [name, value] : ReadLines(path_)) {
    if (name != key)
      continue;
    int64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size())
      return std::nullopt;
    return number;
  }
  return std::nullopt;
}

bool KeyFileDefaults::Write(std::string_view key, int64_t value) {
  auto entries = ReadLines(path_);
  bool replaced = false;
  for (auto& [name, text] : entries) {
    if (name == key) {
      text = std::to_string(value);
      replaced = true;
    }
  }
  if (!replaced)
    entries.emplace_back(std::string(key), std::to_string(value));
  std::ostringstream body;
  for (const auto& [name, text] : entries)
    body << name << '=' << text << '\n';
  std::string content = body.str();

  size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0)
    ::mkdir(path_.substr(0, slash).c_str(), 0700);
  // Private on every write, as the file has always been.
  AtomicReplaceOptions options;
  options.NewFileMode = 0600;
  options.KeepTargetMode = false;
  return ReplaceFileAtomically(path_, content, options);
}

}  // namespace tiloma
