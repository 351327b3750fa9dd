#include "exec/output_normaliser.h"

#include "core/utf16_text.h"

namespace tiloma {
namespace {

constexpr char kEsc = '\x1b';

bool EndsEscapeSequence(char c) {
  return (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Removes "ESC [ ... final" sequences exactly as repeatedly removing the first one would: the
// kept prefix never holds ESC followed by "[", so the next sequence always starts either inside
// the rest or at the junction of a kept ESC and a following "[".
std::string RemoveEscapeSequences(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[' && !kept.empty() && kept.back() == kEsc) {
      kept.pop_back();
      size_t k = i + 1;
      while (k < text.size() && !EndsEscapeSequence(text[k]))
        ++k;
      if (k == text.size())
        return kept;  // an unfinished sequence cuts the text before its ESC
      i = k + 1;
      continue;
    }
    kept += c;
    ++i;
  }
  return kept;
}

// Drops every ESC, turns CR LF, LF and tab into a space and collapses runs of spaces, in one
// pass over the ESC-free text.
std::string CollapseWhiteSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_cr = false;
  auto put_space = [&out] {
    if (out.empty() || out.back() != ' ')
      out += ' ';
  };
  for (char c : text) {
    if (c == kEsc)
      continue;
    if (pending_cr) {
      pending_cr = false;
      if (c == '\n') {
        put_space();
        continue;
      }
      out += '\r';
    }
    if (c == '\r') {
      pending_cr = true;
    } else if (c == '\n' || c == '\t' || c == ' ') {
      put_space();
    } else {
      out += c;
    }
  }
  if (pending_cr)
    out += '\r';
  return out;
}

}  // namespace

std::string NormaliseOutput(std::string_view text, int64_t clean_output,
                            std::string_view empty_text) {
  std::string s = TrimSpaces(text);
  if (clean_output == 1)
    s = TrimSpaces(CollapseWhiteSpace(RemoveEscapeSequences(s)));
  if (!s.empty())
    return s;
  if (TrimSpaces(empty_text).empty())
    return "--";
  return std::string(empty_text);
}

}  // namespace tiloma
