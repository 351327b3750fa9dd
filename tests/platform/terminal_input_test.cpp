#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/ids.h"
#include "platform/terminal/terminal_platform.h"

namespace tiloma {
namespace {

TEST(ClickEvent, ButtonsMapToTheMenuCommandsAndEverythingElseIsIgnored) {
  struct Case {
    std::string line;
    std::optional<int64_t> command;
  };
  const Case cases[] = {
      {R"({"name":"tiloma","instance":"","button":1,"x":1186,"y":13})", kMenuRefreshNow},
      {R"({"button":2})", kMenuSettings},
      {R"({"button":3,"modifiers":["Shift"]})", kMenuRunNext},
      {R"(,{"name":"tiloma","button":1})", kMenuRefreshNow},  // i3bar's array, later events
      {R"([{"button":3}  )", kMenuRunNext},                   // its first line, on one line
      {"  {\"button\":1}\r", kMenuRefreshNow},
      {R"({"button":4})", kMenuRunPrevious},  // the wheel up
      {R"({"button":5})", kMenuRunNext},      // and down
      {R"({"button":6})", std::nullopt},      // the horizontal wheel
      {R"({"button":8})", std::nullopt},      // a side button
      {R"({"button":0})", std::nullopt},
      {R"({"button":-1})", std::nullopt},
      {R"({"button":"1"})", std::nullopt},
      {R"({"button":1.5})", std::nullopt},
      {R"({"button":true})", std::nullopt},
      {R"({"x":1,"y":2})", std::nullopt},
      {R"({"button":1)", std::nullopt},
      {R"({"button":1}{"button":3})", std::nullopt},
      {R"([1,2,3])", std::nullopt},
      {"[", std::nullopt},
      {",", std::nullopt},
      {"", std::nullopt},
      {"6", std::nullopt},  // an id is ParseCommandId's
      {"{\"button\":1,\"name\":\"\xff\xfe\"}", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseClickEvent(c.line), c.command) << c.line;
}

// A terminal platform reading `fd`, with the titles' writer under the test's control.
struct TerminalFixture {
  explicit TerminalFixture(int command_fd, int title_fd = -1,
                           std::function<bool(std::string_view)> on_title = {}) {
    TerminalOptions options;
    options.CommandFd = command_fd;
    options.TitleFd = title_fd;
    options.OnTitle = std::move(on_title);
    platform = std::make_unique<TerminalPlatform>(std::move(options));
  }
  // The menu commands queued once the input was read.
  std::vector<int64_t> Commands() {
    // Each fetch serves the descriptors once, without waiting; the input is all written
    // already, so a run of empty fetches means it has all been read.
    std::vector<int64_t> ids;
    for (int empty = 0; empty < 16;) {
      auto event = platform->FetchEvent();
      if (!event) {
        ++empty;
        continue;
      }
      empty = 0;
      if (event->Kind == EventKind::kMenuCommand)
        ids.push_back(event->Id);
    }
    return ids;
  }
  std::unique_ptr<TerminalPlatform> platform;
};

TEST(TerminalInput, IdsAndClicksAreQueuedInOrderAndALineOverFourKibIsSkipped) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  TerminalFixture terminal(pipe_fds[0]);
  std::string input = "6\n{\"button\":3}\n";
  input += "{\"button\":1}" + std::string(4096, ' ') + "\n";  // a click, but too long
  input += std::string(4000, ' ') + "5\n";                    // long, but within the bound
  input += "garbage\n15";                                     // the last line needs no feed
  ASSERT_EQ(write(pipe_fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(pipe_fds[1]);
  EXPECT_EQ(terminal.Commands(), (std::vector<int64_t>{6, 3, 5, 15}));
  close(pipe_fds[0]);
}

TEST(TerminalOutput, AReaderThatWentAwayQueuesTheQuitOnce) {
  // The hang-up seen by the loop, before any title is written.
  {
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    TerminalFixture terminal(-1, pipe_fds[1], [](std::string_view) { return true; });
    EXPECT_EQ(terminal.Commands(), std::vector<int64_t>{});
    close(pipe_fds[0]);
    EXPECT_EQ(terminal.Commands(), std::vector<int64_t>{kPlatformQuitCommand});
    EXPECT_TRUE(terminal.platform->OutputLost());
    terminal.platform->SetStatusTitle("after");
    EXPECT_EQ(terminal.Commands(), std::vector<int64_t>{});
    close(pipe_fds[1]);
  }
  // A title that could not be written (EPIPE), on an output the loop does not watch.
  {
    int writes = 0;
    TerminalFixture terminal(-1, -1, [&](std::string_view) {
      ++writes;
      return false;
    });
    terminal.platform->SetStatusTitle("one");
    terminal.platform->SetStatusTitle("two");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(terminal.Commands(), std::vector<int64_t>{kPlatformQuitCommand});
  }
}

}  // namespace
}  // namespace tiloma

namespace tiloma {
namespace {

TEST(TerminalPlatform, ABarModuleHasOneItemWhoseTitleIsTheLine) {
  std::vector<std::string> lines;
  TerminalFixture terminal(-1, -1, [&](std::string_view title) {
    lines.emplace_back(title);
    return true;
  });
  std::unique_ptr<StatusItem> item = terminal.platform->CreateStatusItem(StatusItemSpec{});
  ASSERT_NE(item, nullptr);
  StatusItemSpec another;
  another.Item = 1;
  EXPECT_EQ(terminal.platform->CreateStatusItem(another), nullptr);  // one line, one item
  item->SetTitle("42%");
  item->SetToolTip("Load");
  EXPECT_EQ(lines, std::vector<std::string>{"42%"});
  EXPECT_EQ(terminal.platform->ToolTip(), "Load");
  item.reset();
  EXPECT_NE(terminal.platform->CreateStatusItem(another), nullptr);  // once it is gone
}

}  // namespace
}  // namespace tiloma
