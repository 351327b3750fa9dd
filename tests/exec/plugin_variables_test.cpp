/*
 * Checks how variables declared in the head of a plugin file get their values and reach the
 * script. Declarations are parsed from comment lines with a kind and a default; values from a JSON
 * file beside the plugin then replace the defaults where they can be used. The tests take these
 * steps one at a time on literal text, then on real files, including ones that are missing, too
 * large or not regular files. The last two follow the values into the environment of the child
 * process.
 */
#include "exec/plugin_variables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exec/script_environment.h"
#include "exec/spawn_program.h"
#include "support/exec_test_support.h"

namespace tiloma {
namespace {

using Vars = std::vector<PluginVariable>;

TEST(PluginVariablesTest, TheHeadDeclaresVariablesWithDefaults) {
  // The three bad lines stand between good ones on purpose: a line that cannot be read is skipped
  // and must not end the reading. Quotes around a default are taken off, so "New York" arrives
  // without them.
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
    // ApplyStoredValues changes the list in place, so each case starts from its own copy of the
    // defaults.
    Vars variables = defaults;
    ApplyStoredValues(variables, c.json);
    EXPECT_EQ(variables, c.expected) << c.what;
  }
}

TEST(PluginVariablesTest, DeclarationsCarryKindDescriptionAndOptions) {
  const std::string head =
      "# <xbar.var>string(VAR_NAME=\"Mat\"): Your name.</xbar.var>\n"
      "# <xbar.var>number(VAR_N=1.5)</xbar.var>\n"
      "# <xbar.var>boolean(VAR_B=false): Verbose?</xbar.var>\n"
      "# <xbar.var>select(VAR_S=\"b\"): Style. [a, \"b\", c, a]</xbar.var>\n"
      "# <xbar.var>select(VAR_T=z): No list</xbar.var>\n"
      "# <xbar.var>colour(VAR_X=1): unknown</xbar.var>\n"
      "# <xbar.var>string VAR_Y</xbar.var>\n";
  const VariableDeclarations found = ReadDeclarations(head);
  // The options of VAR_S lose their quotes and the second "a", which leaves a, b, c. VAR_T has no
  // list, so its default becomes its one option. VAR_N shows that the description may be missing.
  const std::vector<VariableDeclaration> expected{
      {"VAR_NAME", VariableKind::kString, "Mat", "Your name.", {}},
      {"VAR_N", VariableKind::kNumber, "1.5", "", {}},
      {"VAR_B", VariableKind::kBoolean, "false", "Verbose?", {}},
      {"VAR_S", VariableKind::kSelect, "b", "Style.", {"a", "b", "c"}},
      {"VAR_T", VariableKind::kSelect, "z", "No list", {"z"}},
  };
  EXPECT_EQ(found.Variables, expected);
  // The two are the unknown type colour and the VAR_Y line, which has no parentheses.
  EXPECT_EQ(found.Malformed, 2u);
  EXPECT_EQ(found.BeyondCap, 0u);
}

TEST(PluginVariablesTest, AThousandDeclarationsKeepTheFirstHundred) {
  std::string head;
  for (int i = 0; i < 1000; ++i)
    head += "# <xbar.var>string(V" + std::to_string(i) + "=\"x\"): d</xbar.var>\n";
  const VariableDeclarations found = ReadDeclarations(head);
  ASSERT_EQ(found.Variables.size(), kMaxDeclaredVariables);
  // Names count from V0, so V99 is the hundredth and last one kept; the other 1000 - 100 = 900 are
  // only counted.
  EXPECT_EQ(found.Variables.back().Name, "V99");
  EXPECT_EQ(found.BeyondCap, 900u);
}

TEST(PluginVariablesTest, AStoredValueIsTakenOnlyWhereItFitsTheKind) {
  using Kind = StoredValue::Kind;
  const VariableDeclaration text{"T", VariableKind::kString, "d", "", {}};
  const VariableDeclaration number{"N", VariableKind::kNumber, "1", "", {}};
  const VariableDeclaration flag{"B", VariableKind::kBoolean, "true", "", {}};
  const VariableDeclaration choice{"S", VariableKind::kSelect, "a", "", {"a", "b"}};
  struct Case {
    const VariableDeclaration* variable;
    StoredValue stored;
    // No value means that the stored one does not fit the kind. That differs from an empty text,
    // which is a value of its own.
    std::optional<std::string> expected;
  };
  // The kind of the variable decides, not the JSON type alone: the string "15" fits a number and
  // "true" fits a boolean, while "ten" and "yes" do not. Null empties a string variable but fits
  // no select, since a select takes only one of its options.
  const Case cases[] = {
      {&text, {Kind::kString, "x", "\"x\""}, "x"},
      {&text, {Kind::kNumber, "5", "5"}, "5"},
      {&text, {Kind::kNull, "", "null"}, ""},
      {&text, {Kind::kOther, "", "[1]"}, std::nullopt},
      {&number, {Kind::kNumber, "-2.5", "-2.5"}, "-2.5"},
      {&number, {Kind::kString, "15", "\"15\""}, "15"},
      {&number, {Kind::kString, "ten", "\"ten\""}, std::nullopt},
      {&number, {Kind::kBoolean, "true", "true"}, std::nullopt},
      {&flag, {Kind::kBoolean, "false", "false"}, "false"},
      {&flag, {Kind::kString, "true", "\"true\""}, "true"},
      {&flag, {Kind::kString, "yes", "\"yes\""}, std::nullopt},
      {&flag, {Kind::kNumber, "1", "1"}, std::nullopt},
      {&choice, {Kind::kString, "b", "\"b\""}, "b"},
      {&choice, {Kind::kString, "c", "\"c\""}, std::nullopt},
      {&choice, {Kind::kNull, "", "null"}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitStoredValue(*c.variable, c.stored), c.expected)
        << c.variable->Name << " " << c.stored.Json;
}

TEST(PluginVariablesTest, ValuesAreStoredAsJsonOfTheirKind) {
  const VariableDeclaration number{"N", VariableKind::kNumber, "1", "", {}};
  const VariableDeclaration flag{"B", VariableKind::kBoolean, "true", "", {}};
  const VariableDeclaration text{"T", VariableKind::kString, "", "", {}};
  EXPECT_EQ(StoredValueFor(number, "15").Json, "15");
  // Text that is no JSON number is stored as a string, because a bare 1x would make the whole
  // values file unreadable as JSON.
  EXPECT_EQ(StoredValueFor(number, "1x").Json, "\"1x\"");
  EXPECT_EQ(StoredValueFor(flag, "false").Json, "false");
  EXPECT_EQ(StoredValueFor(text, "15").Json, "\"15\"");
  // The rule is that of JSON, stricter than the usual conversion functions: digits on both sides
  // of a point, digits after an exponent, no plus sign in front, no blanks, no hex, no inf or NaN.
  for (const char* yes : {"0", "-1", "1.25", "2e10", "-0.5E-3"})
    EXPECT_TRUE(IsJsonNumber(yes)) << yes;
  for (const char* no : {"", "-", "1.", ".5", "1e", " 1", "0x10", "1,5", "inf", "NaN", "+1"})
    EXPECT_FALSE(IsJsonNumber(no)) << no;
}

TEST(PluginVariablesTest, TheValuesFileSaysHowItRead) {
  testing::TempDir folder;
  const std::string plugin = folder.Path() + "/p.sh";
  struct Case {
    const char* what;
    std::string content;  // empty: no file
    StoredFileState state;
  };
  // In the last case the value alone fills kMaxVarsFileBytes, so the braces and the name push the
  // file over the limit. It is valid JSON, so only its size can be the reason for refusing it.
  const Case cases[] = {
      {"missing", "", StoredFileState::kMissing},
      {"an object", R"({"A": 1})", StoredFileState::kRead},
      {"not JSON", "A=1", StoredFileState::kNotJson},
      {"too large", "{\"A\": \"" + std::string(kMaxVarsFileBytes, 'x') + "\"}",
       StoredFileState::kTooLarge},
  };
  for (const Case& c : cases) {
    // The file of the case before must go first, or "missing" would depend on the order of the
    // cases. Removing a path that does not exist is no error.
    std::filesystem::remove(VarsFilePath(plugin));
    if (!c.content.empty())
      std::ofstream(VarsFilePath(plugin), std::ios::binary) << c.content;
    const StoredFile file = ReadStoredFile(plugin);
    EXPECT_EQ(file.State, c.state) << c.what;
    // Values are present only after a successful read, so a caller gets no partial content with
    // the other states.
    EXPECT_EQ(file.Values.empty(), c.state != StoredFileState::kRead) << c.what;
  }
  std::filesystem::remove(VarsFilePath(plugin));
  // A directory exists at the path but cannot be read as a file, which must be told apart from a
  // missing one.
  std::filesystem::create_directory(VarsFilePath(plugin));
  EXPECT_EQ(ReadStoredFile(plugin).State, StoredFileState::kUnreadable);
}

TEST(PluginVariablesTest, AFifoAtEitherPathIsNeverWaitedOn) {
  testing::TempDir folder;
  const std::string plugin = folder.Path() + "/fifo.sh";
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. If one
  // of the readers below waited, the test would hang rather than fail.
  ASSERT_EQ(::mkfifo(plugin.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(VarsFilePath(plugin).c_str(), 0600), 0);
  EXPECT_TRUE(DeclarationsOf(plugin).Variables.empty());
  EXPECT_TRUE(PluginVariablesOf(plugin).empty());
  EXPECT_EQ(ReadStoredFile(plugin).State, StoredFileState::kUnreadable);
}

TEST(PluginVariablesTest, ValuesReachThePluginThroughItsEnvironmentNotItsCommandLine) {
  testing::TempDir folder;
  const std::string plugin = folder.Path() + "/secret.sh";
  std::ofstream(plugin) << "# <xbar.var>string(VAR_TOKEN=\"\"): Token.</xbar.var>\n";
  std::ofstream(VarsFilePath(plugin)) << R"j({"VAR_TOKEN": "s3cret'$(x)"})j";
  ScriptEntry script;
  script.Command = "'" + plugin + "'";
  script.PluginOutput = 1;
  std::optional<ShellInvocation> invocation = ComposeShellInvocation(script);
  ASSERT_TRUE(invocation);
  // The order matters: the invocation is composed first, and its environment is then filled from
  // the declarations and the stored values.
  AddScriptEnvironment(*invocation, false, script);
  EXPECT_NE(std::find(invocation->Environment.begin(), invocation->Environment.end(),
                      "VAR_TOKEN=s3cret'$(x)"),
            invocation->Environment.end())
      << ::testing::PrintToString(invocation->Environment);
  // Other processes on the system can often see a command line, so a token must not appear in it.
  // Passed as an environment entry, the quote and the $( also need no escaping.
  EXPECT_EQ(invocation->Arguments.find("s3cret"), std::string::npos) << invocation->Arguments;
  EXPECT_EQ(PluginFileOf(script), plugin);
  // The same path names no plugin file once the entry is a plain script.
  script.PluginOutput = 0;
  EXPECT_EQ(PluginFileOf(script), "");
}

TEST(PluginVariablesTest, TheChildsEnvironmentIsOursWithTheAdditionsOverIt) {
  ::setenv("TILOMA_VARS_TEST_KEPT", "old", 1);
  ::setenv("TILOMA_VARS_TEST_SET", "old", 1);
  // Only the first "=" parts name from value, so the value here is "new=er". An entry that ends in
  // "=" sets an empty value and does not remove the variable.
  const std::vector<std::string> environment =
      EnvironmentWith({"TILOMA_VARS_TEST_SET=new=er", "TILOMA_VARS_TEST_NEW="});
  // Counting, rather than finding, also catches a name that is listed twice, where it would be up
  // to the child which value it sees.
  auto count = [&](const std::string& entry) {
    return std::count(environment.begin(), environment.end(), entry);
  };
  EXPECT_EQ(count("TILOMA_VARS_TEST_KEPT=old"), 1);
  EXPECT_EQ(count("TILOMA_VARS_TEST_SET=old"), 0);
  EXPECT_EQ(count("TILOMA_VARS_TEST_SET=new=er"), 1);
  EXPECT_EQ(count("TILOMA_VARS_TEST_NEW="), 1);
  ::unsetenv("TILOMA_VARS_TEST_KEPT");
  ::unsetenv("TILOMA_VARS_TEST_SET");
}

}  // namespace
}  // namespace tiloma
