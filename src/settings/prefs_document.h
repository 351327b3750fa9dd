#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/unique_fd.h"

namespace tiloma {

// Reader and writer of the preferences file format: group headers and key/value lines, read
// into an ordered list of entries and written back whole on Close. Not shared between threads.
class PrefsDocument {
 public:
  enum class EntryKind { kKeyLine, kGroupHeader, kComment };
  struct Entry {
    EntryKind Kind = EntryKind::kKeyLine;
    std::string Key;   // key lines only
    std::string Text;  // the value, group name or comment text
  };

  PrefsDocument() = default;
  PrefsDocument(const PrefsDocument&) = delete;
  PrefsDocument& operator=(const PrefsDocument&) = delete;
  PrefsDocument(PrefsDocument&&) = default;
  PrefsDocument& operator=(PrefsDocument&&) = default;

  // Binds a new, empty document to the path and creates the file when it is missing.
  bool Create(const std::string& path);
  // Reads and parses the whole file. On failure the document is empty and bound to the path.
  bool Open(const std::string& path);
  // Parses bytes as Open parses a file's content. Bound to no file: Close writes nothing and
  // fails when there was something to write.
  void Parse(std::string_view bytes);

  // An empty name selects the top-level section. A missing group becomes the pending group,
  // created by the first write.
  bool SelectGroup(std::string_view name);
  std::string ReadString(std::string_view key, std::string_view fallback) const;
  int64_t ReadInteger(std::string_view key, int64_t fallback) const;
  void WriteString(std::string_view key, std::string_view value);
  void WriteInteger(std::string_view key, int64_t value);

  // Appends a group header and the lines as given, at the end of the document. The group then
  // stands as the last one; the next write selects a group again.
  void AppendGroup(std::string_view name, std::vector<Entry> lines);

  // Writes the document when it was modified; releases it in every case.
  bool Close();

  // The bytes that Close writes.
  std::string Serialise() const;
  const std::vector<Entry>& Entries() const { return entries_; }
  // Names of the group headers, in document order (repeats included).
  std::vector<std::string> GroupNames() const;

 private:
  static constexpr size_t kTopLevel = static_cast<size_t>(-1);

  void Reset();
  void ParseContent(std::string_view bytes);
  // Index of the first key line matching `key` in the current section, or npos.
  size_t FindKey(std::string_view key) const;
  // Where a new key line of the current section goes.
  size_t SectionEnd() const;
  void Insert(size_t position, Entry entry);
  void Write(std::string_view key, std::string value);
  void AppendLine(std::string_view line);

  std::string path_;
  bool bound_ = false;
  bool has_file_ = false;  // false after Parse: there is nothing to write to
  bool modified_ = false;
  std::vector<Entry> entries_;
  size_t current_ = kTopLevel;  // the current section's header, or kTopLevel
  std::string pending_;
  bool has_pending_ = false;
  // Lower-cased group name to its first header, so selecting a group is not a scan.
  std::unordered_map<std::string, size_t> first_header_;
  // Create made the file itself: it holds nothing to protect, so Close writes it in place.
  UniqueFd created_file_;
};

// The leading decimal integer of a text: blanks, an optional sign, digits. 0 when there is none;
// digits past the 64-bit range saturate at its limit.
int64_t LeadingInteger(std::string_view text);

}  // namespace tiloma
