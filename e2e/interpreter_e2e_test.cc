// The command interpreter qfncmd as run_command starts it: "qfncmd /C text".
#include <gtest/gtest.h>

#include <cstdio>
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

// The base class supplies dir, options and the screen helpers. Tests change options in place, so a
// change holds for the later runs of the same test.
class InterpreterE2eTest : public testing::HandoverRun {
 protected:
  // The whole command line goes in as one argument after /C. Cases that need another switch, or no
  // arguments, call testing::run themselves.
  RunResult qfncmd(const std::string& text) { return run_built("qfncmd", {"/C", text}); }
};

// The three steps share one directory, and each starts from the files the one before left. Names
// are typed in lower case while the files are looked for in upper case.
TEST_F(InterpreterE2eTest, RenameIgnoresLetterCaseKeepsTheStoredOneAndNeverOverwrites) {
  testing::write_file(dir.file("VS.QFN"), "reader");
  RunResult result = qfncmd("rename vs.qfn vell.exe");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(testing::read_file(dir.file("VELL.EXE")), "reader");
  EXPECT_FALSE(testing::file_exists(dir.file("VS.QFN")));

  // The second file has its own content, so the reads below would show an overwrite in either
  // direction.
  testing::write_file(dir.file("VS.QFN"), "other");
  result = qfncmd("REN vell.exe vs.qfn");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Duplicate file name or file not found\n");
  EXPECT_EQ(testing::read_file(dir.file("VELL.EXE")), "reader");
  EXPECT_EQ(testing::read_file(dir.file("VS.QFN")), "other");

  std::remove(dir.file("VS.QFN").c_str());
  result = qfncmd("rename vell.exe vs.qfn");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(testing::read_file(dir.file("VS.QFN")), "reader")
      << "the menu's rename back keeps the stored case";
}

// As the menu's start renames the reader: the screen goes back as it came,
// with nothing printed.
TEST_F(InterpreterE2eTest, ARenameHandsTheScreenBackAsItCame) {
  // One coloured cell and a cursor away from the top left: a run that cleared the screen or moved
  // the cursor would fail the comparison.
  ScreenImage image;
  image.at(2, 3) = Cell{'M', 0x1E};
  image.row = 21;
  image.column = 1;
  testing::write_screen_file(dir.file("screen"), image, true);
  options.env["QFN_SCREEN"] = dir.file("screen");
  const HandedScreen before = final_screen();
  testing::write_file(dir.file("VS.QFN"), "reader");

  const RunResult result = qfncmd("rename vs.qfn vell.exe");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(testing::read_file(dir.file("VELL.EXE")), "reader");
  HandedScreen after = final_screen();
  EXPECT_TRUE(testing::written_back(after));
  // A run may change the generation, so it is levelled out before all the rest is compared for
  // equality.
  after.generation = before.generation;
  EXPECT_EQ(after, before);
}

TEST_F(InterpreterE2eTest, FailuresAreOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {{"/C", "rename missing.txt other.txt"}, "File not found\n"},
      {{"/C", "ren onlyone"}, "Invalid number of parameters\n"},
      {{"/C", "nosuchprogram arg"}, "Bad command or file name\n"},
      {{"/C", "notes.txt"}, "Bad command or file name\n"},  // not executable
      {{"/C", "   "}, "Usage: qfncmd /C command line\n"},
      {{"/X", "rename a b"}, "Usage: qfncmd /C command line\n"},
  };
  // notes.txt must exist, or its case would only repeat the one for a program that isn't found.
  testing::write_file(dir.file("NOTES.TXT"), "x");
  for (const auto& c : cases) {
    const RunResult result = testing::run(bin_path("qfncmd"), c.args, options);
    EXPECT_EQ(result.status, 1) << c.output;
    EXPECT_EQ(result.output, c.output);
  }
}

TEST_F(InterpreterE2eTest, WithoutACommandItRunsTypedCommandsUntilExit) {
  testing::write_file(dir.file("A.TXT"), "a");
  // Each carriage return ends a typed line, and two in a row make an empty one. The failing ren
  // must neither stop the loop nor show in the status, which is 0 after exit.
  options.input = "rename a.txt b.txt\r\rren missing c\rexit\r";
  const RunResult result = testing::run(bin_path("qfncmd"), {}, options);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(testing::file_exists(dir.file("B.TXT")));
  EXPECT_FALSE(testing::file_exists(dir.file("A.TXT")));
  EXPECT_NE(result.output.find("File not found"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(">exit"), std::string::npos) << result.output;
}

// The program replaces the interpreter and so hands the screen back itself.
TEST_F(InterpreterE2eTest, RunsAProgramFromTheCurrentDirectoryOrPath) {
  // Only the copy is in the scratch directory, under a name of its own, and the first PATH leaves
  // out the bin directory, so each case can succeed by one route only.
  std::filesystem::copy_file(bin_path("console_probe"), dir.file("PROBE.EXE"));
  const struct {
    const char* command;
    std::string path;
  } cases[] = {
      {"probe.exe paint2", "/usr/bin:/bin"},
      {"console_probe paint2", testing::bin_path("") + ":/usr/bin:/bin"},
  };
  for (const auto& c : cases) {
    options.env["PATH"] = c.path;
    hand_over_screen();
    const RunResult result = qfncmd(c.command);
    EXPECT_EQ(result.status, 0) << c.command << result.output;
    const HandedScreen screen = final_screen();
    EXPECT_TRUE(testing::written_back(screen)) << c.command;
    EXPECT_EQ(text_at(screen.image, 10, 20, 5), "CHILD") << c.command;
  }
}

// The program takes the interpreter's place, so its exit status is the
// interpreter's.
TEST_F(InterpreterE2eTest, AProgramsOwnExitStatusIsTheInterpretersStatus) {
  testing::write_file(dir.file("QUIT3"), "#!/bin/sh\nexit 3\n");
  // Without this the file would get "Bad command or file name" and status 1. The 3 can't be
  // mistaken for the interpreter's own 0 or 1.
  std::filesystem::permissions(dir.file("QUIT3"), std::filesystem::perms::owner_all);
  options.env["PATH"] = "/usr/bin:/bin";
  EXPECT_EQ(qfncmd("quit3").status, 3);
}

TEST_F(InterpreterE2eTest, MessagesLandOnTheSharedScreen) {
  hand_over_screen();
  const RunResult result =
      testing::run(bin_path("console_probe"), {"child", "rename nosuch other"}, options);
  EXPECT_EQ(result.status, 0) << result.output;
  const HandedScreen screen = final_screen();
  // PARENT fills columns 1 to 6 and the 14 characters of the message follow from column 7, 20 in
  // all. The message must start at the cursor it was handed, and its line end puts AFTER on row 2.
  EXPECT_EQ(text_at(screen.image, 1, 1, 20), "PARENTFile not found");
  EXPECT_EQ(text_at(screen.image, 2, 1, 5), "AFTER");
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

}  // namespace
}  // namespace qfn
