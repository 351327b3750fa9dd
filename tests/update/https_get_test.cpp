#include "update/https_get.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/update_server_fixture.h"

namespace tiloma {
namespace {

using testing::TestResponse;
using Clock = std::chrono::steady_clock;

constexpr const char* kFile = "Tiloma 1.02\nFix A\n";

class HttpsGetTest : public testing::UpdateServerTest {
 protected:
  // Reads `limits_` at the time of the call, so a test changes its limits first. Each test has a
  // fresh fixture, and the change ends with it.
  FetchResult Get(const std::string& url) { return HttpsGet(url, ca_file_, limits_); }
  UpdateTransferLimits limits_;
};

TEST(HttpsGetLimits, RealLimitsAreTheMendedOnes) {
  UpdateTransferLimits limits = DefaultAppConfig().UpdateLimits;
  EXPECT_EQ(limits.ConnectTimeoutMs, 30000);
  EXPECT_EQ(limits.TransferTimeoutMs, 30000);
  EXPECT_EQ(limits.LowSpeedBytesPerSec, 1);
  EXPECT_EQ(limits.LowSpeedTimeSec, 10);
  EXPECT_EQ(limits.MaxBodyBytes, 1024 * 1024);
  EXPECT_EQ(limits.MaxRedirects, 5);
}

TEST_F(HttpsGetTest, ReplyIsReturnedAndTheRequestCarriesItsHeaders) {
  server_.Route("/resources/Tiloma.udt", TestResponse::Text(kFile));
  FetchResult r = Get(server_.Url("/resources/Tiloma.udt"));
  EXPECT_EQ(r.Error, FetchError::kNone);
  EXPECT_EQ(r.Body, kFile);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The server stores header names in lower case. A header that was not sent would read as an
  // empty string here and fail the comparison.
  EXPECT_EQ(requests[0].Headers["user-agent"], "Mozilla/5.0 Gecko/41.0 Firefox/41.0");
  EXPECT_EQ(requests[0].Headers["accept-encoding"], "gzip");
}

TEST_F(HttpsGetTest, StatusIsNotLookedAt) {
  TestResponse missing = TestResponse::Text("Tiloma 1.02\n");
  missing.Status = "404 Not Found";
  server_.Route("/f", missing);
  EXPECT_EQ(Get(server_.Url("/f")).Body, "Tiloma 1.02\n");
}

TEST_F(HttpsGetTest, GzipBodyIsDecoded) {
  server_.Route("/f", TestResponse::Gzipped(kFile));
  FetchResult r = Get(server_.Url("/f"));
  EXPECT_EQ(r.Error, FetchError::kNone);
  EXPECT_EQ(r.Body, kFile);
}

TEST_F(HttpsGetTest, BodyPastItsLimitFailsAlsoWhenItArrivesCompressed) {
  // The limit is inclusive: 1000 bytes pass, 1001 fail. The million letters of /bomb shrink to a
  // tiny fraction on the wire, so the limit has to hold for the decoded bytes.
  limits_.MaxBodyBytes = 1000;
  server_.Route("/full", TestResponse::Text(std::string(1000, 'a')));
  server_.Route("/over", TestResponse::Text(std::string(1001, 'a')));
  server_.Route("/bomb", TestResponse::Gzipped(std::string(1000000, 'a')));
  EXPECT_EQ(Get(server_.Url("/full")).Body.size(), 1000u);
  for (const char* path : {"/over", "/bomb"}) {
    FetchResult r = Get(server_.Url(path));
    EXPECT_EQ(r.Error, FetchError::kTooLarge) << path;
    EXPECT_EQ(r.Body, "") << path;
  }
}

TEST_F(HttpsGetTest, HundredMebibyteBodyStopsAtTheRealLimit) {
  server_.Route("/huge", TestResponse::Endless(kFile, 100ull << 20));
  FetchResult r = Get(server_.Url("/huge"));
  EXPECT_EQ(r.Error, FetchError::kTooLarge);
  EXPECT_EQ(r.Body, "");
}

TEST_F(HttpsGetTest, StalledServerIsLeftByTheLowSpeedAbort) {
  // Both limits report kTimedOut, so only the elapsed time tells them apart: 1 s for low speed, 60
  // s for the whole transfer, with the check at 30 s between them.
  limits_.LowSpeedTimeSec = 1;
  limits_.TransferTimeoutMs = 60000;
  server_.Route("/stall", TestResponse::StallAfterHeaders(""));
  auto start = Clock::now();
  FetchResult r = Get(server_.Url("/stall"));
  EXPECT_EQ(r.Error, FetchError::kTimedOut);
  EXPECT_EQ(r.Body, "");
  // Well inside the whole-transfer limit: the low-speed abort ended it.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

TEST_F(HttpsGetTest, TricklingServerIsLeftByTheWholeTransferLimit) {
  // The low-speed window is longer than the 60 s checked below, so it cannot be what ends this
  // transfer in time; the 1500 ms limit must.
  limits_.LowSpeedTimeSec = 120;
  limits_.TransferTimeoutMs = 1500;
  server_.Route("/trickle", TestResponse::Trickle(kFile));
  auto start = Clock::now();
  FetchResult r = Get(server_.Url("/trickle"));
  EXPECT_EQ(r.Error, FetchError::kTimedOut);
  EXPECT_EQ(r.Body, "");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
}

TEST_F(HttpsGetTest, RedirectsStayOnHttpsAndStopAfterFiveHops) {
  plain_.Route("/f", TestResponse::Text(kFile));
  server_.Route("/to-plain", TestResponse::Redirect(plain_.Url("/f")));
  server_.Route("/hop0", TestResponse::Text(kFile));
  // /hopN redirects to the hop below it and so takes N redirects to reach the text at /hop0: /hop5
  // needs five, /hop6 one too many.
  for (int i = 1; i <= 6; ++i)
    server_.Route("/hop" + std::to_string(i),
                  TestResponse::Redirect(server_.Url("/hop" + std::to_string(i - 1))));

  FetchResult plain = Get(server_.Url("/to-plain"));
  EXPECT_EQ(plain.Error, FetchError::kRedirectRefused);
  EXPECT_EQ(plain.Body, "");
  // The target is refused before it is contacted, not after it has answered.
  EXPECT_TRUE(plain_.Requests().empty());

  FetchResult five = Get(server_.Url("/hop5"));
  EXPECT_EQ(five.Error, FetchError::kNone);
  EXPECT_EQ(five.Body, kFile);
  FetchResult six = Get(server_.Url("/hop6"));
  EXPECT_EQ(six.Error, FetchError::kRedirectRefused);
  EXPECT_EQ(six.Body, "");
}

TEST_F(HttpsGetTest, PeersThatCannotBeVerifiedGetNoRequest) {
  struct Case {
    const char* what;
    testing::TlsTestServer* server;
    std::string ca_file;
  } cases[] = {
      {"a CA nobody trusts", &untrusted_, ca_file_},
      {"a certificate for another name", &wrong_name_, ca_file_},
      {"the test CA, which the system store lacks", &server_, ""},
  };
  for (const Case& c : cases) {
    c.server->Route("/f", TestResponse::Text(kFile));
    FetchResult r = HttpsGet(c.server->Url("/f"), c.ca_file, limits_);
    EXPECT_EQ(r.Error, FetchError::kTls) << c.what;
    EXPECT_EQ(r.Body, "") << c.what;
    EXPECT_TRUE(c.server->Requests().empty()) << c.what;
  }
}

TEST_F(HttpsGetTest, ClosedPortFailsAtOnce) {
  int port = 0;
  {
    // Lives just long enough to be given a port; after the closing brace this server no longer
    // listens on it.
    testing::TlsTestServer gone;
    port = gone.Port();
  }
  FetchResult r = Get("https://127.0.0.1:" + std::to_string(port) + "/f");
  EXPECT_EQ(r.Error, FetchError::kOther);
}

}  // namespace
}  // namespace tiloma
