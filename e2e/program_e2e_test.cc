// The built programs meeting through run_command and the screen hand-over, no terminal.
//
// The built programs meet each other through run_command and the screen
// hand-over, with no terminal: screens go in and come back through files.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/handover_run.h"
#include "testing/screen_file.h"
#include "testing/test_support.h"

namespace qfn {
namespace {

using testing::bin_path;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::text_at;

class ProgramE2eTest : public testing::HandoverRun {
 protected:
  // Runs the probe on `start` handed over through QFN_SCREEN.
  RunResult probe(const std::vector<std::string>& args, const ScreenImage& start = {}) {
    hand_over_screen(start);
    return run_built("console_probe", args);
  }
};

TEST_F(ProgramE2eTest, ParentReadsBackWhatTheChildPainted) {
  const RunResult result = probe({"child"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("cell 10,20 = 67 44\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("cell 1,1 = 80 79\n"), std::string::npos) << result.output;
  const HandedScreen screen = final_screen();
  EXPECT_TRUE(testing::written_back(screen));
  EXPECT_EQ(text_at(screen.image, 1, 1, 6), "PARENT");
  EXPECT_EQ(text_at(screen.image, 10, 20, 10),
            "CHILDAFTER");                      // output goes on at the child's cursor
  EXPECT_EQ(screen.image.at(10, 25).attr, 79);  // in the parent's own colour
  EXPECT_TRUE(temp_dir_empty());
}

// What a program of another kind printed is not known: the parent's cells
// read back as spaces in colour 7, and only what it writes afterwards is
// known.
TEST_F(ProgramE2eTest, ForeignChildMakesTheParentsScreenUnknown) {
  testing::write_file(dir.file("noisy"), "#!/bin/sh\necho drawn by a stranger\n");
  std::filesystem::permissions(dir.file("noisy"), std::filesystem::perms::owner_all);
  for (const std::string& comspec : std::vector<std::string>{"/bin/true", dir.file("noisy")}) {
    options.env["COMSPEC"] = comspec;
    const RunResult result = probe({"child", "anything"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("cell 10,20 = 32 7\n"), std::string::npos)
        << comspec << result.output;
    EXPECT_NE(result.output.find("cell 1,1 = 32 7\n"), std::string::npos)
        << comspec << result.output;
    const ScreenImage screen = final_screen().image;
    EXPECT_EQ(text_at(screen, 1, 1, 11), "      AFTER") << comspec;
    EXPECT_FALSE(screen.known(1, 6)) << comspec;
    EXPECT_TRUE(screen.known(1, 7)) << comspec;
    EXPECT_TRUE(temp_dir_empty()) << comspec;
  }
}

TEST_F(ProgramE2eTest, ProgramStartsOnTheHandedScreenAndCursor) {
  ScreenImage start;
  start.at(25, 1) = Cell{'Z', 0x1F};
  start.at(10, 19) = Cell{'>', 7};
  start.row = 12;
  start.column = 3;
  EXPECT_EQ(probe({"paint2"}, start).status, 0);
  const HandedScreen screen = final_screen();
  EXPECT_TRUE(testing::written_back(screen));
  EXPECT_EQ(screen.image.at(25, 1), (Cell{'Z', 0x1F}));
  EXPECT_EQ(text_at(screen.image, 10, 19, 6), ">CHILD");
  EXPECT_EQ(screen.image.at(10, 20).attr, 12 + 16 * 2);
  EXPECT_EQ(screen.image.row, 10);
  EXPECT_EQ(screen.image.column, 25);

  options.input = "x\n";
  EXPECT_EQ(probe({"prompt"}, start).status, 0);
  const ScreenImage prompted = final_screen().image;
  EXPECT_EQ(text_at(prompted, 12, 3, 7), "Name? x");
  EXPECT_EQ(text_at(prompted, 13, 1, 6), "Got: x");
}

// A file of the current format is taken and written back; one damaged in a
// single way (docs/screen_handover.md has the layout) is ignored and left
// as it was.
TEST_F(ProgramE2eTest, ACurrentScreenFileIsTakenAndADamagedOneIgnoredAndLeftAlone) {
  ScreenImage start;
  start.at(25, 1) = Cell{'Z', 0x1F};
  testing::write_screen_file(screen_path(), start);
  const std::string current = testing::read_file(screen_path());
  options.env["QFN_SCREEN"] = screen_path();
  ASSERT_EQ(testing::run(bin_path("console_probe"), {"paint2"}, options).status, 0);
  const HandedScreen taken = final_screen();
  EXPECT_TRUE(testing::written_back(taken));
  EXPECT_EQ(taken.image.at(25, 1), (Cell{'Z', 0x1F}));
  EXPECT_EQ(text_at(taken.image, 10, 20, 5), "CHILD");

  std::string other_magic = current;
  other_magic[7] ^= 1;
  std::string cursor_off_screen = current;
  cursor_off_screen[12] = static_cast<char>(kScreenRows + 1);
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"another magic", other_magic},
      {"one byte short", current.substr(0, current.size() - 1)},
      {"one byte too many", current + '\0'},
      {"the cursor below row 25", cursor_off_screen},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.what);
    testing::write_file(screen_path(), c.bytes);
    EXPECT_EQ(testing::run(bin_path("console_probe"), {"paint2"}, options).status, 0);
    EXPECT_TRUE(testing::read_file(screen_path()) == c.bytes) << "changed";
  }
}

// Every ending hands the screen back and gives its own exit status.
TEST_F(ProgramE2eTest, EveryEndingHandsTheScreenBackWithItsStatus) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string output;
  } cases[] = {
      {{"paint"}, "", 0, "PAINT"},
      {{"prompt"}, "Bob\n", 0, "Got: Bob\n"},
      {{"prompt"}, "", 130, "Name? *Break*"},
      {{"error"}, "", 1, "\nFile not found in line No line number in module PROBE    at address "},
      {{"error", "200"},
       "",
       1,
       "\nUnprintable error in line No line number in module PROBE    at address "},
  };
  for (const auto& c : cases) {
    options.input = c.input;
    const RunResult result = probe(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0] << result.output;
    EXPECT_NE(result.output.find(c.output), std::string::npos) << c.args[0] << result.output;
    EXPECT_EQ(result.output.find("Hit any key"), std::string::npos);  // redirected: no key prompt
    EXPECT_TRUE(testing::written_back(final_screen())) << c.args[0];
  }
}

}  // namespace
}  // namespace qfn
