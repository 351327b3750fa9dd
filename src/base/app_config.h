#pragma once

#include <cstdint>
#include <string>

namespace tiloma {

// Limits of the update file's transfer; tests shorten them to keep the suite quick.
struct UpdateTransferLimits {
  int64_t ConnectTimeoutMs = 30000;
  // A server that accepts and then stalls or trickles must not hold the main thread for ever.
  int64_t TransferTimeoutMs = 30000;
  int64_t LowSpeedBytesPerSec = 1;
  int64_t LowSpeedTimeSec = 10;
  // The update file is a few lines; anything past this is no update file.
  int64_t MaxBodyBytes = 1024 * 1024;
  int64_t MaxRedirects = 5;
};

// Addresses and paths an app uses; build settings by default, injectable for tests.
struct AppConfig {
  std::string UpdateUrl;
  std::string DownloadUrl;
  std::string AppsUrl;
  std::string DonateUrl;
  std::string FeedbackUrl;
  std::string CaFile;          // empty: the system's CA store
  std::string ExecutablePath;  // the program's own path, for the login item
  UpdateTransferLimits UpdateLimits;
};

AppConfig DefaultAppConfig();

}  // namespace tiloma
