#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plugin_menu.h"

namespace tiloma {

// One result of a script, as the tray hands it to a bar module that shows the same script:
// what the module's own run would have given it.
struct AttachedResult {
  std::string Output;
  int64_t ExitCode = 0;
  int64_t ErrorFlag = 0;
  int64_t TimedOut = 0;
  int64_t DurationMs = 0;
  bool IsPlugin = false;
  PluginMenu Plugin{};

  bool operator==(const AttachedResult&) const = default;
};

// A message is "result LENGTH\n" and LENGTH bytes of fields, each "TAG SIZE\n" and SIZE
// bytes. Readers skip tags they do not know, so a newer tray can add some. A plugin's output
// is kept to 1 MiB by the worker; its markup and decoded images stay well within this.
inline constexpr size_t kMaxAttachMessageBytes = 8 * 1024 * 1024;
// What a module may send on an attached connection: "refresh\n", nothing longer.
inline constexpr size_t kMaxAttachCommandBytes = 64;
inline constexpr std::string_view kAttachRefreshLine = "refresh\n";

// The whole message; none when it would pass kMaxAttachMessageBytes.
std::optional<std::string> EncodeAttachedResult(const AttachedResult& result);

// Takes the bytes of a connection as they come and gives back whole messages.
class AttachMessageReader {
 public:
  enum class Status {
    kNeedMore,   // no whole message yet
    kMessage,    // one was decoded into the argument
    kMalformed,  // the peer sent something that is not a message, or too much: close it
  };

  void Append(std::string_view bytes) { buffer_.append(bytes); }
  Status Next(AttachedResult& result);
  // What is buffered and not yet a message (its bound is one message).
  size_t Buffered() const { return buffer_.size(); }

 private:
  std::string buffer_;
  bool malformed_ = false;
};

}  // namespace tiloma
