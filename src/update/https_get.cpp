#include "update/https_get.h"

#include <memory>

#include "update/curl_library.h"

namespace tiloma {
namespace {

constexpr const char* kUserAgent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";

struct BodySink {
  std::string Body;
  size_t MaxBytes = 0;
  bool TooLarge = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t n = size * count;
  if (n > sink->MaxBytes - sink->Body.size()) {
    sink->TooLarge = true;
    return 0;  // anything short of n stops the transfer
  }
  sink->Body.append(data, n);
  return n;
}

struct EasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* easy) const { curl->EasyCleanup(easy); }
};

FetchError ErrorOf(CURLcode code, const BodySink& sink) {
  switch (code) {
    case CURLE_OK:
      return FetchError::kNone;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchError::kTimedOut;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      return sink.TooLarge ? FetchError::kTooLarge : FetchError::kOther;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
      return FetchError::kRedirectRefused;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FetchError::kTls;
    default:
      return FetchError::kOther;
  }
}

}  // namespace

FetchResult HttpsGet(const std::string& url, const std::string& ca_file,
                     const UpdateTransferLimits& limits) {
  FetchResult result;
  const CurlLibrary* curl = LoadCurlLibrary();
  if (!curl) {
    result.Error = FetchError::kOther;
    return result;
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl->EasyInit(), EasyDeleter{curl});
  if (!easy) {
    result.Error = FetchError::kOther;
    return result;
  }
  BodySink sink;
  sink.MaxBytes = limits.MaxBodyBytes > 0 ? static_cast<size_t>(limits.MaxBodyBytes) : 0;

  CURL* e = easy.get();
  curl->EasySetopt(e, CURLOPT_URL, url.c_str());
  curl->EasySetopt(e, CURLOPT_HTTPGET, 1L);
  curl->EasySetopt(e, CURLOPT_NOSIGNAL, 1L);
  curl->EasySetopt(e, CURLOPT_USERAGENT, kUserAgent);
  curl->EasySetopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl->EasySetopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl->EasySetopt(e, CURLOPT_MAXREDIRS, static_cast<long>(limits.MaxRedirects));
  curl->EasySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl->EasySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectTimeoutMs));
  curl->EasySetopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.TransferTimeoutMs));
  curl->EasySetopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.LowSpeedBytesPerSec));
  curl->EasySetopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.LowSpeedTimeSec));
  curl->EasySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->EasySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) {
    // Only this file is trusted, not the system store besides it.
    curl->EasySetopt(e, CURLOPT_CAINFO, ca_file.c_str());
    curl->EasySetopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl->EasySetopt(e, CURLOPT_WRITEFUNCTION, CollectBody);
  curl->EasySetopt(e, CURLOPT_WRITEDATA, &sink);

  result.Error = ErrorOf(curl->EasyPerform(e), sink);
  if (result.Error == FetchError::kNone)
    result.Body = std::move(sink.Body);
  return result;
}

}  // namespace tiloma
