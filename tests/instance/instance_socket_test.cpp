/*
 * Checks how instances share one folder of sockets and lock files, using real files under a
 * temporary runtime folder. Endpoints are computed from the folders first, and claiming one is
 * what creates its files on disk. A claim kept in a local variable stands for a running instance,
 * while one discarded at once stands for a crash. Listing, cleaning and broadcasting then start
 * from the tray's endpoint and are judged by the files left or the result returned.
 */
#include "instance/instance_socket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/headless_app.h"
#include "support/integration_pump.h"

namespace tiloma {
namespace {

// Gives each test a runtime folder of its own, so claims never meet the sockets of a real tray.
struct InstancesFolder {
  InstancesFolder() {
    std::filesystem::create_directory(dir / "run");
    // The mode is set explicitly because the one create_directory gives depends on the umask.
    chmod((dir / "run").c_str(), 0700);
    folders.Runtime = dir / "run";
  }
  std::string Folder() const { return dir / "run/tiloma"; }
  testing::TempDir dir;
  UserFolders folders;
};

TEST(InstanceFolder, EachInstanceHasItsOwnSocketAndTheTrayIsListedFirst) {
  InstancesFolder run;
  InstanceEndpoint tray = InstanceEndpointFor(run.folders);
  EXPECT_EQ(tray.SocketPath, run.Folder() + "/tray.sock");
  EXPECT_EQ(ModuleEndpointFor(run.folders, 42).SocketPath, run.Folder() + "/module-42.sock");
  EXPECT_EQ(ModuleEndpointFor(run.folders, 42).LockPath, run.Folder() + "/module-42.lock");
  EXPECT_TRUE(InstanceSockets(tray).empty());  // no folder yet

  // The three claims stay in scope to the end, so their locks are still held when the tray is
  // claimed again. The tray is claimed last, so its first place in the list cannot come from
  // creation order.
  InstanceClaim module_b = ClaimInstance(ModuleEndpointFor(run.folders, 9));
  InstanceClaim module_a = ClaimInstance(ModuleEndpointFor(run.folders, 10));
  InstanceClaim tray_claim = ClaimInstance(tray);
  ASSERT_EQ(tray_claim.Outcome, ClaimOutcome::kClaimed) << tray_claim.Error;
  ASSERT_EQ(module_a.Outcome, ClaimOutcome::kClaimed) << module_a.Error;
  struct stat info;
  ASSERT_EQ(lstat(run.Folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // After the tray the paths are in text order, not by number: "module-10" precedes "module-9"
  // because '1' sorts before '9'.
  EXPECT_EQ(InstanceSockets(tray),
            (std::vector<std::string>{run.Folder() + "/tray.sock", run.Folder() + "/module-10.sock",
                                      run.Folder() + "/module-9.sock"}));
  // A module never holds the tray's lock: a plain start still becomes the tray.
  EXPECT_EQ(ClaimInstance(tray).Outcome, ClaimOutcome::kOtherInstance);
}

TEST(InstanceFolder, WhatCrashedInstancesLeftIsRemovedAndTheLivingKeepTheirs) {
  InstancesFolder run;
  InstanceEndpoint tray = InstanceEndpointFor(run.folders);
  InstanceEndpoint live = ModuleEndpointFor(run.folders, 1);
  InstanceEndpoint crashed = ModuleEndpointFor(run.folders, 2);
  InstanceClaim live_claim = ClaimInstance(live);
  ASSERT_EQ(live_claim.Outcome, ClaimOutcome::kClaimed) << live_claim.Error;
  // Both end without removing anything, as a crash does: lock and listener close.
  ASSERT_EQ(ClaimInstance(crashed).Outcome, ClaimOutcome::kClaimed);
  ASSERT_EQ(ClaimInstance(tray).Outcome, ClaimOutcome::kClaimed);
  ASSERT_TRUE(std::filesystem::exists(crashed.SocketPath));
  // Not a socket: not ours to remove, whatever its name.
  testing::WriteFile(run.Folder() + "/notes.sock", "x");

  RemoveStaleInstances(tray);
  EXPECT_TRUE(std::filesystem::exists(live.SocketPath));
  EXPECT_TRUE(std::filesystem::exists(live.LockPath));
  EXPECT_FALSE(std::filesystem::exists(crashed.SocketPath));
  EXPECT_FALSE(std::filesystem::exists(crashed.LockPath));
  EXPECT_FALSE(std::filesystem::exists(tray.SocketPath));
  EXPECT_TRUE(std::filesystem::exists(tray.LockPath));  // the tray's lock file stays
  EXPECT_TRUE(std::filesystem::exists(run.Folder() + "/notes.sock"));

  ReleaseInstance(live);  // a clean end removes both of a module's files
  EXPECT_FALSE(std::filesystem::exists(live.SocketPath));
  EXPECT_FALSE(std::filesystem::exists(live.LockPath));
}

TEST(InstanceFolder, AFolderOthersCouldWriteIsNeitherUsedNorCleaned) {
  InstancesFolder run;
  InstanceEndpoint tray = InstanceEndpointFor(run.folders);
  // This claim ends with its statement and leaves a stale socket. Cleaning would remove it in a
  // private folder, so its survival below shows that the folder's mode stopped the cleaning.
  ASSERT_EQ(ClaimInstance(ModuleEndpointFor(run.folders, 3)).Outcome, ClaimOutcome::kClaimed);
  chmod(run.Folder().c_str(), 0777);
  RemoveStaleInstances(tray);
  EXPECT_TRUE(std::filesystem::exists(run.Folder() + "/module-3.sock"));
  InstanceClaim claim = ClaimInstance(tray);
  EXPECT_EQ(claim.Outcome, ClaimOutcome::kUnavailable);
  EXPECT_NE(claim.Error.find("writable by others (mode 0777)"), std::string::npos) << claim.Error;
  // The folder is refused as a whole, hence one problem and no accepted request.
  BroadcastResult sent = SendToEveryInstance(tray, {RemoteCommand::kRefresh, 0}, 1000);
  EXPECT_EQ(sent.Accepted, 0);
  ASSERT_EQ(sent.Problems.size(), 1u);
  EXPECT_NE(sent.Problems[0].find("refusing to talk"), std::string::npos);
}

}  // namespace
}  // namespace tiloma
