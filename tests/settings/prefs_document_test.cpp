/*
 * Checks the settings document: how its bytes are parsed, how lookups work and where writes land.
 * A document is filled by Parse, Open or Create. SelectGroup then sets the group that the
 * following reads and writes refer to, with an empty name for the top level. Writes change the
 * document in memory, and Close brings them to the file. The first tests work on bytes alone,
 * while those on files look at permissions, leftovers and failures in temporary folders.
 */
#include "settings/prefs_document.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/settings_test_support.h"

namespace tiloma {
namespace {

// The UTF-8 byte order mark. It decides how the rest is read: with it a file is UTF-8, without it
// each byte is one Latin-1 character.
const std::string kMark = "\xEF\xBB\xBF";

PrefsDocument Parsed(const std::string& bytes) {
  PrefsDocument document;
  document.Parse(bytes);
  return document;
}

TEST(PrefsDocumentReading, ReadsTextsAsTheFileFormatSays) {
  struct Case {
    const char* what;
    std::string file;
    std::string group;  // empty: the top level
    std::string key;
    std::optional<std::string> expected;  // none: the default
  };
  // Names of keys and groups ignore letter case, and the first match wins. Without the mark, \xE9
  // becomes "é" in UTF-8, and the two bytes C3 A9 become two characters. With it, a byte that is
  // not UTF-8 turns into U+FFFD, EF BF BD. A mark that is not at the very start is ordinary text
  // and becomes part of the key "B".
  const Case cases[] = {
      {"trailing blanks trimmed", "Key = value  \n", "", "Key", "value"},
      {"leading blanks and tabs", "  key\t=\tvalue\n", "", "key", "value"},
      {"further equals belong to the value", "a = b = c\n", "", "a", "b = c"},
      {"no spaces around equals", "a=b\n", "", "a", "b"},
      {"key without equals is empty", "key\nnext = 1\n", "", "key", ""},
      {"line after a bare key stands alone", "key\nnext = 1\n", "", "next", "1"},
      {"lookups ignore letter case", "activeindex = 1\n", "", "ActiveIndex", "1"},
      {"group found ignoring case", "[script_0]\nName = x\n", "Script_0", "Name", "x"},
      {"text after the bracket ignored", "[Script_0] trailing text\nName = x\n", "Script_0", "Name",
       "x"},
      {"header without a bracket", "[Script_0\nName = x\n", "Script_0", "Name", "x"},
      {"spaces inside brackets are part of the name", "[ Script_0 ]\nName = x\n", " Script_0 ",
       "Name", "x"},
      {"spaced header is another group", "[ Script_0 ]\nName = x\n", "Script_0", "Name",
       std::nullopt},
      {"comment lines are skipped", ";Name = x\n; Name = y\nName = z\n", "", "Name", "z"},
      {"comment after blanks", "  ; Name = y\n", "", "Name", std::nullopt},
      {"first match wins", "Name = first\nname = second\n", "", "Name", "first"},
      {"first of repeated groups wins", "[G]\nA = 1\n[g]\nA = 2\n", "G", "A", "1"},
      {"group ends at the next header", "[G]\n[H]\nA = 1\n", "G", "A", std::nullopt},
      {"top-level key not seen from a group", "A = 1\n[G]\n", "G", "A", std::nullopt},
      {"group key not seen from the top level", "[G]\nA = 1\n", "", "A", std::nullopt},
      {"missing key gives the default", "A = 1\n", "", "B", std::nullopt},
      {"CR LF reads as LF", "A = 1\r\nB = 2\r\n", "", "B", "2"},
      {"CR alone breaks lines", "A = 1\rB = 2\r", "", "B", "2"},
      {"blank lines vanish", "\n\n[G]\r\n\r\n\nA = x\n", "G", "A", "x"},
      {"latin1 without the mark", "A = caf\xE9\n", "", "A", "caf\xC3\xA9"},
      {"UTF-8 pair without the mark is two characters", "A = \xC3\xA9\n", "", "A",
       "\xC3\x83\xC2\xA9"},
      {"UTF-8 with the mark", kMark + "A = \xC3\xA9\n", "", "A", "\xC3\xA9"},
      {"ill-formed UTF-8 after the mark", kMark + "A = \xFFx\n", "", "A", "\xEF\xBF\xBDx"},
      {"mark after the first line is text", "A = 1\n" + kMark + "B = 2\n", "",
       "\xC3\xAF\xC2\xBB\xC2\xBF"
       "B",
       "2"},
  };
  for (const Case& c : cases) {
    PrefsDocument document = Parsed(c.file);
    bool found_group = document.SelectGroup(c.group);
    // A default that occurs in no file, so a missing key differs from a key with an empty value.
    std::string got = document.ReadString(c.key, "<default>");
    EXPECT_EQ(got, c.expected.value_or("<default>")) << c.what;
    // Checked only where a value is expected; in the other rows the group may be there or not.
    if (c.expected && !c.group.empty()) {
      EXPECT_TRUE(found_group) << c.what;
    }
  }
}

TEST(PrefsDocumentReading, ReadsLeadingIntegers) {
  struct Case {
    std::string line;  // empty: the key is missing
    int64_t expected;
  };
  // Digits are read up to the first other character, and a text without leading digits is 0, not
  // the default. Only a missing key gives 42. Numbers beyond 64 bits stop at the nearest limit:
  // 9223372036854775808 is one too many and reads as INT64_MAX.
  const Case cases[] = {
      {"N = 12abc", 12},
      {"N = abc", 0},
      {"N =", 0},
      {"N", 0},
      {"N = -3", -3},
      {"N = +7", 7},
      {"N = - 3", 0},
      {"N = 0013", 13},
      {"N = 9223372036854775807", INT64_MAX},
      {"N = -9223372036854775808", INT64_MIN},
      {"N = 9223372036854775808", INT64_MAX},
      {"N = 99999999999999999999999", INT64_MAX},
      {"N = -9223372036854775809", INT64_MIN},
      {"N = -99999999999999999999999x", INT64_MIN},
      {"", 42},
  };
  for (const Case& c : cases) {
    PrefsDocument document = Parsed(c.line + "\n");
    EXPECT_EQ(document.ReadInteger("N", 42), c.expected) << c.line;
  }
}

TEST(PrefsDocumentReading, ShortAndEmptyFilesAreNeverTakenAsUtf8) {
  struct Case {
    std::string file;
    size_t entries;
    std::string first_key;
  };
  // One or two bytes of the mark are not the mark: "\xEF" alone is the Latin-1 letter "ï", here a
  // key without a value. The whole mark with nothing after it, or only a line feed, holds no
  // entries.
  const Case cases[] = {
      {"", 0, ""},
      {"\xEF", 1, "\xC3\xAF"},
      {"\xEF\xBB", 1, "\xC3\xAF\xC2\xBB"},
      {"\xEF\xBB\xBF", 0, ""},
      {kMark + "\n", 0, ""},
      {"a", 1, "a"},
  };
  for (const Case& c : cases) {
    PrefsDocument document = Parsed(c.file);
    ASSERT_EQ(document.Entries().size(), c.entries) << c.file.size() << " bytes";
    if (c.entries > 0) {
      EXPECT_EQ(document.Entries()[0].Key, c.first_key);
    }
    // The bare key "a" is present and empty, so it reads as 0. The other files lack it and give
    // the default.
    EXPECT_EQ(document.ReadInteger("a", 5), c.file == "a" ? 0 : 5);
  }
}

TEST(PrefsDocumentReading, CommentsLoseOneSpaceAndKeepTrailingBlanks) {
  // Only one blank after ";" belongs to the comment sign, so ";note" and "; note" read the same.
  // Writing puts that blank back.
  PrefsDocument document = Parsed(";note\n; note\n;  two  \n");
  ASSERT_EQ(document.Entries().size(), 3u);
  EXPECT_EQ(document.Entries()[0].Text, "note");
  EXPECT_EQ(document.Entries()[1].Text, "note");
  EXPECT_EQ(document.Entries()[2].Text, " two  ");
}

TEST(PrefsDocumentWriting, WritesLinesInTheOrderOfTheWrites) {
  SettingsTempFolder folder;
  std::string path = folder.File("out.scrp");
  PrefsDocument document;
  ASSERT_TRUE(document.Create(path));
  document.WriteInteger("ActiveIndex", 0);
  document.WriteInteger("Paused", 0);
  document.WriteInteger("ScriptCount", 1);
  // False because the group does not exist yet. It is selected all the same, and the first write
  // below creates its header.
  EXPECT_FALSE(document.SelectGroup("Script_0"));
  document.WriteString("Name", "CPU Load Average");
  document.WriteInteger("IntervalSec", 10);
  // Back to the top level, whose lines must stand before the first header. FontSizePt is written
  // last and yet lands above [Script_0]; after the header it would be read as part of that group.
  document.SelectGroup("");
  document.WriteInteger("FontSizePt", -13);
  ASSERT_TRUE(document.Close());
  EXPECT_EQ(ReadFileBytes(path), kMark +
                                     "\nActiveIndex = 0\nPaused = 0\nScriptCount = 1\n"
                                     "FontSizePt = -13\n[Script_0]\nName = CPU Load Average\n"
                                     "IntervalSec = 10\n");
}

TEST(PrefsDocumentWriting, PlacesWritesAsTheRulesSay) {
  struct Case {
    const char* what;
    std::string file;
    std::string group;
    std::string key;
    std::string value;
    std::string expected;  // after the mark and its line feed
  };
  // Writing an existing key replaces its line in place and takes over the new spelling of the key,
  // while the header [G] keeps its own when selected as "g". CR and LF are replaced one by one, so
  // "\r\n" leaves two blanks. A comment comes out with one blank after the ";" even if it had
  // none.
  const Case cases[] = {
      {"second write keeps one line with the last case", "key = 1\n", "", "KEY", "2", "KEY = 2\n"},
      {"top level before the first header", "A = 1\n[G]\nB = 2\n", "", "C", "3",
       "A = 1\nC = 3\n[G]\nB = 2\n"},
      {"top level at the start when the file starts with a header", "[G]\nB = 2\n", "", "C", "3",
       "C = 3\n[G]\nB = 2\n"},
      {"end of a group before the next header", "[G]\nB = 2\n[H]\n", "g", "C", "3",
       "[G]\nB = 2\nC = 3\n[H]\n"},
      {"missing group appended at the very end", "A = 1\n[G]\n", "New", "C", "3",
       "A = 1\n[G]\n[New]\nC = 3\n"},
      {"comments are kept", ";c\nA = 1\n", "", "A", "2", "; c\nA = 2\n"},
      {"CR and LF inside texts become spaces", "", "", "Name", "a\r\nb\nc", "Name = a  b c\n"},
      {"CR and LF inside keys and names become spaces", "", "G\nH", "K\rL", "v",
       "[G H]\nK L = v\n"},
  };
  for (const Case& c : cases) {
    PrefsDocument document;
    document.Parse(c.file);
    document.SelectGroup(c.group);
    document.WriteString(c.key, c.value);
    EXPECT_EQ(document.Serialise(), kMark + "\n" + c.expected) << c.what;
  }
}

TEST(PrefsDocumentWriting, ValueWithLineBreaksReadsBackAsOneLine) {
  PrefsDocument document;
  document.Parse("");
  document.SelectGroup("Script_0");
  // If the line breaks were written as they are, this name would add an IntervalSec of 1 ahead of
  // the real one and open a group of its own.
  document.WriteString("Name", "first\nIntervalSec = 1\n[Script_9]");
  document.WriteString("IntervalSec", "7");
  PrefsDocument reread = Parsed(document.Serialise());
  EXPECT_EQ(reread.GroupNames(), std::vector<std::string>{"Script_0"});
  reread.SelectGroup("Script_0");
  EXPECT_EQ(reread.ReadString("Name", ""), "first IntervalSec = 1 [Script_9]");
  // The first match wins on reading, so 7 shows that the text inside the name did not become an
  // entry.
  EXPECT_EQ(reread.ReadInteger("IntervalSec", 0), 7);
}

TEST(PrefsDocumentWriting, SelectingAMissingGroupWithoutWritingAddsNoHeader) {
  PrefsDocument document;
  document.Parse("A = 1\n");
  // The selection moves to the missing group even though this returns false. That is why the read
  // below gives its default and not the top-level 1.
  EXPECT_FALSE(document.SelectGroup("Missing"));
  EXPECT_EQ(document.ReadString("A", "d"), "d");
  EXPECT_EQ(document.Serialise(), kMark + "\nA = 1\n");
}

TEST(PrefsDocumentFiles, CreatedOverAFileAndClosedWithoutWritesHoldsOnlyTheMark) {
  SettingsTempFolder folder;
  std::string path = folder.File("existing.scrp");
  WriteFileBytes(path, "old content\n");
  PrefsDocument document;
  // Create starts from an empty document and does not read what the file held.
  ASSERT_TRUE(document.Create(path));
  ASSERT_TRUE(document.Close());
  // Close writes here although nothing was set: a created document replaces the old content.
  EXPECT_EQ(ReadFileBytes(path), kMark + "\n");
}

TEST(PrefsDocumentFiles, OpenOfAMissingFileOrAFolderFailsAndReadsDefaults) {
  SettingsTempFolder folder;
  // A folder can be opened for reading on some systems, so it is tried beside the missing file.
  for (const std::string& path : {folder.File("missing"), folder.Path()}) {
    PrefsDocument document;
    EXPECT_FALSE(document.Open(path)) << path;
    EXPECT_EQ(document.ReadInteger("A", 3), 3);
    // Nothing was written, so there is nothing to save and Close reports success even after the
    // failed Open.
    EXPECT_TRUE(document.Close());
  }
}

TEST(PrefsDocumentFiles, OpenReadsAndCloseWithoutWritesLeavesTheFile) {
  SettingsTempFolder folder;
  std::string path = folder.File("s.scrp");
  // No mark, CR LF and a blank line: a rewrite would change all three, so equal bytes below mean
  // the file was not written again.
  WriteFileBytes(path, "A = 1\r\n\r\n[G]\r\nB = x\r\n");
  PrefsDocument document;
  ASSERT_TRUE(document.Open(path));
  ASSERT_TRUE(document.SelectGroup("G"));
  EXPECT_EQ(document.ReadString("B", ""), "x");
  ASSERT_TRUE(document.Close());
  EXPECT_EQ(ReadFileBytes(path), "A = 1\r\n\r\n[G]\r\nB = x\r\n");
}

TEST(PrefsDocumentFiles, RewriteOfAnExistingFileKeepsItsPermissionsAndLeavesNoTemporary) {
  SettingsTempFolder folder;
  std::string path = folder.File("s.scrp");
  WriteFileBytes(path, "A = 1\n");
  // Differs from the 0600 that a new file gets, so a replacement that did not take over the old
  // mode would show.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  PrefsDocument document;
  ASSERT_TRUE(document.Open(path));
  document.WriteInteger("A", 2);
  ASSERT_TRUE(document.Close());
  // The file had no mark. A rewrite adds it, with a line feed of its own.
  EXPECT_EQ(ReadFileBytes(path), kMark + "\nA = 2\n");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // A name a temporary copy could have; none may be left beside the settings once Close is done.
  EXPECT_FALSE(PathExists(folder.File("s~000.scrp")));
}

TEST(PrefsDocumentFiles, RewriteLeavesAFileNamedLikeATemporaryAlone) {
  SettingsTempFolder folder;
  std::string path = folder.File("s.scrp");
  WriteFileBytes(path, "A = 1\n");
  // This file belongs to the user, so saving must neither write through this name nor remove it.
  WriteFileBytes(path + ".tmp", "the user's own");
  PrefsDocument document;
  ASSERT_TRUE(document.Open(path));
  document.WriteInteger("A", 2);
  ASSERT_TRUE(document.Close());
  EXPECT_EQ(ReadFileBytes(path), kMark + "\nA = 2\n");
  EXPECT_EQ(ReadFileBytes(path + ".tmp"), "the user's own");
  size_t names = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    ++names;
  // The settings and the user's file. Counting the names finds a leftover whatever it is called.
  EXPECT_EQ(names, 2u);
}

TEST(PrefsDocumentFiles, NewFileIsPrivate) {
  SettingsTempFolder folder;
  // With this mask an ordinary new file would be readable by everyone, 0644, so 0600 has to come
  // from the document itself. The mask belongs to the whole process, so no assertion may leave the
  // test before the old one is back; until then the results are only collected in `made`.
  mode_t old_mask = ::umask(022);
  PrefsDocument created;
  bool made = created.Create(folder.File("created.scrp")) && created.Close();
  PrefsDocument opened;
  // The file is missing, so Open returns false, but the document keeps the path and Close creates
  // the file there after a write.
  opened.Open(folder.File("opened.scrp"));
  opened.WriteInteger("A", 1);
  // Close stands first so that it runs even if the created document failed.
  made = opened.Close() && made;
  ::umask(old_mask);
  ASSERT_TRUE(made);
  for (const char* name : {"created.scrp", "opened.scrp"}) {
    struct stat info;
    ASSERT_EQ(::stat(folder.File(name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

TEST(PrefsDocumentFiles, CreateInAFolderThatCannotBeWrittenFails) {
  // Root may write to a folder whatever its mode says, so the check would not hold with those
  // rights.
  EXPECT_TRUE(RunWithoutRootPrivileges([] {
    SettingsTempFolder folder;
    // 0500 lets the owner list and enter the folder but create nothing in it.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0500), 0);
    PrefsDocument document;
    EXPECT_FALSE(document.Create(folder.File("new.scrp")));
    document.WriteInteger("A", 1);
    // After the failed Create the document has no file to write to. The write stays in memory, and
    // Close succeeds without leaving anything on disk.
    EXPECT_TRUE(document.Close());
    EXPECT_FALSE(PathExists(folder.File("new.scrp")));
  }));
}

}  // namespace
}  // namespace tiloma
