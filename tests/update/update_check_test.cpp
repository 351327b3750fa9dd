/*
 * Runs the update command from the HTTP request to the alert the user sees. The fixture points the
 * app's configuration at the local HTTPS server, and a test chooses the reply, runs
 * CheckForUpdates and looks at the alerts, events and state it leaves. A file that can be read
 * posts an update event, and handling that event shows the alert; a failed check shows its own
 * alert before CheckForUpdates returns. AnnouncedVersion carries over from one check to the next
 * and decides whether the same file counts as news again.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <set>

#include "app/event_loop.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "settingswindow/settings_window.h"
#include "support/update_server_fixture.h"

namespace tiloma {
namespace {

using testing::HeadlessApp;
using testing::TestResponse;

constexpr const char* kPath = "/resources/Tiloma.udt";

class UpdateCheck : public testing::UpdateServerTest {
 protected:
  // The base class is built first, so the server already has its port when Url is called. Only the
  // path of the CA file is copied here; SetUp writes the file before the test body runs.
  UpdateCheck() {
    h.app.config.UpdateUrl = server_.Url(kPath);
    h.app.config.DownloadUrl = "https://tiloma.test/resources/Tiloma.zip";
    h.app.config.CaFile = ca_file_;
    // A stalled server is given up after about a second, which keeps the failure cases short.
    h.app.config.UpdateLimits.LowSpeedTimeSec = 1;
    h.app.config.UpdateLimits.TransferTimeoutMs = 5000;
    // Several tests compare alerts with literal English text, so the language is fixed here; the
    // language tests load another table over it.
    UseStrings(h.app, LoadStringTable("en"));
  }

  // A later call in the same test replaces the reply, which is how a test moves the server from
  // one version to the next.
  void Serve(const std::string& file) { server_.Route(kPath, TestResponse::Text(file)); }

  // Runs the menu command and returns the update events it posted.
  std::vector<EventKind> Check() {
    // The events are collected but not dispatched, so no update alert appears and the state stays
    // as CheckForUpdates left it. Other kinds of event are dropped. The result keeps order and
    // duplicates, so a command that posted twice would not match a one-element list.
    CheckForUpdates(h.app);
    std::vector<EventKind> posted;
    while (auto event = h.platform.FetchEvent()) {
      if (event->Kind == EventKind::kUpdateAvailable || event->Kind == EventKind::kUpToDate)
        posted.push_back(event->Kind);
    }
    return posted;
  }

  // Runs the menu command and handles what it posted, as the event loop would.
  void CheckAndHandle() {
    // An alert is shown while its event is dispatched, so an answer the test wants to give must be
    // queued before this call. Fetching anew on each pass also handles events posted by the
    // handlers themselves.
    CheckForUpdates(h.app);
    while (auto event = h.platform.FetchEvent())
      DispatchEvent(h.app, std::move(*event));
  }

  HeadlessApp h;
};

// Buttons as added: "No Thanks!" first (rightmost), then "Download Now".
constexpr size_t kNoThanks = 0;
constexpr size_t kDownloadNow = 1;

const std::vector<EventKind> kAvailable = {EventKind::kUpdateAvailable};
const std::vector<EventKind> kUpToDate = {EventKind::kUpToDate};
const std::vector<EventKind> kNothing = {};

TEST_F(UpdateCheck, RunningVersionGivesTheUpToDateBox) {
  Serve("Tiloma 1.01\n");
  CheckAndHandle();
  ASSERT_EQ(h.platform.AlertsShown().size(), 1u);
  const AlertRequest& box = h.platform.AlertsShown()[0];
  EXPECT_EQ(box.Message, "Tiloma");
  EXPECT_EQ(box.Informative, "You have the latest version 1.01\n");
  EXPECT_EQ(box.Icon, AlertIcon::kInformation);
  EXPECT_EQ(box.Buttons.size(), 1u);
  EXPECT_EQ(h.platform.BeepCount(), 1);
  EXPECT_EQ(h.platform.ActivateCount(), 1);
}

TEST_F(UpdateCheck, NewVersionGivesTheAlertWithItsNotes) {
  Serve("Tiloma 1.02\nFix A\n  \nFix B\n");
  h.platform.QueueAlertAnswer(kNoThanks);
  CheckAndHandle();
  ASSERT_EQ(h.platform.AlertsShown().size(), 1u);
  const AlertRequest& alert = h.platform.AlertsShown()[0];
  EXPECT_EQ(alert.Message, "A new version is available!");
  // The line of two spaces is dropped from the notes. The notes keep the newline after "Fix B",
  // and the alert adds one more, hence the two at the end.
  EXPECT_EQ(alert.Informative,
            "The latest Tiloma is 1.02\n\rYou have version 1.01\n\rFix A\nFix B\n\n");
  EXPECT_EQ(alert.Buttons, (std::vector<std::string>{"No Thanks!", "Download Now"}));
  EXPECT_EQ(alert.DefaultButton, kDownloadNow);
  EXPECT_EQ(alert.Icon, AlertIcon::kApplication);
  EXPECT_EQ(h.platform.BeepCount(), 1);
  EXPECT_EQ(h.platform.ActivateCount(), 1);
  EXPECT_EQ(h.app.state.ReleaseNotes, "Fix A\nFix B\n");
}

TEST_F(UpdateCheck, AlertTextsFollowTheLanguage) {
  UseStrings(h.app, LoadStringTable("de"));
  const StringTable& t = h.app.strings;
  Serve("Tiloma 1.02\n");
  CheckAndHandle();
  ASSERT_EQ(h.platform.AlertsShown().size(), 1u);
  const AlertRequest& alert = h.platform.AlertsShown()[0];
  // The expected texts below come from the loaded table itself, so they would also match if the
  // German table held the English text. This line rules that out.
  EXPECT_NE(alert.Message, "A new version is available!");
  EXPECT_EQ(alert.Message, LookupText(t, "116"));
  // Without notes, the version line's "\n\r" is followed directly by the closing newline.
  EXPECT_EQ(alert.Informative, LookupText(t, "117") + "Tiloma" + LookupText(t, "118") + "1.02\n\r" +
                                   LookupText(t, "119") + "1.01\n\r\n");
  EXPECT_EQ(alert.Buttons, (std::vector<std::string>{LookupText(t, "122"), LookupText(t, "121")}));
}

TEST_F(UpdateCheck, FileCasesReachTheMenuCommandUnchanged) {
  struct Case {
    const char* file;
    std::vector<EventKind> posted;
    const char* version;
  } cases[] = {
      {"Tiloma 1.02", kAvailable, "1.02"},
      {"Tiloma\n", kUpToDate, ""},
      {"Tiloma  1.02\n", kUpToDate, ""},
      {"Tiloma 1.02\r\nFix A\r\n", kAvailable, "1.02\r"},
      {"TilomaPro 3.0\n", kAvailable, "3.0"},
      {" Tiloma 1.02\n", kNothing, ""},
      {"\xef\xbb\xbfTiloma 1.02\n", kNothing, ""},
  };
  for (const Case& c : cases) {
    // Each case must start as a first check. After the first one, "1.02" would still be announced,
    // and the empty version of "Tiloma\n" counts as up to date only because it equals an empty
    // announcement.
    h.app.state.AnnouncedVersion.clear();
    Serve(c.file);
    EXPECT_EQ(Check(), c.posted) << c.file;
    // No event has been dispatched at this point, so the version is recorded by the check itself
    // and not by the answer to the alert.
    EXPECT_EQ(h.app.state.AnnouncedVersion, c.version) << c.file;
  }
}

TEST_F(UpdateCheck, GzipEncodedFileIsRead) {
  server_.Route(kPath, TestResponse::Gzipped("Tiloma 1.02\nFix A\n"));
  EXPECT_EQ(Check(), kAvailable);
  EXPECT_EQ(h.app.state.ReleaseNotes, "Fix A\n");
}

TEST_F(UpdateCheck, AnswersDecideWhatTheNextCheckShows) {
  auto last_alert = [&] { return h.platform.AlertsShown().back().Message; };
  Serve("Tiloma 1.02\nFix A\n");
  h.platform.QueueAlertAnswer(kDownloadNow);
  CheckAndHandle();
  EXPECT_EQ(last_alert(), "A new version is available!");
  EXPECT_EQ(h.platform.OpenedUris(),
            (std::vector<std::string>{"https://tiloma.test/resources/Tiloma.zip"}));
  EXPECT_EQ(h.app.state.AnnouncedVersion, "1.02");
  CheckAndHandle();  // the version now equals the announced one
  EXPECT_EQ(last_alert(), "Tiloma");

  Serve("Tiloma 1.03\n");
  h.platform.QueueAlertAnswer(kNoThanks);
  CheckAndHandle();
  EXPECT_EQ(last_alert(), "A new version is available!");
  // Declining sets the announced version back to the running one, so 1.03 differs from it again
  // and the next check asks once more. After the download answer above, 1.02 stayed announced and
  // the second check gave the plain box.
  EXPECT_EQ(h.app.state.AnnouncedVersion, "1.01");
  h.platform.QueueAlertAnswer(kNoThanks);
  CheckAndHandle();  // declined: asked again
  EXPECT_EQ(last_alert(), "A new version is available!");
  // Four so far: the 1.02 alert, the up-to-date box and the 1.03 alert twice.
  EXPECT_EQ(h.platform.AlertsShown().size(), 4u);
  EXPECT_EQ(h.platform.OpenedUris().size(), 1u);

  Serve("Tiloma 1.01\n");
  CheckAndHandle();
  EXPECT_EQ(last_alert(), "Tiloma");
}

// The check is always the user's own (the menu command): a failed one says so, with its
// reason in one line, and the program goes on.
TEST_F(UpdateCheck, FailedChecksSayWhyAndTheRefreshCycleGoesOn) {
  const std::string good = "Tiloma 1.02\nFix A\n";
  plain_.Route("/f", TestResponse::Text(good));
  untrusted_.Route(kPath, TestResponse::Text(good));
  server_.Route("/stall", TestResponse::StallAfterHeaders(""));
  server_.Route("/huge", TestResponse::Endless(good, 100ull << 20));
  server_.Route("/to-plain", TestResponse::Redirect(plain_.Url("/f")));
  server_.Route("/page", TestResponse::Text("<html>Not here</html>\n"));
  struct Case {
    const char* what;
    std::string url;
    const char* reason;
  } cases[] = {
      {"untrusted certificate", untrusted_.Url(kPath),
       "The server's certificate could not be verified."},
      {"stall after the headers", server_.Url("/stall"), "The server did not answer in time."},
      {"100 MiB body", server_.Url("/huge"), "The server sent more than an update file holds."},
      {"redirect to plain HTTP", server_.Url("/to-plain"),
       "The server redirected to an address that is not HTTPS."},
      {"no update file", server_.Url("/page"), "The server sent no update file."},
      {"nothing listening", "https://127.0.0.1:1/resources/Tiloma.udt",
       "The server could not be reached."},
  };
  // The refresh timer fired in the loop below belongs to the running app, so the app has to be
  // started first.
  StartUp(h.app);
  for (const Case& c : cases) {
    h.app.config.UpdateUrl = c.url;
    // Alerts add up over the cases, so each case is measured against the count before it.
    size_t shown = h.platform.AlertsShown().size();
    CheckForUpdates(h.app);
    EXPECT_EQ(h.app.state.AnnouncedVersion, "") << c.what;
    ASSERT_EQ(h.platform.AlertsShown().size(), shown + 1) << c.what;
    const AlertRequest& box = h.platform.AlertsShown().back();
    EXPECT_EQ(box.Message, "Could not check for updates") << c.what;
    EXPECT_EQ(box.Informative, std::string(c.reason) + "\n") << c.what;
    EXPECT_EQ(box.Icon, AlertIcon::kStop) << c.what;
    // The tick after the check still starts a run whose result is shown.
    int64_t presented = h.app.PresentedCount;
    h.platform.FireTimer(h.app.MainItem().RefreshTimer.Number());
    bool update_event = false;
    // Handles events until a new result has been presented, noting on the way whether the failed
    // check left an update event in the queue.
    while (h.app.PresentedCount == presented) {
      Event event = h.platform.WaitEvent();
      update_event = update_event || event.Kind == EventKind::kUpdateAvailable ||
                     event.Kind == EventKind::kUpToDate;
      DispatchEvent(h.app, std::move(event));
    }
    EXPECT_FALSE(update_event) << c.what;
  }
  ShutDown(h.app);
}

TEST_F(UpdateCheck, CheckFailedBoxSpeaksEveryLanguage) {
  h.app.config.UpdateUrl = server_.Url("/missing-route");
  std::set<std::string> messages;
  for (const char* code : {"en", "de", "fr", "es", "ja"}) {
    UseStrings(h.app, LoadStringTable(code));
    CheckForUpdates(h.app);
    ASSERT_FALSE(h.platform.AlertsShown().empty()) << code;
    const AlertRequest& box = h.platform.AlertsShown().back();
    EXPECT_EQ(box.Message, LookupText(h.app.strings, "192")) << code;
    // Needed for the next check too: for an empty string, size() - 1 wraps around to npos, which
    // is also what find returns, and the two would compare equal.
    EXPECT_FALSE(box.Informative.empty()) << code;
    EXPECT_EQ(box.Informative.find('\n'), box.Informative.size() - 1) << code;  // one line
    messages.insert(box.Message);
  }
  // Five different messages show that no language fell back to the text of another.
  EXPECT_EQ(messages.size(), 5u);
}

}  // namespace
}  // namespace tiloma
