#include "login/launch_agent.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/atomic_file.h"
#include "base/file_io.h"
#include "exec/detached_program.h"

namespace tiloma {
namespace {

// Readable by launchd as agents are, and set so on every write.
AtomicReplaceOptions AgentReplaceOptions() {
  AtomicReplaceOptions options;
  options.NewFileMode = 0644;
  options.KeepTargetMode = false;
  return options;
}

// The word and the path reach launchctl as two arguments whatever the path holds; it runs on
// its own and its outcome is not looked at.
void RunLaunchctl(std::string_view word, const std::string& path) {
  StartDetachedProgram("launchctl", {std::string(word), path});
}

}  // namespace

std::string EscapeXmlText(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string ComposeLaunchAgent(std::string_view app_id, std::string_view bundle_path) {
  std::string id = EscapeXmlText(app_id);
  std::string path = EscapeXmlText(bundle_path);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n"
         "\t<key>Label</key>\n"
         "\t<string>" +
         id +
         "</string>\n"
         "\t<key>ProgramArguments</key>\n"
         "\t<array>\n"
         "\t\t<string>/usr/bin/open</string>\n"
         "\t\t<string>" +
         path +
         "</string>\n"
         "\t</array>\n"
         "\t<key>RunAtLoad</key>\n"
         "\t<true/>\n"
         "\t<key>KeepAlive</key>\n"
         "\t<false/>\n"
         "\t<key>LimitLoadToSessionType</key>\n"
         "\t<string>Aqua</string></dict>\n"
         "</plist>";
}

std::string LaunchAgentFolder(const std::string& home) {
  return home + "/Library/LaunchAgents";
}

std::string LaunchAgentPath(const std::string& home) {
  return LaunchAgentFolder(home) + "/" + std::string(kBundleIdentifier) + ".plist";
}

void EnableLaunchAgent(const std::string& home, const std::string& bundle_path) {
  if (!EnsurePrivateFolder(LaunchAgentFolder(home)))
    return;
  std::string path = LaunchAgentPath(home);
  if (!ReplaceFileAtomically(path, ComposeLaunchAgent(kBundleIdentifier, bundle_path),
                             AgentReplaceOptions()))
    return;
  RunLaunchctl("load", path);
}

void DisableLaunchAgent(const std::string& home) {
  std::string path = LaunchAgentPath(home);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    return;
  RunLaunchctl("unload", path);
  std::remove(path.c_str());
}

}  // namespace tiloma
