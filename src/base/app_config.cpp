#include "base/app_config.h"

#include <unistd.h>

#include <climits>

#include "build_config.h"

namespace tiloma {

AppConfig DefaultAppConfig() {
  AppConfig config;
  config.UpdateUrl = build::kUpdateUrl;
  config.DownloadUrl = build::kDownloadUrl;
  config.AppsUrl = build::kAppsUrl;
  config.DonateUrl = build::kDonateUrl;
  config.FeedbackUrl = build::kFeedbackUrl;
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n > 0)
    config.ExecutablePath.assign(path, static_cast<size_t>(n));
  return config;
}

}  // namespace tiloma
