/*
 * Fills the configuration from the build settings and the running program's path; the CA file and
 * transfer limits keep their declared defaults.
 */
#include "base/app_config.h"

#include "base/file_io.h"
#include "build_config.h"

namespace tiloma {

AppConfig DefaultAppConfig() {
  AppConfig config;
  config.UpdateUrl = build::kUpdateUrl;
  config.DownloadUrl = build::kDownloadUrl;
  config.AppsUrl = build::kAppsUrl;
  config.DonateUrl = build::kDonateUrl;
  config.FeedbackUrl = build::kFeedbackUrl;
  config.ExecutablePath = ExecutablePath();
  return config;
}

}  // namespace tiloma
