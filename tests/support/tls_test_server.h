#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

// A local HTTPS (or plain HTTP) server for tests, with a CA of its own: the certificates are
// made when a test starts and trusted only by that test, through the CA file it writes.
namespace tiloma::testing {

struct TlsKeyAndCertificate;  // OpenSSL objects, kept out of the tests' sight

class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::string& common_name);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  // Writes the CA certificate as PEM; false when it cannot.
  bool WriteCertificate(const std::string& path) const;
  // A server certificate for the given subject alternative names ("IP:127.0.0.1").
  std::shared_ptr<TlsKeyAndCertificate> IssueServerCertificate(const std::string& alt_names) const;

 private:
  std::unique_ptr<TlsKeyAndCertificate> ca_;
};

struct TestResponse {
  enum class Tail {
    kNone,     // the body, then the connection closes
    kStall,    // the start of the body, then nothing until the client gives up
    kTrickle,  // one byte every 100 ms, fast enough for a low-speed limit
    kEndless,  // `EndlessBytes` of body, written as long as the client reads
  };
  std::string Status = "200 OK";
  std::vector<std::string> Headers;  // "Name: value"
  std::string Body;
  Tail BodyTail = Tail::kNone;
  uint64_t EndlessBytes = 0;

  static TestResponse Text(std::string body);
  static TestResponse Gzipped(const std::string& body);
  static TestResponse Redirect(const std::string& location);
  static TestResponse StallAfterHeaders(std::string start);
  static TestResponse Trickle(std::string start);
  static TestResponse Endless(std::string start, uint64_t bytes);
};

struct RecordedRequest {
  std::string Path;
  std::map<std::string, std::string> Headers;  // names lower-cased
};

class TlsTestServer {
 public:
  // Without a certificate it speaks plain HTTP.
  explicit TlsTestServer(std::shared_ptr<TlsKeyAndCertificate> identity = nullptr);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  bool Started() const { return thread_.joinable(); }
  int Port() const { return port_; }
  // "https://127.0.0.1:port" + path (or "http://" for a plain server).
  std::string Url(const std::string& path) const;
  void Route(const std::string& path, TestResponse response);
  std::vector<RecordedRequest> Requests() const;
  int HandshakesFailed() const;

 private:
  struct Connection;
  void Serve();
  void HandleConnection(UniqueFd client);
  bool SendResponse(Connection& connection, const TestResponse& response);

  std::shared_ptr<TlsKeyAndCertificate> identity_;
  void* ssl_ctx_ = nullptr;
  UniqueFd listener_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, TestResponse> routes_;
  std::vector<RecordedRequest> requests_;
  int handshakes_failed_ = 0;
  std::thread thread_;
};

}  // namespace tiloma::testing
