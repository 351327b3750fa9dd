#pragma once

#include <string>
#include <string_view>

// The macOS login item: a per-user launch agent that has launchd open the application bundle
// at login. Built everywhere so its bytes and its launchctl calls stay tested.
namespace tiloma {

inline constexpr std::string_view kBundleIdentifier = "com.vek.Tiloma";

// "&", "<" and ">" as entities; everything else as it is.
std::string EscapeXmlText(std::string_view text);

// The 18-line property list, UTF-8 without a byte-order mark and without a final line feed.
std::string ComposeLaunchAgent(std::string_view app_id, std::string_view bundle_path);

// home + "/Library/LaunchAgents/com.vek.Tiloma.plist"; `home` has no trailing "/".
std::string LaunchAgentFolder(const std::string& home);
std::string LaunchAgentPath(const std::string& home);

// Writes the agent from scratch and has launchctl load it; nothing when the folder or the file
// cannot be made. Neither waits for launchctl nor looks at what it did.
void EnableLaunchAgent(const std::string& home, const std::string& bundle_path);
// When something is at the agent's path: has launchctl unload it, then deletes it.
void DisableLaunchAgent(const std::string& home);

}  // namespace tiloma
