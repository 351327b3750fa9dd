/*
 * Checks the text form of remote requests in both directions. Valid requests are formatted to a
 * line and parsed back to an equal value, so the two functions are held to each other and not to a
 * fixed spelling. The malformed lines go to the parser alone, which must return no request instead
 * of a corrected one.
 */
#include "instance/remote_request.h"

#include <gtest/gtest.h>

namespace tiloma {
namespace {

TEST(RemoteRequest, WellFormedLinesParseAndFormatBack) {
  // The edges matter here: 1 and 9999 are the ends of the switch range, spaces around a script
  // name survive, and a script may itself be named "refresh".
  const RemoteRequest cases[] = {
      {RemoteCommand::kRefresh, 0},
      {RemoteCommand::kNext, 0},
      {RemoteCommand::kPause, 0},
      {RemoteCommand::kResume, 0},
      {RemoteCommand::kSwitch, 1},
      {RemoteCommand::kSwitch, 9999},
      {RemoteCommand::kSettings, 0},
      {RemoteCommand::kQuit, 0},
      {RemoteCommand::kRefresh, 0, "2"},
      {RemoteCommand::kRefresh, 0, "Load average"},
      {RemoteCommand::kRefresh, 0, "  spaced  "},
      {RemoteCommand::kRefresh, 0, "refresh"},
      {RemoteCommand::kAttach, 0, "Load average", "script_0123456789abcdef"},
      {RemoteCommand::kAttach, 0, " spaced ", "script_0"},
  };
  for (const RemoteRequest& request : cases) {
    std::string line = FormatRemoteRequest(request);
    ASSERT_EQ(line.back(), '\n');
    // The parser takes the line without its line feed; "quit\n" is among the malformed lines
    // below.
    line.pop_back();
    EXPECT_EQ(ParseRemoteRequest(line), request) << line;
  }
}

TEST(RemoteRequest, AnythingElseIsMalformed) {
  // The explicit length of 5 keeps the NUL inside the view, where a plain literal would end at
  // "next". In "attach  Load" the two spaces leave the id empty.
  const std::string_view lines[] = {"",
                                    "Refresh",
                                    "refresh ",
                                    " refresh",
                                    "refresh\r",
                                    "switch",
                                    "switch ",
                                    "switch 0",
                                    "switch 01",
                                    "switch -1",
                                    "switch +1",
                                    "switch 10000",
                                    "switch 1 2",
                                    "switch x",
                                    "quit\n",
                                    std::string_view("next\0", 5),
                                    "attach",
                                    "attach ",
                                    "attach id",
                                    "attach id ",
                                    "attach  Load"};
  for (std::string_view line : lines) {
    EXPECT_FALSE(ParseRemoteRequest(line).has_value()) << line;
  }
}

}  // namespace
}  // namespace tiloma
