#pragma once

#include <string>

#include "base/app_config.h"

namespace tiloma {

enum class FetchError {
  kNone,
  kTimedOut,         // connect limit, whole-transfer limit or the low-speed abort
  kTooLarge,         // the body grew past its limit
  kRedirectRefused,  // a redirect to another protocol than HTTPS, or too many hops
  kTls,              // certificate or handshake
  kOther,            // name lookup, connection, protocol
};

struct FetchResult {
  FetchError Error = FetchError::kNone;
  std::string Body;  // the decoded body; empty unless Error is kNone
};

// One synchronous GET with peer and host verification, against `ca_file` or, when that is
// empty, the system's CA store. No signals are used; redirects stay on HTTPS.
FetchResult HttpsGet(const std::string& url, const std::string& ca_file,
                     const UpdateTransferLimits& limits);

}  // namespace tiloma
