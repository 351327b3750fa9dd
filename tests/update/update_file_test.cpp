/*
 * Checks how the text of an update file becomes a decision, a version and notes, with no server or
 * app involved. The first line decides: its version is compared with the running and the announced
 * one, and the lines after it become the notes. The last test covers the step from raw body to
 * text.
 */
#include "update/update_file.h"

#include <gtest/gtest.h>

#include "build_config.h"

namespace tiloma {
namespace {

struct Outcome {
  UpdateDecision decision;
  std::string version;
  std::string notes;
};

// ReadUpdateFile changes `announced` and `notes` in place; they are copies here, returned as they
// stand after the call.
Outcome Read(std::string_view text, std::string announced = "", std::string notes = "") {
  UpdateDecision d = ReadUpdateFile(text, "1.01", announced, notes);
  return {d, announced, notes};
}

TEST(UpdateFile, RunningVersionIsOneZeroOne) {
  EXPECT_STREQ(build::kVersion, "1.01");
}

TEST(UpdateFile, FirstCheckDecidesByTheFirstLine) {
  using D = UpdateDecision;
  // Versions are compared for equality, not order: 1.00 is offered to a running 1.01. Notes lose
  // spaces at both ends, but a leading tab and a trailing "\r" stay.
  struct Case {
    const char* text;
    D decision;
    const char* version;  // AnnouncedVersion afterwards
    const char* notes;
  } cases[] = {
      {"Tiloma 1.01\n", D::kUpToDate, "", ""},
      {"Tiloma 1.01", D::kUpToDate, "", ""},
      {"Tiloma 1.02", D::kUpdateAvailable, "1.02", ""},
      {"Tiloma 1.02\nFix A\n  \nFix B\n", D::kUpdateAvailable, "1.02", "Fix A\nFix B\n"},
      {"Tiloma 1.02\n  Fix A  \n\tFix B\n", D::kUpdateAvailable, "1.02", "Fix A\n\tFix B\n"},
      {"Tiloma 1.00\n", D::kUpdateAvailable, "1.00", ""},
      {"Tiloma\n", D::kUpToDate, "", ""},        // empty version equals the empty announcement
      {"Tiloma  1.02\n", D::kUpToDate, "", ""},  // two spaces: the second field is empty
      {"Tiloma 1.02 beta\n", D::kUpdateAvailable, "1.02", ""},
      {"Tiloma 1.02\r\nFix A\r\nFix B\r\n", D::kUpdateAvailable, "1.02\r", "Fix A\r\nFix B\r\n"},
      {"TilomaPro 3.0\n", D::kUpdateAvailable, "3.0", ""},
      {" Tiloma 1.02\n", D::kNothing, "", ""},
      {"\xef\xbb\xbfTiloma 1.02\n", D::kNothing, "", ""},
      {"tiloma 1.02\n", D::kNothing, "", ""},
      {"", D::kNothing, "", ""},
      {"<html>Not found</html>", D::kNothing, "", ""},
  };
  for (const Case& c : cases) {
    Outcome o = Read(c.text);
    EXPECT_EQ(o.decision, c.decision) << c.text;
    EXPECT_EQ(o.version, c.version) << c.text;
    EXPECT_EQ(o.notes, c.notes) << c.text;
  }
}

TEST(UpdateFile, AnAnnouncedVersionIsUpToDateAndKeepsItsNotes) {
  Outcome o = Read("Tiloma 1.02\nNew\n", "1.02", "Old\n");
  EXPECT_EQ(o.decision, UpdateDecision::kUpToDate);
  EXPECT_EQ(o.notes, "Old\n");
}

TEST(UpdateFile, ANewAnnouncementReplacesTheNotes) {
  Outcome o = Read("Tiloma 1.03\nNew\n", "1.02", "Old\n");
  EXPECT_EQ(o.decision, UpdateDecision::kUpdateAvailable);
  EXPECT_EQ(o.version, "1.03");
  EXPECT_EQ(o.notes, "New\n");
}

TEST(UpdateFile, BodyIsTextUpToItsFirstZeroByteAndMustBeUtf8) {
  // The length is passed because a plain literal would end at the zero byte. Of the 17 bytes, the
  // 12 before it remain.
  EXPECT_EQ(UpdateFileText(std::string("Tiloma 1.02\n\0Fix", 17)), "Tiloma 1.02\n");
  EXPECT_EQ(UpdateFileText("Tiloma 1.02\nR\xc3\xa9sum\xc3\xa9\n"),
            "Tiloma 1.02\nR\xc3\xa9sum\xc3\xa9\n");
  EXPECT_EQ(UpdateFileText("Tiloma 1.02\n\xff\n"), "");
  // The cut comes before the UTF-8 check: 0xff spoils the text above, but after the zero byte it
  // does not matter.
  EXPECT_EQ(UpdateFileText(std::string("Tiloma 1.02\n\0\xff", 14)), "Tiloma 1.02\n");
}

}  // namespace
}  // namespace tiloma
