/*
 * Provides a loopback HTTP server, with or without TLS, and the throwaway certificate authority
 * that signs its identity. A test creates an authority, issues a server certificate, passes it to
 * the server and registers responses by path. One thread accepts and serves connections one after
 * another: handshake, request head, lookup, response, close. Routes, recorded requests and the
 * handshake failure count are shared with the test's thread under one mutex. A wake pipe ends both
 * the accept loop and the waits inside the stalling and trickling responses.
 */
#include "support/tls_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tiloma::testing {

// Owns both OpenSSL objects. Freeing null is allowed, so a half-built pair can be dropped at any
// point in MakeCertificate.
struct TlsKeyAndCertificate {
  EVP_PKEY* Key = nullptr;
  X509* Certificate = nullptr;
  ~TlsKeyAndCertificate() {
    X509_free(Certificate);
    EVP_PKEY_free(Key);
  }
};

namespace {

constexpr int kSocketTimeoutSec = 20;  // a stuck peer must not hang the suite
constexpr int kTrickleGapMs = 100;

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells OpenSSL which certificates "hash" and "keyid" values are computed from; for
  // a self-signed certificate both are the same object.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext)
    return false;
  // X509_add_ext stores a copy, so the extension is freed here whether or not adding it worked.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Without an issuer the result is a self-signed authority and `alt_names` is unused; with one it
// is a server certificate signed by the issuer's key. Any failed extension or signature gives
// null.
std::unique_ptr<TlsKeyAndCertificate> MakeCertificate(const std::string& common_name,
                                                      const TlsKeyAndCertificate* issuer,
                                                      const std::string& alt_names) {
  // Shared by all authorities in the process, so two certificates from one issuer do not carry the
  // same serial number.
  static long serial = 1;
  auto made = std::make_unique<TlsKeyAndCertificate>();
  made->Key = EVP_EC_gen("P-256");
  made->Certificate = X509_new();
  X509* cert = made->Certificate;
  if (!made->Key || !cert)
    return nullptr;
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Valid from an hour ago until a day ahead, which tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, made->Key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  X509* issuer_cert = issuer ? issuer->Certificate : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  // The subject key identifier must come first: a self-signed certificate is its own issuer, and
  // "keyid:always" reads that identifier from the issuer.
  bool ok = AddExtension(cert, issuer_cert, NID_subject_key_identifier, "hash") &&
            AddExtension(cert, issuer_cert, NID_authority_key_identifier, "keyid:always");
  if (issuer) {
    ok = ok && AddExtension(cert, issuer_cert, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert, issuer_cert, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert, issuer_cert, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert, issuer_cert, NID_subject_alt_name, alt_names);
  } else {
    ok = ok && AddExtension(cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  EVP_PKEY* signer = issuer ? issuer->Key : made->Key;
  // Signing comes last because the signature covers all fields and extensions set above.
  if (!ok || X509_sign(cert, signer, EVP_sha256()) == 0)
    return nullptr;
  return made;
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own format.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The buffer holds the worst case, so the single deflate call with Z_FINISH can complete; it is
  // cut to the bytes produced afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& common_name)
    : ca_(MakeCertificate(common_name, nullptr, "")) {}

TestCertificateAuthority::~TestCertificateAuthority() = default;

bool TestCertificateAuthority::WriteCertificate(const std::string& path) const {
  if (!ca_)
    return false;
  FILE* file = std::fopen(path.c_str(), "we");
  if (!file)
    return false;
  bool ok = PEM_write_X509(file, ca_->Certificate) == 1;
  // fclose runs first so that the file is closed even when the PEM write failed, and a failed
  // final flush counts as failure too.
  return std::fclose(file) == 0 && ok;
}

// `alt_names` uses OpenSSL's syntax, such as "DNS:localhost". Url() names the server by IP
// address, so a client that verifies it needs a matching IP entry here.
std::shared_ptr<TlsKeyAndCertificate> TestCertificateAuthority::IssueServerCertificate(
    const std::string& alt_names) const {
  if (!ca_)
    return nullptr;
  return MakeCertificate("Tiloma test server", ca_.get(), alt_names);
}

TestResponse TestResponse::Text(std::string body) {
  TestResponse r;
  r.Body = std::move(body);
  return r;
}

TestResponse TestResponse::Gzipped(const std::string& body) {
  TestResponse r;
  r.Headers.push_back("Content-Encoding: gzip");
  r.Body = Gzip(body);
  return r;
}

TestResponse TestResponse::Redirect(const std::string& location) {
  TestResponse r;
  r.Status = "302 Found";
  r.Headers.push_back("Location: " + location);
  r.Body = "moved";
  return r;
}

TestResponse TestResponse::StallAfterHeaders(std::string start) {
  TestResponse r;
  r.Body = std::move(start);
  r.BodyTail = Tail::kStall;
  return r;
}

TestResponse TestResponse::Trickle(std::string start) {
  TestResponse r;
  r.Body = std::move(start);
  r.BodyTail = Tail::kTrickle;
  return r;
}

TestResponse TestResponse::Endless(std::string start, uint64_t bytes) {
  TestResponse r;
  r.Body = std::move(start);
  r.BodyTail = Tail::kEndless;
  r.EndlessBytes = bytes;
  return r;
}

// One accepted connection, over TLS or plain.
struct TlsTestServer::Connection {
  UniqueFd Socket;
  SSL* Tls = nullptr;
  ~Connection() {
    if (Tls) {
      // The destructor's body runs before `Socket` is destroyed, so the closing alert still has an
      // open descriptor to go out on.
      SSL_shutdown(Tls);
      SSL_free(Tls);
    }
  }
  // Loops until everything is sent, since a single call may take only part. False means an error,
  // a timeout or a closed peer.
  bool Write(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n;
      if (Tls) {
        // SSL_write takes an int length, so each call is capped at 1 MiB.
        int w = SSL_write(Tls, data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
        n = w;
      } else {
        // MSG_NOSIGNAL covers plain sockets only; TLS writes depend on the signal mask that Serve
        // sets.
        n = send(Socket.Get(), data, size, MSG_NOSIGNAL);
      }
      if (n <= 0)
        return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  ssize_t Read(char* buffer, size_t size) {
    if (Tls)
      return SSL_read(Tls, buffer, static_cast<int>(size));
    return recv(Socket.Get(), buffer, size, 0);
  }
};

// Null `identity` means plain HTTP. Each early return leaves the thread unstarted, which the
// destructor checks through joinable().
TlsTestServer::TlsTestServer(std::shared_ptr<TlsKeyAndCertificate> identity)
    : identity_(std::move(identity)) {
  if (identity_) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate(ctx, identity_->Certificate) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity_->Key) != 1) {
      SSL_CTX_free(ctx);
      return;
    }
    ssl_ctx_ = ctx;
  }
  listener_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port in `address` is zero, so the kernel picks a free one and getsockname then writes it
  // back into `address`. Tests running in parallel therefore do not compete for a fixed port.
  if (!listener_.Valid() || bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), length) ||
      listen(listener_.Get(), 16) ||
      getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length))
    return;
  port_ = ntohs(address.sin_port);
  // The pipe must exist before the thread starts, because Serve polls its read end from the first
  // round.
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0)
    return;
  wake_read_.Reset(wake[0]);
  wake_write_.Reset(wake[1]);
  thread_ = std::thread([this] { Serve(); });
}

TlsTestServer::~TlsTestServer() {
  if (thread_.joinable()) {
    // The byte is never read, so the pipe stays readable: a response waiting in SendResponse sees
    // it, and then Serve sees it as well.
    char byte = 1;
    (void)!write(wake_write_.Get(), &byte, 1);
    thread_.join();
  }
  // Freed after the join, as the thread creates its TLS sessions from this context.
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::string TlsTestServer::Url(const std::string& path) const {
  return std::string(identity_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsTestServer::Route(const std::string& path, TestResponse response) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier response for the same path and takes effect from the next lookup.
  routes_[path] = std::move(response);
}

std::vector<RecordedRequest> TlsTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int TlsTestServer::HandshakesFailed() const {
  std::lock_guard lock(mutex_);
  return handshakes_failed_;
}

void TlsTestServer::Serve() {
  // Writes to a client that gave up must fail here, not kill the test binary.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask belongs to this thread alone, so the rest of the test binary keeps its own signal
  // handling.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  for (;;) {
    pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {wake_read_.Get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0)
      continue;
    // Checked before the listener, so a stop request wins over a client that is already waiting.
    if (fds[1].revents != 0)
      return;
    if (fds[0].revents & POLLIN) {
      UniqueFd client(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      // Handled on this thread, so a stalled response keeps later clients waiting in the listen
      // backlog.
      if (client.Valid())
        HandleConnection(std::move(client));
    }
  }
}

void TlsTestServer::HandleConnection(UniqueFd client) {
  timeval limit{kSocketTimeoutSec, 0};
  // Set before the handshake, so the limits bound SSL_accept as well as later reads and writes.
  setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  setsockopt(client.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  Connection connection;
  connection.Socket = std::move(client);
  if (ssl_ctx_) {
    connection.Tls = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(connection.Tls, connection.Socket.Get());
    if (SSL_accept(connection.Tls) != 1) {
      // OpenSSL's error queue is per thread; entries left behind could distort the result of a
      // later connection.
      ERR_clear_error();
      SSL_free(connection.Tls);
      // Null keeps Connection's destructor from shutting down and freeing the session a second
      // time.
      connection.Tls = nullptr;
      std::lock_guard lock(mutex_);
      ++handshakes_failed_;
      return;
    }
  }
  std::string request;
  char buffer[4096];
  // Reads up to the blank line that ends the headers, or until 64 KiB have arrived. A request body
  // is not waited for or recorded.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = connection.Read(buffer, sizeof(buffer));
    if (n <= 0)
      return;
    request.append(buffer, static_cast<size_t>(n));
  }
  RecordedRequest recorded;
  size_t line_end = request.find("\r\n");
  std::string first = request.substr(0, line_end);
  size_t space1 = first.find(' ');
  size_t space2 = first.find(' ', space1 + 1);
  if (space1 != std::string::npos && space2 != std::string::npos)
    recorded.Path = first.substr(space1 + 1, space2 - space1 - 1);
  size_t at = line_end + 2;
  while (at < request.size()) {
    size_t end = request.find("\r\n", at);
    // A line end right at the start of a line is the blank line after the headers.
    if (end == std::string::npos || end == at)
      break;
    std::string line = request.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      size_t value = line.find_first_not_of(' ', colon + 1);
      // Names are stored in lower case, so tests look them up that way. Leading spaces of the
      // value are dropped, and a repeated header keeps its last value.
      recorded.Headers[name] = value == std::string::npos ? "" : line.substr(value);
    }
    at = end + 2;
  }
  TestResponse response;
  {
    std::lock_guard lock(mutex_);
    // Recorded before anything is sent, so a test that has its response also finds the request in
    // Requests().
    requests_.push_back(recorded);
    auto it = routes_.find(recorded.Path);
    if (it != routes_.end()) {
      // Copied, so a slow or stalled response is sent without holding the mutex and the test can
      // still call Route or Requests.
      response = it->second;
    } else {
      response.Status = "404 Not Found";
      response.Body = "not found";
    }
  }
  SendResponse(connection, response);
}

bool TlsTestServer::SendResponse(Connection& connection, const TestResponse& response) {
  // The length announced to the client. Stalling and trickling promise 100000 bytes beyond the
  // body: "abc" is announced as 100003, so the client keeps expecting more.
  uint64_t length = response.Body.size();
  if (response.BodyTail == TestResponse::Tail::kStall ||
      response.BodyTail == TestResponse::Tail::kTrickle)
    length += 100000;
  if (response.BodyTail == TestResponse::Tail::kEndless)
    length = std::max<uint64_t>(length, response.EndlessBytes);
  std::string head = "HTTP/1.1 " + response.Status +
                     "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
  for (const std::string& header : response.Headers)
    head += header + "\r\n";
  head += "\r\n";
  if (!connection.Write(head) || !connection.Write(response.Body))
    return false;

  // Waits up to `ms` and returns false when the time simply ran out, which is the signal for
  // trickling to send its next byte.
  auto wait_for_stop = [&](int ms) {
    pollfd fds[2] = {{wake_read_.Get(), POLLIN, 0}, {connection.Socket.Get(), POLLIN, 0}};
    poll(fds, 2, ms);
    // Stopping, or the client closed (or sent something: it is done with the response).
    return fds[0].revents != 0 || fds[1].revents != 0;
  };
  switch (response.BodyTail) {
    case TestResponse::Tail::kNone:
      return true;
    case TestResponse::Tail::kStall:
      // Sends nothing more; returning then closes the connection with the promised bytes still
      // missing.
      wait_for_stop(kSocketTimeoutSec * 1000);
      return true;
    case TestResponse::Tail::kTrickle:
      // One byte per 100 ms keeps the transfer alive without real progress, so an idle timeout
      // does not fire but a total one can. The count matches the 100000 extra bytes announced.
      for (uint64_t sent = 0; sent < 100000; ++sent) {
        if (wait_for_stop(kTrickleGapMs) || !connection.Write("x"))
          return false;
      }
      return true;
    case TestResponse::Tail::kEndless: {
      std::string chunk(64 * 1024, 'x');
      // A start of 10 bytes with EndlessBytes 200000 leaves 199990: three full chunks of 65536 and
      // a last one of 3382. If the start is already longer than EndlessBytes, nothing is left to
      // send.
      uint64_t left = length - response.Body.size();
      while (left > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        if (!connection.Write(chunk.data(), n))
          return false;
        left -= n;
      }
      return true;
    }
  }
  return true;
}

}  // namespace tiloma::testing
