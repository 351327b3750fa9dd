#include "exec/plugin_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tiloma {
namespace {

using Vars = std::vector<PluginVariable>;

TEST(PluginVariablesTest, TheHeadDeclaresVariablesWithDefaults) {
  const std::string head =
      "#!/bin/bash\n"
      "# <xbar.var>string(VAR_CITY=\"New York\"): The city.</xbar.var>\n"
      "# <xbar.var>number(VAR_COUNT=10): How many.</xbar.var>\n"
      "# <xbar.var>boolean(VAR_SHOW=true): Show it.</xbar.var>\n"
      "# <xbar.var>select(VAR_STYLE=\"small\"): Style. [small, big]</xbar.var>\n"
      "# <xbar.var>colour(VAR_BAD=1): an unknown type</xbar.var>\n"
      "# <xbar.var>string(1BAD=\"x\"): no name</xbar.var>\n"
      "# <xbar.var>string(VAR_OPEN=\"never closed): cut</xbar.var>\n"
      "# <xbar.var>string(VAR_CITY=\"again\"): the first wins</xbar.var>\n";
  EXPECT_EQ(DeclaredVariables(head), (Vars{{"VAR_CITY", "New York"},
                                           {"VAR_COUNT", "10"},
                                           {"VAR_SHOW", "true"},
                                           {"VAR_STYLE", "small"}}));
  EXPECT_TRUE(DeclaredVariables("no variables here").empty());
}

TEST(PluginVariablesTest, StoredValuesReplaceTheDefaults) {
  struct Case {
    const char* what;
    std::string json;
    Vars expected;
  };
  const Vars defaults{{"A", "a"}, {"N", "1"}, {"B", "true"}};
  const Case cases[] = {
      {"strings, numbers, booleans",
       R"({"A": "it's \"x\" \u00e9\ud83d\ude80", "N": 42, "B": false, "OTHER": "y"})",
       {{"A", "it's \"x\" \u00e9\U0001F680"}, {"N", "42"}, {"B", "false"}}},
      {"empty object", "{}", defaults},
      {"null is empty", R"({"A": null})", {{"A", ""}, {"N", "1"}, {"B", "true"}}},
      {"not JSON", "A=b", defaults},
      {"a nested value", R"({"A": {"x": 1}})", defaults},
      {"trailing bytes", R"({"A": "b"} x)", defaults},
      {"an open string", R"({"A": "b)", defaults},
      {"a control byte in a string", "{\"A\": \"a\nb\"}", defaults},
  };
  for (const Case& c : cases) {
    Vars variables = defaults;
    ApplyStoredValues(variables, c.json);
    EXPECT_EQ(variables, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tiloma
