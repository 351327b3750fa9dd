// The string ids the program looks up, read from its sources, against the five tables: a text
// added to the code but to no table, or to only some, shows here, and so does a table row
// nothing fetches any more. No list of ids to keep up by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/stored_tables.h"
#include "i18n/string_table.h"
#include "settingswindow/settings_layout.h"

namespace tiloma {
namespace {

namespace fs = std::filesystem;

const char* const kLanguages[] = {"en", "de", "fr", "es", "ja"};

// Ids that every table holds although no code fetches them: the tables carry them as they
// were handed down, and an id keeps its number even when its text is no longer shown.
const std::set<std::string> kHeldButNotFetched = {"59",  "60",  "79",  "101",
                                                  "105", "106", "126", "127"};

fs::path SourceRoot() {
  return fs::path(TILOMA_TEST_DATA).parent_path().parent_path() / "src";
}

struct Literal {
  std::string Text;
  int Line = 0;
};

// The contents of every ordinary string literal in C++ source, comments and character
// literals left out. Raw strings are skipped whole; escapes are kept as written.
std::vector<Literal> StringLiterals(const std::string& source) {
  std::vector<Literal> found;
  int line = 1;
  size_t i = 0;
  const size_t n = source.size();
  auto advance = [&](size_t to) {
    for (; i < to && i < n; ++i)
      line += source[i] == '\n' ? 1 : 0;
  };
  while (i < n) {
    const char c = source[i];
    if (c == '/' && i + 1 < n && source[i + 1] == '/') {
      size_t end = source.find('\n', i);
      advance(end == std::string::npos ? n : end);
    } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
      size_t end = source.find("*/", i + 2);
      advance(end == std::string::npos ? n : end + 2);
    } else if (c == 'R' && i + 1 < n && source[i + 1] == '"') {
      size_t open = source.find('(', i + 2);
      if (open == std::string::npos) {
        advance(n);
        continue;
      }
      const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      size_t end = source.find(close, open);
      advance(end == std::string::npos ? n : end + close.size());
    } else if (c == '"' || c == '\'') {
      // A digit separator (1'000) is no character literal.
      if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1]))) {
        advance(i + 1);
        continue;
      }
      Literal literal;
      literal.Line = line;
      size_t j = i + 1;
      for (; j < n && source[j] != c && source[j] != '\n'; ++j) {
        if (source[j] == '\\' && j + 1 < n)
          literal.Text += source[j++];
        literal.Text += source[j];
      }
      if (c == '"')
        found.push_back(literal);
      advance(j + 1);
    } else {
      advance(i + 1);
    }
  }
  return found;
}

bool IsIdShaped(const std::string& text) {
  return !text.empty() && text.size() <= 4 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// id -> the places that name it, "file:line".
std::map<std::string, std::vector<std::string>> IdsInSources() {
  std::map<std::string, std::vector<std::string>> ids;
  const fs::path root = SourceRoot();
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
      continue;
    const std::string relative = fs::relative(path, root).generic_string();
    // The tables themselves.
    if (relative.rfind("i18n/", 0) == 0)
      continue;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const Literal& literal : StringLiterals(text.str())) {
      if (IsIdShaped(literal.Text))
        ids[literal.Text].push_back(relative + ":" + std::to_string(literal.Line));
    }
  }
  return ids;
}

TEST(TextIdsInUse, ScannerFindsLiteralsOutsideCommentsAndCharacters) {
  const std::string source =
      "// \"1\" in a comment\n"
      "/* \"2\"\n \"3\" */ f(\"4\", '\"', \"5\\\"x\");\n"
      "auto s = R\"q(\"6\")q\"; g(u8\"7\", 1'000, \"8\");\n";
  std::vector<std::pair<std::string, int>> got;
  for (const Literal& literal : StringLiterals(source))
    got.emplace_back(literal.Text, literal.Line);
  const std::vector<std::pair<std::string, int>> expected = {
      {"4", 3}, {"5\\\"x", 3}, {"7", 4}, {"8", 4}};
  EXPECT_EQ(got, expected);
}

TEST(TextIdsInUse, EveryIdTheCodeNamesHasTextInEveryTable) {
  const auto ids = IdsInSources();
  // The scanner sees the sources: the settings window's layout names its texts by id too.
  ASSERT_FALSE(ids.empty()) << SourceRoot();
  for (const ControlLayout& row : SettingsWindowLayout()) {
    if (!row.TextId.empty()) {
      EXPECT_TRUE(ids.count(std::string(row.TextId))) << "scanner missed " << row.TextId;
    }
    for (const ColumnLayout& column : row.Columns) {
      EXPECT_TRUE(ids.count(std::string(column.TextId))) << "scanner missed " << column.TextId;
    }
  }
  for (const char* language : kLanguages) {
    const StringTable table = LoadStringTable(language);
    for (const auto& [id, places] : ids) {
      auto it = table.Texts.find(id);
      EXPECT_TRUE(it != table.Texts.end() && !it->second.empty())
          << language << " has no text for \"" << id << "\", named at " << places.front();
    }
  }
}

TEST(TextIdsInUse, EveryTableIdIsFetchedOrKnownToBeHeldOnly) {
  const auto ids = IdsInSources();
  ASSERT_FALSE(ids.empty()) << SourceRoot();
  for (const char* language : kLanguages) {
    for (const StoredEntry& entry : ReadStoredTable(StoredTableFor(language))) {
      if (kHeldButNotFetched.count(entry.Id)) {
        EXPECT_FALSE(ids.count(entry.Id))
            << "\"" << entry.Id << "\" is fetched now (" << ids.at(entry.Id).front()
            << "): take it off kHeldButNotFetched";
      } else {
        EXPECT_TRUE(ids.count(entry.Id))
            << language << " holds \"" << entry.Id << "\", which no code names";
      }
    }
  }
}

}  // namespace
}  // namespace tiloma
