#pragma once

#include <string>

namespace tiloma {

// Addresses and paths an app uses; build settings by default, injectable for tests.
struct AppConfig {
  std::string UpdateUrl;
  std::string DownloadUrl;
  std::string AppsUrl;
  std::string DonateUrl;
  std::string FeedbackUrl;
  std::string CaFile;          // empty: the system's CA store
  std::string ExecutablePath;  // the program's own path, for the login item
};

AppConfig DefaultAppConfig();

}  // namespace tiloma
