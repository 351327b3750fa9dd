#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tiloma {

// Turns a byte stream into lines of UTF-8 text, by the child readers' decoding rules: a lead
// byte takes its continuation bytes whatever they are (only their low six bits count), a byte
// that cannot start a character becomes a space, and a line ends at a decoded line feed.
// A NUL, a surrogate and a value beyond U+10FFFF are not text a title can hold: NUL becomes a
// space, the other two U+FFFD. A line longer than `max_line_bytes` keeps its first
// `max_line_bytes` (whole characters) and drops the rest up to its line feed.
class Utf8LineDecoder {
 public:
  // Receives each complete line; returns false once it wants no more lines.
  using LineSink = std::function<bool(std::string_view line)>;

  explicit Utf8LineDecoder(size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

  // Decodes `bytes`, handing every line completed by them to `sink`. Once the sink has
  // declined, the rest of the stream is only counted.
  void Feed(std::string_view bytes, const LineSink& sink);
  // End of stream: a cut-off sequence is dropped; the unfinished line, when it holds
  // characters, is handed over as the last line.
  void Finish(const LineSink& sink);

  bool Declined() const { return declined_; }
  // The unfinished line holds all it can keep: what follows up to its line feed is dropped.
  bool LineFull() const { return line_full_; }
  // As if the sink had declined: the rest of the stream is only drained.
  void Decline() { declined_ = true; }

 private:
  void Put(uint32_t code_point, const LineSink& sink);
  void EndLine(const LineSink& sink);

  size_t max_line_bytes_;
  std::string line_;
  bool line_full_ = false;
  bool declined_ = false;
  uint32_t code_point_ = 0;
  int continuation_left_ = 0;
};

}  // namespace tiloma
