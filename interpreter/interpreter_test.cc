// Tests of the command interpreter: words, rename never overwriting, programs found here.
#include "interpreter/interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <map>

#include "testing/fake_terminal.h"
#include "testing/forwarding_files.h"
#include "testing/memory_files.h"
#include "testing/test_support.h"

namespace qfn {
namespace {

using Files = std::map<std::string, std::string>;  // relative path -> contents
using testing::exit_signals_held;

class InterpreterTest : public ::testing::Test {
 protected:
  // The old working directory is read before chdir, so the destructor can return to it. The
  // subdirectory exists from the start because some layouts and new names lie inside it.
  InterpreterTest() : previous_(std::filesystem::current_path()) {
    std::filesystem::create_directory(dir_.file("sub"));
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // This body runs before the members are destroyed, so the process has left the scratch directory
  // by the time dir_ goes.
  ~InterpreterTest() override { EXPECT_EQ(chdir(previous_.c_str()), 0); }

  void lay_out(const Files& files) {
    for (const auto& [name, contents] : files) testing::write_file(dir_.file(name), contents);
  }
  // Only regular files are reported, so an empty sub never appears in a comparison. Keys are
  // relative to the scratch directory, such as sub/b.txt.
  Files files() const {
    Files found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) {
        found[std::filesystem::relative(entry.path(), dir_.path()).string()] =
            testing::read_file(entry.path().string());
      }
    }
    return found;
  }

  // Each with the listings of a run of its own, as qfncmd has them.
  static Text renamed(const Text& old_name, const Text& new_name) {
    ChannelTable files;
    return rename_entry(files, old_name, new_name);
  }
  static std::optional<std::string> program_here(const Text& word) {
    ChannelTable files;
    return find_program_here(files, word);
  }

  testing::ScratchDir dir_;
  std::string previous_;
};

// Trailing blanks are the edge case: after the last word the scan skips them, finds start equal to
// the end of the line and adds no empty word.
TEST(SplitWords, BlanksSeparateWords) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"rename vs.qfn vell.exe", {"rename", "vs.qfn", "vell.exe"}},
      {"  vell.exe\tqfnbox.vls  ", {"vell.exe", "qfnbox.vls"}},
      {"a  b", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_words(c.line), c.words) << c.line;
}

TEST_F(InterpreterTest, RenameFindsOldByDosNameAndNeverOverwrites) {
  const struct {
    Files before;
    const char* old_name;
    const char* new_name;
    const char* message;
    Files after;
  } cases[] = {
      {{{"vs.qfn", "R"}}, "vs.qfn", "vell.exe", "", {{"vell.exe", "R"}}},
      // NEW takes the letter case OLD is stored in.
      {{{"VS.QFN", "R"}}, "vs.qfn", "vell.exe", "", {{"VELL.EXE", "R"}}},
      {{{"VELL.EXE", "R"}}, "vell.exe", "vs.qfn", "", {{"VS.QFN", "R"}}},
      {{{"vell.exe", "R"}}, "VELL.EXE", "VS.QFN", "", {{"vs.qfn", "R"}}},
      {{{"Vs.Qfn", "R"}}, "vs.qfn", "vell.exe", "", {{"vell.exe", "R"}}},
      {{{"VS.QFN", "R"}}, "vs.qfn", "sub\\Vell.exe", "", {{"sub/VELL.EXE", "R"}}},
      {{{"vs.qfn", "R"}}, "vs.qfn", "ABCDEFGHIJ", "", {{"ABCDEFGH.IJ", "R"}}},
      {{{"sub/a.txt", "A"}}, "sub\\a.txt", "b.txt", "", {{"sub/b.txt", "A"}}},
      {{{"a.txt", "A"}}, "a.txt", "sub\\b.txt", "", {{"sub/b.txt", "A"}}},
      {{}, "vs.qfn", "vell.exe", "File not found", {}},
      {{}, "nodir\\vs.qfn", "vell.exe", "File not found", {}},
      {{{"vs.qfn", "R"}, {"VELL.EXE", "V"}},
       "vs.qfn",
       "vell.exe",
       "Duplicate file name or file not found",
       {{"vs.qfn", "R"}, {"VELL.EXE", "V"}}},
      {{{"vs.qfn", "R"}},
       "vs.qfn",
       "+",
       "Duplicate file name or file not found",
       {{"vs.qfn", "R"}}},
      {{{"vs.qfn", "R"}},
       "vs.qfn",
       "VS.QFN",
       "Duplicate file name or file not found",
       {{"vs.qfn", "R"}}},
      // A long name whose 8.3 form is the new name is not the new name.
      {{{"vs.qfn", "R"}, {"vell.exe~", "S"}},
       "vs.qfn",
       "vell.exe",
       "",
       {{"vell.exe", "R"}, {"vell.exe~", "S"}}},
      {{{"vs.qfn.orig", "R"}}, "vs.qfn", "vell.exe", "File not found", {{"vs.qfn.orig", "R"}}},
      {{{"vs.qfn_2024", "R"}}, "vs.qfn", "vell.exe", "File not found", {{"vs.qfn_2024", "R"}}},
      // A new name is tried in its plain spellings only; the rename never replaces.
      {{{"vs.qfn", "R"}, {"Vell.Exe", "V"}},
       "vs.qfn",
       "vell.exe",
       "",
       {{"vell.exe", "R"}, {"Vell.Exe", "V"}}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_.file("sub"));
    for (const auto& [name, contents] : files()) std::filesystem::remove(dir_.file(name));
    std::filesystem::create_directory(dir_.file("sub"));
    lay_out(c.before);
    EXPECT_EQ(renamed(c.old_name, c.new_name), c.message) << c.old_name << " " << c.new_name;
    EXPECT_EQ(files(), c.after) << c.old_name << " " << c.new_name;
  }
}

// However crowded the board, none of them waits for a directory listing.
// A host whose no-replace rename fails with `answer`, as a mount that
// stopped answering or an unknown refusal would.
struct FailingRename : testing::ForwardingFiles {
  int rename_no_replace(const char*, const char*) override { return answer; }
  int answer = 0;
};

TEST_F(InterpreterTest, OnlyARefusedRenameIsAccessDenied) {
  lay_out({{"vs.qfn", "reader"}});
  const struct {
    int error;
    Text message;
  } cases[] = {
      {EACCES, "Access denied"},
      {EPERM, "Access denied"},
      {EROFS, "Access denied"},
      {EEXIST, "Duplicate file name or file not found"},
      {ENOENT, "File not found"},
      {EINVAL, "Rename failed: Invalid argument"},
      {EIO, "Rename failed: Input/output error"},
      {ENOTCONN, "Rename failed: Transport endpoint is not connected"},
      {EXDEV, "Rename failed: Invalid cross-device link"},
  };
  for (const auto& c : cases) {
    FailingRename host;
    host.answer = -c.error;
    ChannelTable files;
    files.host = &host;
    EXPECT_EQ(rename_entry(files, "vs.qfn", "vell.exe"), c.message);
  }
  EXPECT_EQ(files(), (Files{{"vs.qfn", "reader"}}));
}

TEST(MenuStartCommands, ListNoDirectory) {
  testing::MemoryFiles host;
  host.files["/board/vs.qfn"] = "R";
  // Each command a run of qfncmd of its own.
  std::array<ChannelTable, 3> runs;
  for (ChannelTable& run : runs) run.host = &host;
  EXPECT_EQ(rename_entry(runs[0], "vs.qfn", "vell.exe"), "");
  EXPECT_EQ(find_program_here(runs[1], "vell.exe"),
            std::nullopt);  // nothing is executable in memory
  EXPECT_EQ(rename_entry(runs[2], "vell.exe", "vs.qfn"), "");
  EXPECT_EQ(host.files.count("/board/vs.qfn"), 1u);
  EXPECT_EQ(host.listings, 0);
}

TEST_F(InterpreterTest, ProgramHereIsAnExecutableFileInAnyLetterCase) {
  lay_out({{"VELL.EXE", "#!/bin/sh\n"}, {"notes.txt", "x"}});
  chmod(dir_.file("VELL.EXE").c_str(), 0755);
  // Named from the working directory, where the interpreter runs it.
  EXPECT_EQ(program_here("vell.exe"), "VELL.EXE");
  EXPECT_FALSE(program_here("notes.txt"));  // not executable
  EXPECT_FALSE(program_here("sub"));        // a directory
  EXPECT_FALSE(program_here("missing"));
  EXPECT_FALSE(program_here("+"));
  lay_out({{"run.exe~", "#!/bin/sh\n"}});
  chmod(dir_.file("run.exe~").c_str(), 0755);
  EXPECT_FALSE(program_here("run.exe"));  // only its own name runs a program
}

// qfncmd alone, as the menu's start runs it: a signal that comes while it
// renames waits until the file has its new name, as the host sees at the
// rename itself.
TEST(RenameCommand, HoldsTheExitSignalsAtTheRename) {
  struct RecordingHost : testing::ForwardingFiles {
    using ForwardingFiles::ForwardingFiles;
    std::vector<bool> held;
    int rename_no_replace(const char* from, const char* to) override {
      held.push_back(exit_signals_held());
      return ForwardingFiles::rename_no_replace(from, to);
    }
  };
  testing::MemoryFiles memory;
  memory.files["/board/vs.qfn"] = "the reader";
  RecordingHost host(memory);
  Runtime rt;
  rt.terminal = std::make_unique<testing::FakeTerminal>();
  rt.files.host = &host;
  rt.program_name = "qfncmd";
  rt.module_name = "QFNCMD  ";
  rt.args = {"/C", "rename", "vs.qfn", "vell.exe"};
  ASSERT_FALSE(exit_signals_held());

  EXPECT_EQ(run_program(rt, interpreter_main), 0);

  EXPECT_EQ(host.held, std::vector<bool>{true});
  EXPECT_EQ(memory.files.count("/board/vell.exe"), 1u);
  EXPECT_FALSE(exit_signals_held());
}

}  // namespace
}  // namespace qfn
