#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tiloma {

// The program's user defaults: "Key=integer" lines in a small file of its own.
class KeyFileDefaults {
 public:
  explicit KeyFileDefaults(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  bool Exists() const;
  std::optional<int64_t> Read(std::string_view key) const;
  // Rewrites the file atomically with the key set; creates its folder (0700) when missing.
  bool Write(std::string_view key, int64_t value);

 private:
  std::string path_;
};

}  // namespace tiloma
