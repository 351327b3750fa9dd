#include "app/app_words.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

#include "app/refresh_cycle.h"
#include "app/run_worker.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "base/ids.h"
#include "i18n/string_table.h"
#include "support/headless_app.h"

namespace tiloma {
namespace {

// The submenu of the main item's menu with this text, or none.
const MenuItem* SubmenuNamed(const MenuModel* menu, const std::string& text) {
  if (!menu)
    return nullptr;
  for (const MenuItem& item : menu->Items) {
    if (item.ItemType == MenuItem::Type::kSubmenu && item.Text == text)
      return &item;
  }
  return nullptr;
}

// The words of a change are looked up when start-up chooses the language, not at each step: a
// word that choice leaves out would show in another language (or as nothing) here.
TEST(AppWords, EveryStepOfAChangeSpeaksTheLanguageStartUpChose) {
  for (const char* code : {"en", "de", "fr", "es", "ja"}) {
    testing::HeadlessApp h({std::string(code) + "_XX.UTF-8"});
    const StringTable table = LoadStringTable(code);
    ASSERT_TRUE(StartUp(h.app)) << code;
    {
      // No settings file yet: the built-in scripts, in that language.
      std::lock_guard lock(h.app.state.StateLock);
      ASSERT_EQ(h.app.state.ScriptList.size(), 3u) << code;
      EXPECT_EQ(h.app.state.ScriptList[0].Name, LookupText(table, "170")) << code;
      EXPECT_EQ(h.app.state.ScriptList[0].Prefix, LookupText(table, "176")) << code;
      h.app.state.ScriptList[1].Name = "  ";
    }
    // A switch saves (naming the blank name) and builds every menu again.
    SwitchScript(h.app, 1);
    {
      std::lock_guard lock(h.app.state.StateLock);
      EXPECT_EQ(h.app.state.ScriptList[1].Name, LookupText(table, "19")) << code;
    }
    const MenuItem* pause = h.platform.FindMenuItem(kMenuPauseResume);
    ASSERT_NE(pause, nullptr) << code;
    EXPECT_EQ(pause->Text, LookupText(table, "43")) << code;
    const MenuItem* plugins = SubmenuNamed(h.platform.Menu(), LookupText(table, "240"));
    ASSERT_NE(plugins, nullptr) << code;
    ASSERT_FALSE(plugins->Submenu.empty()) << code;
    EXPECT_EQ(plugins->Submenu.front().Text, LookupText(table, "246")) << code;
    // A run with nothing to start says so in that language.
    ScriptEntry nothing;
    const std::shared_ptr<RunResult> result = MakeRunResult(h.app, nothing, RunJob{}, std::nullopt);
    ASSERT_NE(result, nullptr) << code;
    EXPECT_NE(result->Output.find(LookupText(table, "158")), std::string::npos)
        << code << ": " << result->Output;
    ShutDown(h.app);
  }
}

}  // namespace
}  // namespace tiloma
