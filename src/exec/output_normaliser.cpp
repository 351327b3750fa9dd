#include "exec/output_normaliser.h"

#include "base/utf8_text.h"

namespace tiloma {
namespace {

constexpr char kEsc = '\x1b';

bool EndsEscapeSequence(char c) {
  return (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Removes "ESC [ ... final" sequences exactly as repeatedly removing the first one would: the
// kept prefix never holds ESC followed by "[", so the next sequence always starts either inside
// the rest or at the junction of a kept ESC and a following "[". Writes into a buffer of the
// input's size (the text only shrinks).
std::string RemoveEscapeSequences(std::string_view text) {
  std::string kept(text.size(), '\0');
  char* out = kept.data();
  size_t used = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '[' && used > 0 && out[used - 1] == kEsc) {
      --used;
      size_t k = i + 1;
      while (k < n && !EndsEscapeSequence(text[k]))
        ++k;
      if (k == n)
        break;  // an unfinished sequence cuts the text before its ESC
      i = k + 1;
      continue;
    }
    out[used++] = c;
    ++i;
  }
  kept.resize(used);
  return kept;
}

// Drops every ESC, turns CR LF, LF and tab into a space and collapses runs of spaces, in one
// pass over the ESC-free text.
std::string CollapseWhiteSpace(std::string_view text) {
  std::string collapsed(text.size(), '\0');
  char* out = collapsed.data();
  size_t used = 0;
  bool pending_cr = false;
  for (char c : text) {
    if (c == kEsc)
      continue;
    if (pending_cr) {
      pending_cr = false;
      if (c == '\n') {
        if (used == 0 || out[used - 1] != ' ')
          out[used++] = ' ';
        continue;
      }
      out[used++] = '\r';
    }
    if (c == '\r') {
      pending_cr = true;
    } else if (c == '\n' || c == '\t' || c == ' ') {
      if (used == 0 || out[used - 1] != ' ')
        out[used++] = ' ';
    } else {
      out[used++] = c;
    }
  }
  if (pending_cr)
    out[used++] = '\r';
  collapsed.resize(used);
  return collapsed;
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
