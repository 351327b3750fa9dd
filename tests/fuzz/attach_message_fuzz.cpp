// libFuzzer target: the reader of what a tray sends a bar module, fed in pieces of the sizes
// the first byte picks, and the round trip of each message it takes through the encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "instance/attach_message.h"

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  tiloma::AttachMessageReader reader;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    reader.Append(bytes.substr(at, piece));
    tiloma::AttachedResult result;
    tiloma::AttachMessageReader::Status status;
    while ((status = reader.Next(result)) == tiloma::AttachMessageReader::Status::kMessage) {
      std::optional<std::string> again = tiloma::EncodeAttachedResult(result);
      Require(again.has_value());
      tiloma::AttachMessageReader check;
      check.Append(*again);
      tiloma::AttachedResult decoded;
      Require(check.Next(decoded) == tiloma::AttachMessageReader::Status::kMessage);
      Require(decoded == result);
      Require(check.Buffered() == 0);
    }
    if (status == tiloma::AttachMessageReader::Status::kMalformed)
      return 0;  // refused for good: nothing after it is read
  }
  return 0;
}
