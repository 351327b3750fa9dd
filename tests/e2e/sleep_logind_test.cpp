/*
 * Runs the real binary in terminal mode on a private message bus and takes each title line it
 * prints as the sign of a script run. One test plays logind on that bus and checks which sleep
 * signals lead to a run; the other starts the program with no bus to reach.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/instance_e2e.h"
#include "support/stand_in_logind.h"

namespace tiloma {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::InstanceSession;

// Title lines that arrive within `span`.
int TitlesWithin(ChildProgram& child, std::chrono::milliseconds span) {
  int titles = 0;
  auto until = std::chrono::steady_clock::now() + span;
  for (;;) {
    // The deadline is fixed once, so each read gets only what is left: with a 500 ms span, a title
    // at 200 ms leaves 300 ms for the next.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !child.ReadLine(left))
      return titles;
    ++titles;
  }
}

TEST(SleepWatch, LogindReportingTheEndOfASleepRunsTheScriptOnceAtOnce) {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0)
    GTEST_SKIP() << "no dbus-daemon";
  InstanceSession session;
  testing::PrivateBus bus(session.dir);
  ASSERT_FALSE(bus.Address().empty());
  testing::StandInLogind logind(bus.Address());
  ASSERT_TRUE(logind.Ok());
  // Has to be set before Environment() is called for the child below.
  session.system_bus = bus.Address();
  session.WriteScripts({{"one", "A:", "echo 1"}});

  ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, session.Environment());
  // Takes the startup title off the output, so the counts below start from zero.
  ASSERT_TRUE(testing::WaitForTitleStarting(tiloma, "A:"));
  ASSERT_TRUE(logind.WaitUntilAsked(20s));

  // Someone else on the bus sends the same signal to the instance alone: ignored.
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* forger = dbus_connection_open_private(bus.Address().c_str(), &error);
  ASSERT_TRUE(forger && dbus_bus_register(forger, &error));
  std::string asker = logind.Asker();
  // Carries the same false that brings a run further down, so only the sender differs.
  testing::StandInLogind::SendPrepareForSleep(forger, false, asker.c_str());
  EXPECT_EQ(TitlesWithin(tiloma, 500ms), 0);
  // libdbus requires a private connection to be closed before its last reference is dropped.
  dbus_connection_close(forger);
  dbus_connection_unref(forger);
  dbus_error_free(&error);

  logind.EmitPrepareForSleep(true);  // going to sleep: nothing yet
  EXPECT_EQ(TitlesWithin(tiloma, 300ms), 0);
  logind.EmitPrepareForSleep(false);
  EXPECT_TRUE(testing::WaitForTitleStarting(tiloma, "A:", 10s));
  // The wait above consumed the one expected title; another here would mean a second run.
  EXPECT_EQ(TitlesWithin(tiloma, 500ms), 0);

  tiloma.Signal(SIGTERM);
  auto status = tiloma.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0) << tiloma.ReadAllErrors();
}

TEST(SleepWatch, WithoutASystemBusTheInstanceRunsAsBefore) {
  InstanceSession session;  // its bus address names a socket that does not exist
  session.WriteScripts({{"one", "A:", "echo 1"}});
  ChildProgram tiloma({TILOMA_BINARY, "--terminal"}, session.Environment());
  ASSERT_TRUE(testing::WaitForTitleStarting(tiloma, "A:"));
  tiloma.Signal(SIGTERM);
  auto status = tiloma.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // A missing bus must not be reported on the error stream either.
  EXPECT_EQ(tiloma.ReadAllErrors(), "");
}

}  // namespace
}  // namespace tiloma
