// What the terminal platform tells the person at the terminal about a plugin's addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_platform.h"

namespace tiloma {
namespace {

// What the platform did through its two callbacks: notice lines in the order they came, and the
// argument list of each program it asked to run.
struct Recorded {
  std::vector<std::string> notices;
  std::vector<std::vector<std::string>> programs;
};

// The callbacks hold a reference to `recorded`, so it must outlive the platform; the tests declare
// it first. RunProgram reports success without starting anything.
TerminalOptions RecordingOptions(Recorded& recorded, std::string display) {
  TerminalOptions options;
  options.Display = std::move(display);
  options.Notice = [&recorded](std::string_view line) { recorded.notices.emplace_back(line); };
  options.RunProgram = [&recorded](const std::vector<std::string>& argv, std::string_view) {
    recorded.programs.push_back(argv);
    return true;
  };
  return options;
}

TEST(TerminalNotices, ControlCharactersOfAnAddressAreShownEscaped) {
  struct Case {
    std::string uri;
    std::string shown;
  };
  // The C1 case is split into two literals because a hex escape takes in as many hex digits as
  // follow: "\x9b2J" would read the 2 as part of the escape.
  const Case cases[] = {
      {"\x1b]0;owned\x07https://example.org", "\\x1b]0;owned\\x07https://example.org"},
      {"\x1b[2J", "\\x1b[2J"},
      {"a\rb\nc\x7f", "a\\x0db\\x0ac\\x7f"},
      {"\xc2\x9b"
       "2J caf\xc3\xa9",
       "\\xc2\\x9b2J caf\xc3\xa9"},  // C1 CSI; letters stay
  };
  for (const Case& c : cases) {
    Recorded recorded;
    TerminalPlatform platform(RecordingOptions(recorded, ""));
    EXPECT_FALSE(platform.OpenUri(c.uri));
    ASSERT_EQ(recorded.notices.size(), 1u);
    EXPECT_EQ(recorded.notices[0], "no desktop session to open " + c.shown);
    // The cast matters where char is signed: the bytes of "é" would be negative there and count as
    // below 0x20.
    for (char byte : recorded.notices[0])
      EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) << c.shown;
  }
}

TEST(TerminalNotices, AnAddressThatLooksLikeAnOptionNeverReachesTheOpener) {
  for (const std::string uri : {"--help", "-x", "--manual"}) {
    Recorded recorded;
    // A display is set, so the refusal comes from the leading "-" and not from a missing desktop
    // session.
    TerminalPlatform platform(RecordingOptions(recorded, ":0"));
    EXPECT_FALSE(platform.OpenUri(uri));
    EXPECT_TRUE(recorded.programs.empty()) << uri;
    ASSERT_EQ(recorded.notices.size(), 1u) << uri;
    EXPECT_EQ(recorded.notices[0], "refused to open " + uri +
                                       ": an address that starts with \"-\" would be taken as "
                                       "an option of xdg-open");
  }
  Recorded recorded;
  TerminalPlatform platform(RecordingOptions(recorded, ":0"));
  // A "-" further on is no option. The address is passed as one argument of its own.
  EXPECT_TRUE(platform.OpenUri("https://example.org/a-b"));
  ASSERT_EQ(recorded.programs.size(), 1u);
  EXPECT_EQ(recorded.programs[0],
            (std::vector<std::string>{"xdg-open", "https://example.org/a-b"}));
}

}  // namespace
}  // namespace tiloma
