/*
 * Holds a preferences file as one flat list of entries in document order, and a section is simply
 * the run of entries between two headers. Create, Open or Parse has to come first, since a
 * document that is not bound ignores writes. SelectGroup then picks the section that the reads and
 * writes work on, and Close turns the whole list back into bytes. The current section and the name
 * index both hold positions in that list, so code that inserts or clears entries has to keep them
 * in step.
 */
#include "settings/prefs_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <new>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/utf8_text.h"

namespace tiloma {
namespace {

// The mark decides how a file is decoded: with it the bytes are UTF-8, without it ISO 8859-1.
// Serialise writes the mark each time, so a file read as ISO 8859-1 is UTF-8 after its first save.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A document's file holds its settings' commands, which may hold secrets.
constexpr mode_t kNewFileMode = 0600;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Folds ASCII letters alone and ignores the locale, so the bytes of multi-byte characters pass
// through unchanged.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  }
  return true;
}

// Every byte is one ISO 8859-1 character.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  // The cast matters where char is signed: byte 0xE9 would otherwise arrive as a negative number
  // instead of U+00E9.
  for (char c : bytes)
    AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// Decodes UTF-8; each ill-formed sequence becomes U+FFFD, so every text handed on is valid.
std::string DecodeUtf8(std::string_view bytes) {
  return ToValidUtf8(bytes);
}

// Keys, names and values are single lines: a CR or LF inside one is written as a space.
void AppendSingleLine(std::string& out, std::string_view text) {
  size_t start = out.size();
  out.append(text);
  // Starts at the appended part, so the line ends already in the output stay.
  for (size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n')
      out[i] = ' ';
  }
}

// Opening truncates the file before the first byte is written, so a later failure leaves it short;
// ReplaceContent therefore tries the rename first. O_NONBLOCK makes a FIFO without a reader fail
// at once instead of waiting.
bool WriteDirect(const std::string& path, std::string_view bytes) {
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, kNewFileMode));
  return fd.Valid() && WriteAllBytes(fd.Get(), bytes) && FlushToStableStorage(fd.Get()) &&
         fd.Close();
}

// Replaces the file's content through a temporary file and an atomic rename where the target
// allows it (a regular file of ours with one link, which the rename would not betray), else
// writes it directly.
bool ReplaceContent(const std::string& path, std::string_view bytes) {
  struct stat target;
  // lstat sees a symbolic link as a link, so it goes to the direct write, which follows it. The
  // owner's write bit is tested because a rename needs rights on the folder, not on the file, and
  // would replace a read-only one.
  if (::lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) && target.st_nlink == 1 &&
      target.st_uid == ::geteuid() && (target.st_mode & S_IWUSR) != 0) {
    AtomicReplaceOptions options;
    options.KeepTargetMode = true;
    options.PlainTemporaryName = false;  // any name of the user's beside it stays untouched
    AtomicFileReplace replace;
    // Once Begin has succeeded, Commit's result is final: a failed commit does not fall through to
    // the direct write.
    if (replace.Begin(path, options))
      return replace.Commit(bytes);
    // A full disk fails here: the direct write would cut the file short.
    if (replace.Error() == ENOSPC || replace.Error() == EDQUOT)
      return false;
  }
  return WriteDirect(path, bytes);
}

}  // namespace

// Stops at the first character that is not a digit and ignores the rest: "  -12px" gives -12,
// "abc" gives 0.
int64_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated towards the sign's side so that the minimum itself is reachable.
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (negative) {
      // The limit is tested before multiplying, since signed overflow is undefined. With value
      // -922337203685477580, digit 8 passes and gives exactly the minimum, while digit 9 moves the
      // bound to -922337203685477579 and saturates.
      if (value < (kMin + digit) / 10)
        return kMin;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10)
        return kMax;
      value = value * 10 + digit;
    }
  }
  return value;
}

// Back to the unbound state. The entries and the positions that point into them are dropped
// together.
void PrefsDocument::Reset() {
  path_.clear();
  bound_ = false;
  has_file_ = false;
  modified_ = false;
  entries_.clear();
  current_ = kTopLevel;
  pending_.clear();
  has_pending_ = false;
  first_header_.clear();
  created_file_.Reset();
}

bool PrefsDocument::Create(const std::string& path) {
  try {
    Reset();
    // O_EXCL tells a file made here from one that was there. The new file's descriptor is kept for
    // Close; an existing file is opened for writing just to prove that it can be, and keeps its
    // content until Close.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
      created_file_.Reset(fd);
    } else {
      if (errno != EEXIST)
        return false;
      UniqueFd existing(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
      if (!existing.Valid())
        return false;
    }
    path_ = path;
    bound_ = true;
    has_file_ = true;
    // Counts as modified from the start, so Close writes a file even when no key was set.
    modified_ = true;
    return true;
  } catch (const std::bad_alloc&) {
    Reset();
    return false;
  }
}

bool PrefsDocument::Open(const std::string& path) {
  try {
    Reset();
    // Bound before the file is opened, so after a failed open the document can still be filled and
    // saved to this path.
    path_ = path;
    bound_ = true;
    has_file_ = true;
    // Non-blocking, and regular files only: a FIFO or a device would stall or never end.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid())
      return false;
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
      return false;
    std::string bytes;
    if (!ReadToEnd(fd.Get(), bytes))
      return false;
    ParseContent(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    // A half-parsed list is dropped along with its index, so no position outlives its entry.
    entries_.clear();
    first_header_.clear();
    return false;
  }
}

void PrefsDocument::Parse(std::string_view bytes) {
  try {
    Reset();
    bound_ = true;
    ParseContent(bytes);
  } catch (const std::bad_alloc&) {
    entries_.clear();
    first_header_.clear();
  }
}

void PrefsDocument::ParseContent(std::string_view bytes) {
  // Mark removed before decoding, so it does not become part of the first line.
  std::string text = bytes.size() > 2 && bytes.substr(0, 3) == kByteOrderMark
                         ? DecodeUtf8(bytes.substr(3))
                         : Latin1ToUtf8(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos)
      end = rest.size();
    AppendLine(rest.substr(0, end));
    // Any run of CR and LF is one break.
    while (end < rest.size() && (rest[end] == '\r' || rest[end] == '\n'))
      ++end;
    rest.remove_prefix(end);
  }
}

// The first character after leading blanks decides the kind of line. Blank lines leave no entry,
// so they are gone after a save.
void PrefsDocument::AppendLine(std::string_view line) {
  while (!line.empty() && IsBlank(line.front()))
    line.remove_prefix(1);
  if (line.empty())
    return;
  Entry entry;
  if (line.front() == ';') {
    line.remove_prefix(1);
    // One space is dropped because Serialise writes "; " itself; otherwise a comment would grow by
    // a space at each save.
    if (!line.empty() && line.front() == ' ')
      line.remove_prefix(1);
    entry.Kind = EntryKind::kComment;
    entry.Text = std::string(line);
  } else if (line.front() == '[') {
    line.remove_prefix(1);
    entry.Kind = EntryKind::kGroupHeader;
    // Without a closing bracket find gives npos and the rest of the line is the name. Text after
    // the bracket is dropped.
    entry.Text = std::string(line.substr(0, line.find(']')));
    // emplace keeps an earlier header of the same name, so lookups find the first one. The size is
    // the position this entry takes in the push_back below.
    first_header_.emplace(AsciiLower(entry.Text), entries_.size());
  } else {
    // The first equals sign splits the line: "a = 1=2" has key "a" and value "1=2". A line without
    // one becomes a key with an empty value.
    size_t equals = line.find('=');
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && IsBlank(key.back()))
      key.remove_suffix(1);
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = line.substr(equals + 1);
      while (!value.empty() && IsBlank(value.front()))
        value.remove_prefix(1);
    }
    entry.Key = std::string(key);
    entry.Text = std::string(value);
  }
  entries_.push_back(std::move(entry));
}

bool PrefsDocument::SelectGroup(std::string_view name) {
  if (!bound_)
    return false;
  try {
    if (name.empty()) {
      current_ = kTopLevel;
      has_pending_ = false;
      pending_.clear();
      return true;
    }
    auto found = first_header_.find(AsciiLower(name));
    if (found != first_header_.end()) {
      current_ = found->second;
      has_pending_ = false;
      pending_.clear();
      return true;
    }
    // current_ keeps its old value meanwhile; has_pending_ makes FindKey report nothing, so reads
    // give their fallback instead of values from the previous section.
    pending_ = std::string(name);
    has_pending_ = true;
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Stops at the next header, so a key of another section is not found. Of repeated keys the first
// counts, for reading and for writing.
size_t PrefsDocument::FindKey(std::string_view key) const {
  if (!bound_ || has_pending_)
    return std::string::npos;
  size_t i = current_ == kTopLevel ? 0 : current_ + 1;
  for (; i < entries_.size() && entries_[i].Kind != EntryKind::kGroupHeader; ++i) {
    if (entries_[i].Kind == EntryKind::kKeyLine && SameIgnoringCase(entries_[i].Key, key))
      return i;
  }
  return std::string::npos;
}

// Position of the next header, or the end of the list; a new key thus lands after the section's
// trailing comments.
size_t PrefsDocument::SectionEnd() const {
  size_t i = current_ == kTopLevel ? 0 : current_ + 1;
  while (i < entries_.size() && entries_[i].Kind != EntryKind::kGroupHeader)
    ++i;
  return i;
}

// A key that is present but empty gives an empty text, not the fallback. Blanks around the value
// are lost here, so a text that needs them must be wrapped by the caller.
std::string PrefsDocument::ReadString(std::string_view key, std::string_view fallback) const {
  try {
    size_t at = FindKey(key);
    if (at == std::string::npos)
      return std::string(fallback);
    return std::string(TrimBlanks(entries_[at].Text));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// The fallback stands in for a missing key alone: "FontSizePt = abc" reads as 0.
int64_t PrefsDocument::ReadInteger(std::string_view key, int64_t fallback) const {
  size_t at = FindKey(key);
  return at == std::string::npos ? fallback : LeadingInteger(entries_[at].Text);
}

// Does not look for an existing group of that name; if there is one, SelectGroup goes on finding
// the earlier header.
void PrefsDocument::AppendGroup(std::string_view name, std::vector<Entry> lines) {
  if (!bound_)
    return;
  Entry header;
  header.Kind = EntryKind::kGroupHeader;
  header.Text = std::string(name);
  first_header_.emplace(AsciiLower(name), entries_.size());
  entries_.push_back(std::move(header));
  for (Entry& line : lines) {
    // A header among the lines would start a section that the index does not know.
    if (line.Kind != EntryKind::kGroupHeader)
      entries_.push_back(std::move(line));
  }
  modified_ = true;
  current_ = kTopLevel;
  has_pending_ = false;
  pending_.clear();
}

// Entries from the position on move up by one, and so must the stored positions: with headers at 2
// and 5, an insert at 5 moves the second to 6. An entry added at the very end moves nothing.
void PrefsDocument::Insert(size_t position, Entry entry) {
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
  if (position + 1 == entries_.size())
    return;
  for (auto& [name, index] : first_header_) {
    if (index >= position)
      ++index;
  }
  if (current_ != kTopLevel && current_ >= position)
    ++current_;
}

void PrefsDocument::Write(std::string_view key, std::string value) {
  if (!bound_)
    return;
  if (has_pending_) {
    Entry header;
    header.Kind = EntryKind::kGroupHeader;
    header.Text = pending_;
    // Lower-cased before the header is pushed, so a failed allocation here leaves the list as it
    // was.
    std::string lower = AsciiLower(pending_);
    entries_.push_back(std::move(header));
    try {
      first_header_.emplace(std::move(lower), entries_.size() - 1);
    } catch (const std::bad_alloc&) {
      // Takes the header back out, as a header missing from the index could not be selected. The
      // group is still pending, so a later write can try again.
      entries_.pop_back();
      throw;
    }
    current_ = entries_.size() - 1;
    has_pending_ = false;
    pending_.clear();
  }
  size_t at = FindKey(key);
  if (at != std::string::npos) {
    // Matching ignores case, so the line takes over the caller's spelling of the key.
    entries_[at].Key = std::string(key);
    entries_[at].Text = std::move(value);
  } else {
    Entry line;
    line.Key = std::string(key);
    line.Text = std::move(value);
    Insert(SectionEnd(), std::move(line));
  }
  modified_ = true;
}

void PrefsDocument::WriteString(std::string_view key, std::string_view value) {
  try {
    Write(key, std::string(value));
  } catch (const std::bad_alloc&) {
  }
}

void PrefsDocument::WriteInteger(std::string_view key, int64_t value) {
  // The longest value, the minimum, takes 20 characters, so to_chars cannot run out of room.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  try {
    Write(key, std::string(digits, result.ptr));
  } catch (const std::bad_alloc&) {
  }
}

std::string PrefsDocument::Serialise() const {
  // Four bytes per entry cover " = " and the line end of a key line; headers and comments need
  // three.
  size_t size = kByteOrderMark.size() + 1;
  for (const Entry& entry : entries_)
    size += entry.Key.size() + entry.Text.size() + 4;
  std::string out;
  out.reserve(size);
  out.append(kByteOrderMark);
  // Read back, this is an empty line after the mark and leaves no entry.
  out += '\n';
  for (const Entry& entry : entries_) {
    switch (entry.Kind) {
      case EntryKind::kGroupHeader:
        out += '[';
        AppendSingleLine(out, entry.Text);
        out += ']';
        break;
      case EntryKind::kKeyLine:
        AppendSingleLine(out, entry.Key);
        out += " = ";
        AppendSingleLine(out, entry.Text);
        break;
      case EntryKind::kComment:
        out += "; ";
        AppendSingleLine(out, entry.Text);
        break;
    }
    out += '\n';
  }
  return out;
}

std::vector<std::string> PrefsDocument::GroupNames() const {
  std::vector<std::string> names;
  for (const Entry& entry : entries_) {
    if (entry.Kind == EntryKind::kGroupHeader)
      names.push_back(entry.Text);
  }
  return names;
}

// The content is released even when writing fails, so a caller that wants to try again needs its
// own copy. An unmodified document succeeds without touching the file.
bool PrefsDocument::Close() {
  bool ok = true;
  if (bound_ && modified_) {
    try {
      std::string bytes = Serialise();
      if (!has_file_) {
        ok = false;
      } else if (created_file_.Valid()) {
        int fd = created_file_.Get();
        ok = ::ftruncate(fd, 0) == 0 && WriteAllBytesAt(fd, bytes, 0) && FlushToStableStorage(fd) &&
             created_file_.Close();
      } else {
        ok = ReplaceContent(path_, bytes);
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  Reset();
  return ok;
}

}  // namespace tiloma
