#pragma once

#include <gtest/gtest.h>

#include "base/app_config.h"
#include "support/headless_app.h"
#include "support/tls_test_server.h"

namespace tiloma::testing {

// A local HTTPS server with a certificate for 127.0.0.1 from a CA that only this test trusts
// (through `CaFile`), and a second one whose CA nobody trusts.
class UpdateServerTest : public ::testing::Test {
 protected:
  UpdateServerTest()
      : ca_("Tiloma test CA"),
        stranger_("Untrusted test CA"),
        server_(ca_.IssueServerCertificate("IP:127.0.0.1")),
        untrusted_(stranger_.IssueServerCertificate("IP:127.0.0.1")),
        wrong_name_(ca_.IssueServerCertificate("DNS:other.example")) {
    ca_file_ = dir_ / "ca.pem";
  }
  void SetUp() override {
    ASSERT_TRUE(ca_.WriteCertificate(ca_file_));
    ASSERT_TRUE(server_.Started());
    ASSERT_TRUE(untrusted_.Started());
    ASSERT_TRUE(wrong_name_.Started());
    ASSERT_TRUE(plain_.Started());
  }

  TempDir dir_;
  TestCertificateAuthority ca_;
  TestCertificateAuthority stranger_;
  std::string ca_file_;
  TlsTestServer server_;
  TlsTestServer untrusted_;
  TlsTestServer wrong_name_;
  TlsTestServer plain_;  // plain HTTP
};

}  // namespace tiloma::testing
