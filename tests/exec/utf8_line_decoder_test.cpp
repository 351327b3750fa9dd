#include "exec/utf8_line_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tiloma {
namespace {

std::vector<std::string> Decode(const std::string& bytes, size_t max_line, size_t chunk) {
  Utf8LineDecoder decoder(max_line);
  std::vector<std::string> lines;
  const auto sink = [&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  };
  for (size_t at = 0; at < bytes.size(); at += chunk)
    decoder.Feed(std::string_view(bytes).substr(at, chunk), sink);
  decoder.Finish(sink);
  return lines;
}

// The longest prefix of whole UTF-8 characters within `limit` bytes.
std::string Cut(const std::string& line, size_t limit) {
  if (line.size() <= limit)
    return line;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
    --end;
  return line.substr(0, end);
}

// Long lines skipped past their limit must end where a byte-by-byte decoding ends them: a lead
// byte that swallows a line feed as its continuation keeps the line going.
TEST(Utf8LineDecoder, FullLinesEndAtTheSameLineFeedsAsUnboundedOnes) {
  const std::string pieces[] = {
      "y",      "\n",       "\xC3\xA9", "\xE2\x82", "\xF0\x9F\x98\x80", std::string(1, '\0'),
      "\xC3\n", "\xE2\n\n", "\xFF",     "\x80"};
  uint32_t state = 12345;
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
      state = state * 1103515245u + 12345u;
      const uint32_t pick = (state >> 16) % 40;
      bytes += pick < 30 ? pieces[0] : pieces[pick - 30];
    }
    const std::vector<std::string> unbounded = Decode(bytes, bytes.size() * 4, bytes.size());
    for (size_t limit : {size_t{1}, size_t{7}, size_t{64}}) {
      for (size_t chunk : {size_t{1}, size_t{5}, size_t{4096}}) {
        std::vector<std::string> expected;
        for (const std::string& line : unbounded)
          expected.push_back(Cut(line, limit));
        std::vector<std::string> got = Decode(bytes, limit, chunk);
        // An unfinished last line that keeps nothing is not handed over.
        if (!expected.empty() && expected.back().empty() && got.size() + 1 == expected.size())
          expected.pop_back();
        EXPECT_EQ(got, expected) << "round " << round << ", limit " << limit << ", chunk " << chunk;
      }
    }
  }
}

}  // namespace
}  // namespace tiloma
