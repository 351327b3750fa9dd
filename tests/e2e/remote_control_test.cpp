/*
 * Drives a running instance from outside, mostly by starting the program again with a command flag
 * and sometimes by writing to its socket directly. Instance holds the long-running process, while
 * RunTiloma makes the short calls in the same session, which is how they find each other. Tests
 * that need an instance wait for its first title before sending anything. The others cover a
 * missing instance, bad flags, and sockets whose mode or owner makes the sender refuse them. Exit
 * status 1 stands for a command that could not be carried out, 2 for wrong usage.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>

#include "base/unique_fd.h"
#include "support/instance_e2e.h"
#include "support/socket_peer.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::Finished;
using testing::InstanceSession;
using testing::RunTiloma;
using testing::WaitForTitleStarting;

// A title is the prefix followed by the output, so "A:", "B:" and "C:" tell which script ran.
// Their order gives the numbers 1 to 3 that --switch takes.
const std::vector<testing::TestScript> kThreeScripts = {
    {"one", "A:", "echo 1"}, {"two", "B:", "echo 2"}, {"three", "C:", "echo 3"}};

// A running instance: by default the tray (a plain start, which runs in terminal mode without
// a desktop session).
struct Instance {
  explicit Instance(const InstanceSession& session, std::vector<std::string> args = {})
      : child(WithBinary(std::move(args)), session.Environment()) {}
  // The argument list given to ChildProgram starts with the binary itself.
  static std::vector<std::string> WithBinary(std::vector<std::string> args) {
    args.insert(args.begin(), TILOMA_BINARY);
    return args;
  }
  ChildProgram child;
};

TEST(RemoteControl, ASecondPlainStartHandsOverAndExitsZero) {
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  Instance instance(session);
  // The first start must be up before the second; otherwise the second could find nobody to hand
  // over to and become the instance itself.
  ASSERT_TRUE(WaitForTitleStarting(instance.child, "A:"));
  Finished second = RunTiloma(session, {});
  EXPECT_EQ(second.Status, 0) << second.Errors;
  EXPECT_EQ(second.Output, "");  // no title of its own: it never started a tray item
  // No exit status within 200 ms means the first instance is still running after the handover.
  EXPECT_FALSE(instance.child.Wait(200ms).has_value());
  EXPECT_EQ(RunTiloma(session, {"--settings"}).Status, 0);
}

TEST(RemoteControl, EachCommandDoesWhatItsMenuItemDoes) {
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  Instance instance(session);
  ASSERT_TRUE(WaitForTitleStarting(instance.child, "A:"));
  struct Step {
    std::vector<std::string> args;
    std::string title;  // the prefix of the title that follows
  };
  // The order matters, as each step starts from the script the last one left active: A, then B, C
  // by number, and back to A. Both spellings of --switch are used. Pause and resume have no title
  // to wait for, so only their exit status is checked.
  const Step steps[] = {
      {{"--refresh"}, "A:"},  {{"--next"}, "B:"}, {{"--switch", "3"}, "C:"},
      {{"--switch=1"}, "A:"}, {{"--pause"}, ""},  {{"--resume"}, ""},
  };
  for (const Step& step : steps) {
    Finished sent = RunTiloma(session, step.args);
    EXPECT_EQ(sent.Status, 0) << step.args[0] << ": " << sent.Errors;
    if (!step.title.empty()) {
      EXPECT_TRUE(WaitForTitleStarting(instance.child, step.title)) << step.args[0];
    }
  }
  // A well-formed number with no script behind it is refused with status 1, not the 2 of a usage
  // error.
  Finished missing = RunTiloma(session, {"--switch", "7"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Errors, "tiloma: there is no script 7 (there are 3)\n");

  EXPECT_EQ(RunTiloma(session, {"--quit"}).Status, 0);
  auto status = instance.child.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // A quit must also remove the socket file.
  EXPECT_FALSE(std::filesystem::exists(session.SocketPath()));
}

TEST(RemoteControl, WithoutAnInstanceEveryCommandExitsOneWithAMessage) {
  InstanceSession session;
  for (std::vector<std::string> args : {std::vector<std::string>{"--refresh"},
                                        {"--next"},
                                        {"--pause"},
                                        {"--resume"},
                                        {"--switch", "2"},
                                        {"--settings"},
                                        {"--quit"}}) {
    Finished sent = RunTiloma(session, args);
    EXPECT_EQ(sent.Status, 1) << args[0];
    // --settings is addressed to the tray's own socket, so its message names that path; the other
    // commands name the folder of instances.
    if (args[0] == "--settings") {
      EXPECT_EQ(sent.Errors, "tiloma: the tray is not running (nothing listens on " +
                                 session.SocketPath() + ")\n");
    } else {
      EXPECT_EQ(sent.Errors,
                "tiloma: Tiloma is not running (nothing listens in " + session.Instances() + ")\n")
          << args[0];
    }
  }
}

TEST(RemoteControl, BadRemoteFlagsAreUsageErrors) {
  InstanceSession session;
  // No instance runs here, so a flag taken as valid would exit 1; status 2 shows that the
  // arguments themselves were refused. Script numbers start at 1, which makes 0 an error.
  for (std::vector<std::string> args : {std::vector<std::string>{"--switch"},
                                        {"--switch", "0"},
                                        {"--switch", "x"},
                                        {"--refresh", "--next"},
                                        {"--refresh", "--terminal"},
                                        {"--json"}}) {
    EXPECT_EQ(RunTiloma(session, args).Status, 2) << args[0];
  }
}

TEST(RemoteControl, SocketsOthersCouldReachAreRefused) {
  struct Case {
    const char* name;
    mode_t folder_mode;
    mode_t socket_mode;
    bool other_owner;
    const char* reason;
  };
  // Each row has one thing wrong and the rest in order, so the reason in the message can come only
  // from that.
  const Case cases[] = {
      {"open socket", 0700, 0666, false, "has mode 0666, not 0600"},
      {"open folder", 0777, 0600, false, "is writable by others (mode 0777)"},
      {"other user", 0700, 0600, true, "belongs to another user"},
  };
  for (const Case& c : cases) {
    if (c.other_owner && geteuid() != 0)
      continue;  // only root can hand a socket to someone else
    InstanceSession session;
    std::filesystem::create_directory(session.Instances());
    chmod(session.Instances().c_str(), 0700);
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, session.SocketPath().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The socket really listens, so the failure cannot be taken for an instance that is not
    // running. Nothing accepts, because the sender must refuse first.
    ASSERT_EQ(listen(listener.Get(), 8), 0);
    // bind creates the socket file with a mode that depends on the umask, so the mode under test
    // is set afterwards. The folder mode goes to the runtime folder, while the instances folder
    // keeps 0700.
    chmod(session.SocketPath().c_str(), c.socket_mode);
    chmod(session.Runtime().c_str(), c.folder_mode);
    if (c.other_owner) {
      ASSERT_EQ(chown(session.SocketPath().c_str(), 65534, 65534), 0);
    }
    Finished sent = RunTiloma(session, {"--refresh"});
    EXPECT_EQ(sent.Status, 1) << c.name;
    EXPECT_NE(sent.Errors.find("tiloma: refusing to talk to the running instance: "),
              std::string::npos)
        << c.name << ": " << sent.Errors;
    EXPECT_NE(sent.Errors.find(c.reason), std::string::npos) << c.name << ": " << sent.Errors;
  }
}

TEST(RemoteControl, MalformedAndOversizedRequestsAreIgnoredAndTheInstanceGoesOn) {
  InstanceSession session;
  session.WriteScripts(kThreeScripts);
  Instance instance(session);
  ASSERT_TRUE(WaitForTitleStarting(instance.child, "A:"));
  // Unknown words, 100000 bytes with no line end, and bytes that are not valid UTF-8.
  for (const std::string& payload :
       {std::string("next please\n"), std::string(100000, 'x'), std::string("\xff\xfe\n")}) {
    UniqueFd peer = testing::ConnectToSocket(session.SocketPath());
    ASSERT_TRUE(peer.Valid());
    // The result does not matter, since the instance may hang up before taking all of it.
    // MSG_NOSIGNAL keeps that from killing the test with SIGPIPE.
    ssize_t ignored = send(peer.Get(), payload.data(), payload.size(), MSG_NOSIGNAL);
    (void)ignored;
    // Ends the request, so the instance does not wait for more, while the reading side stays open.
    shutdown(peer.Get(), SHUT_WR);
    char answer[16];
    // 0 is a closed connection and -1 an error such as a reset; a positive count would mean that
    // the instance answered.
    EXPECT_LE(read(peer.Get(), answer, sizeof(answer)), 0);
  }
  EXPECT_EQ(RunTiloma(session, {"--next"}).Status, 0);
  EXPECT_TRUE(WaitForTitleStarting(instance.child, "B:"));
}

TEST(RemoteControl, ABurstOfRefreshesRunsOneAtATimeAndTheInstanceStaysResponsive) {
  InstanceSession session;
  std::string log = session.dir / "runs.log";
  // Each run writes "start", sleeps 50 ms and writes "end", so overlapping runs would show as two
  // starts in a row.
  session.WriteScripts(
      {{"logged",
        "A:", "echo start >> '" + log + "'; sleep 0.05; echo end >> '" + log + "'; echo done"},
       {"other", "B:", "echo 2"}});
  Instance instance(session);
  ASSERT_TRUE(WaitForTitleStarting(instance.child, "A:"));
  int answered = 0;
  for (int i = 0; i < 1000; ++i) {
    // A new connection for each request; one that fails is skipped without being counted, and the
    // total below then falls short of 1000.
    UniqueFd peer = testing::ConnectToSocket(session.SocketPath());
    if (!peer.Valid())
      continue;
    if (send(peer.Get(), "refresh\n", 8, MSG_NOSIGNAL) != 8)
      continue;
    char answer[8];
    if (read(peer.Get(), answer, sizeof(answer)) == 3)
      ++answered;
  }
  EXPECT_EQ(answered, 1000);
  // Still responsive: the switch is handled at once and saved (its run may be dropped while
  // the burst's last run is in progress, as a menu switch's would be).
  Finished next = RunTiloma(session, {"--next"}, 10s);
  EXPECT_EQ(next.Status, 0) << next.Errors;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // ActiveIndex counts from 0, so the second script is saved as 1. The file is polled because
  // --next may return before the settings are written.
  while (testing::ReadFile(testing::SettingsPathIn(session.dir)).find("ActiveIndex = 1\n") ==
             std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  // Read again after the loop, so running out of time fails here.
  EXPECT_NE(testing::ReadFile(testing::SettingsPathIn(session.dir)).find("ActiveIndex = 1\n"),
            std::string::npos);
  // The logged script is no longer active: let its last run end before quitting, since a quit
  // stops a run in progress.
  deadline = std::chrono::steady_clock::now() + 10s;
  while (!testing::ReadFile(log).ends_with("end\n") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(RunTiloma(session, {"--quit"}).Status, 0);
  ASSERT_TRUE(instance.child.Wait(10s).has_value());

  std::ifstream in(log);
  // The log must alternate strictly: expected flips after each line, and the first line out of
  // turn ends the test.
  std::string line, expected = "start";
  int runs = 0;
  while (std::getline(in, line)) {
    ASSERT_EQ(line, expected) << "two runs overlapped";
    expected = expected == "start" ? "end" : "start";
    runs += line == "start";
  }
  // Requests that arrive during a run need not each get their own, so only a lower bound is
  // checked, not 1000 runs.
  EXPECT_GE(runs, 2);  // the first run and at least one of the burst
  // Back at "start" means the last run also wrote its "end".
  EXPECT_EQ(expected, "start");
}

}  // namespace
}  // namespace tiloma
