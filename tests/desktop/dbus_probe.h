#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tiloma::testing {

// One node of an exported com.canonical.dbusmenu layout, properties as text.
struct MenuNode {
  int32_t Id = 0;
  std::map<std::string, std::string> Props;
  std::map<std::string, std::string> Bytes;  // the raw bytes of byte-array properties
  std::vector<MenuNode> Children;

  std::string Prop(const std::string& name) const {
    auto it = Props.find(name);
    return it == Props.end() ? std::string() : it->second;
  }
  bool IsSeparator() const { return Prop("type") == "separator"; }
  // Depth first, the first node with this label.
  const MenuNode* Find(const std::string& label) const;
};

// Reads what a panel reads: the item's properties and its menu, over a connection of its own.
// Calls run on a helper thread while this thread keeps its main context going, so an item
// exported by this very process can answer.
class DbusProbe {
 public:
  DbusProbe();
  ~DbusProbe();
  DbusProbe(const DbusProbe&) = delete;
  DbusProbe& operator=(const DbusProbe&) = delete;

  std::optional<std::string> ItemProperty(const std::string& item, const std::string& name);
  std::optional<MenuNode> MenuLayout(const std::string& item);
  bool Click(const std::string& item, int32_t id);
  // Calls a method of the item itself, as a panel does for the wheel or a middle click.
  bool CallItem(const std::string& item, const char* method, GVariant* parameters);
  // Why the last call failed, or empty.
  const std::string& LastError() const { return last_error_; }
  // The item a process exports under the library's path, found without any watcher.
  std::optional<std::string> ItemOfProcess(uint32_t pid);

 private:
  GVariant* Call(const std::string& bus, const std::string& path, const char* interface,
                 const char* method, GVariant* parameters, const GVariantType* reply);
  std::optional<std::string> MenuPath(const std::string& item);

  GDBusConnection* connection_ = nullptr;
  std::string last_error_;
};

// "unique-name/object/path" -> its two halves.
std::pair<std::string, std::string> SplitItem(const std::string& item);
std::string VariantText(GVariant* value);

}  // namespace tiloma::testing
