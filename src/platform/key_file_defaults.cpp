/*
 * Keeps integer settings as key=value lines in a text file. Nothing is cached: each Read and Write
 * parses the file anew, and Write then replaces it whole, with the entries in their old order and
 * a new key at the end.
 */
#include "platform/key_file_defaults.h"

#include <sys/stat.h>

#include <charconv>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_io.h"

namespace tiloma {
namespace {

// A handful of numbers; far more than that is not a file of ours.
constexpr size_t kMaxDefaultsBytes = 1024 * 1024;

std::vector<std::pair<std::string, std::string>> ReadLines(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::string text = ReadSmallFile(path, kMaxDefaultsBytes).value_or("");
  ForEachLine(text, [&entries](std::string_view line) {
    // The first = splits the line, so a=b=c is key a with value b=c. Lines without = or with an
    // empty key are skipped, and the next Write leaves them out of the file.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0)
      return;
    entries.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  });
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
    // The whole value must be a number: 12x or an empty value reads as none, and no later line of
    // the same key is tried.
    if (error != std::errc() || end != value.data() + value.size())
      return std::nullopt;
    return number;
  }
  return std::nullopt;
}

bool KeyFileDefaults::Write(std::string_view key, int64_t value) {
  auto entries = ReadLines(path_);
  bool replaced = false;
  // Sets every line of the key, so duplicates agree afterwards; Read takes the first.
  for (auto& [name, text] : entries) {
    if (name == key) {
      text = std::to_string(value);
      replaced = true;
    }
  }
  if (!replaced)
    entries.emplace_back(std::string(key), std::to_string(value));
  std::string content;
  for (const auto& [name, text] : entries)
    content.append(name).append(1, '=').append(text).append(1, '\n');

  size_t slash = path_.rfind('/');
  // Creates only the last folder of the path, so that folder's parent must already exist.
  if (slash != std::string::npos && slash > 0)
    ::mkdir(path_.substr(0, slash).c_str(), 0700);
  // Private on every write, as the file has always been.
  AtomicReplaceOptions options;
  options.NewFileMode = 0600;
  options.KeepTargetMode = false;
  return ReplaceFileAtomically(path_, content, options);
}

}  // namespace tiloma
