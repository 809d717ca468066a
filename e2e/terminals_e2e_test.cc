// The built programs on the terminals a sysop may have: for each checked
// terminfo entry, an unset TERM and TERM=dumb, with a UTF-8 locale and with
// LANG=C, the menu (a dialog opened and closed, then leaving) and the reader
// painting the menu frame send only the sequences the terminal's entry has;
// the dumb terminal gets no escape at all.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "terminal/terminal_caps.h"
#include "testing/fault_run.h"
#include "testing/sample_board.h"
#include "testing/terminal_targets.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

struct TermCase {
  std::string term;  // empty: unset
  std::string lang;
};
void PrintTo(const TermCase& c, std::ostream* out) {
  *out << "TERM=" << (c.term.empty() ? "(unset)" : c.term) << " LANG=" << c.lang;
}

std::vector<TermCase> term_cases() {
  std::vector<TermCase> cases;
  std::vector<std::string> terms(std::begin(kCheckedTerms), std::end(kCheckedTerms));
  terms.push_back("");
  terms.push_back("dumb");
  terms.push_back("no-such-terminal");
  for (const std::string& term : terms) {
    for (const char* lang : {"C.UTF-8", "C"}) cases.push_back({term, lang});
  }
  return cases;
}

// The first line feed without a carriage return before it, with what
// came before it; empty when there is none.
std::string bare_line_feed(const std::string& output) {
  for (std::size_t at = output.find('\n'); at != std::string::npos;
       at = output.find('\n', at + 1)) {
    if (at == 0 || output[at - 1] != '\r') {
      return ::testing::PrintToString(
          output.substr(at < 60 ? 0 : at - 60, std::min<std::size_t>(at, 60) + 1));
    }
  }
  return "";
}

class ProgramsOnTerminal : public ::testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override {
    const RunResult kit =
        run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, board_.path()}, {});
    ASSERT_EQ(kit.status, 0) << kit.output;
  }

  // Everything `program args` wrote to its terminal while `keys` were typed
  // one at a time, the first once `ready` has been shown (the menu runs
  // its commands first; a key typed meanwhile would meet a child program).
  std::string output_of(const std::string& program, std::vector<std::string> args,
                        const std::vector<std::string>& keys, const std::string& ready = "") {
    ChildSetup setup;
    setup.program = board_.file(program);
    setup.args = std::move(args);
    setup.cwd = board_.path();
    setup.terminal = true;
    setup.unset_env = {"QFN_SCREEN", "COMSPEC", "QFN_ENCODING", "LC_ALL", "LC_CTYPE"};
    setup.env = {{"LANG", GetParam().lang}};
    if (GetParam().term.empty()) {
      setup.unset_env.push_back("TERM");
    } else {
      setup.env["TERM"] = GetParam().term;
    }
    Child child(setup);
    EXPECT_TRUE(child.wait_quiet(300, 20000));
    for (int waits = 0; waits < 200 && child.output().find(ready) == std::string::npos; ++waits) {
      child.wait_quiet(100, 1000);
    }
    EXPECT_NE(child.output().find(ready), std::string::npos) << "never ready";
    for (const std::string& key : keys) {
      child.send(key);
      EXPECT_TRUE(child.wait_quiet(150, 10000));
    }
    const std::optional<int> status = child.wait_exit(20000);
    EXPECT_EQ(status, std::optional<int>(0));
    return child.output();
  }

  // What the programs should have found: the entry, or the conservative set.
  TerminalCaps expected_caps() const {
    return terminfo_caps(GetParam().term.c_str()).value_or(conservative_caps());
  }

  ScratchDir board_;
};

TEST_P(ProgramsOnTerminal, SendOnlyTheSequencesOfTheirTerminfoEntry) {
  const std::string menu = output_of("rnkshr", {"/C"}, {"1", "\r", "Y", "Q", "\r", "N"}, "Quit ->");
  const std::string reader = output_of("vs.qfn", {"qfnbox.vls"}, {});
  const TerminalCaps caps = expected_caps();
  if (!caps.can_address()) {
    EXPECT_EQ(menu.find('\x1b'), std::string::npos)
        << ::testing::PrintToString(menu.substr(0, 200));
    EXPECT_EQ(bare_line_feed(menu), "") << "the menu";
    EXPECT_EQ(bare_line_feed(reader), "") << "the reader";
    EXPECT_EQ(reader.find('\x1b'), std::string::npos)
        << ::testing::PrintToString(reader.substr(0, 200));
    EXPECT_NE(menu.find("Configuration"), std::string::npos);
    return;
  }
  EXPECT_EQ(foreign_sequence(menu, caps), "") << "the menu";
  // The reader paints the frame with the terminal's output processing on,
  // which already sends each line feed as CR LF: no CR of its own follows.
  EXPECT_EQ(menu.find("\r\n\r"), std::string::npos) << "the menu's frame";
  EXPECT_EQ(foreign_sequence(reader, caps), "") << "the reader";
  EXPECT_NE(menu.find("Configuration"), std::string::npos);
}

// A terminal that cannot place the cursor still is one: the break ending
// asks for a key on it.
TEST(DumbTerminal, ShowsTheKeyPromptWithEveryLineEndedByCrLf) {
  ScratchDir dir;
  ChildSetup setup;
  setup.program = bin_path("vell");
  setup.cwd = dir.path();
  setup.terminal = true;
  setup.env = {{"TERM", "dumb"}, {"LANG", "C.UTF-8"}};
  setup.unset_env = {"QFN_SCREEN", "COMSPEC", "QFN_ENCODING", "LC_ALL", "LC_CTYPE"};
  Child child(setup);
  for (int waits = 0; waits < 100 && child.output().find("dislpayed: ") == std::string::npos;
       ++waits) {
    child.wait_quiet(100, 1000);
  }
  child.send("\x03");
  for (int waits = 0;
       waits < 100 && child.output().find("Hit any key to return to system") == std::string::npos;
       ++waits) {
    child.wait_quiet(100, 1000);
  }
  EXPECT_NE(child.output().find("Hit any key to return to system"), std::string::npos)
      << ::testing::PrintToString(child.output());
  child.wait_quiet(400, 2000);  // keys typed at the moment of the ending are dropped
  child.send("x");
  EXPECT_EQ(child.wait_exit(10000), std::optional<int>(130));
  EXPECT_EQ(bare_line_feed(child.output()), "");
}

// The menu on a terminal that cannot place the cursor reads as the screen
// does: each menu line whole on one line of its own (label, key and value),
// in the screen's order, the typed answer after its prompt, and a dialog's
// change shown in the menu line that comes back.
TEST(DumbTerminal, ShowsEachMenuLineOnOneLineAndIsUsableByTyping) {
  SampleBoard board;
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.terminal = true;
  setup.env = {{"TERM", "dumb"}, {"LANG", "C.UTF-8"}};
  setup.unset_env = {"QFN_SCREEN", "COMSPEC", "QFN_ENCODING", "LC_ALL", "LC_CTYPE"};
  Child child(setup);
  const std::string prompt = "Enter item number to modify, Q to Quit -> ";
  ASSERT_TRUE(child.wait_for(prompt, 10000)) << ::testing::PrintToString(child.output());
  child.send("1\r");
  ASSERT_TRUE(child.wait_for("{Y/N}", 10000)) << ::testing::PrintToString(child.output());
  child.send("n");
  ASSERT_TRUE(child.wait_for("@PAUSE@? = NO", 10000)) << ::testing::PrintToString(child.output());
  child.wait_quiet(200, 2000);
  child.send("q\r");
  ASSERT_TRUE(child.wait_for("{Yes, No, Cancel}", 10000))
      << ::testing::PrintToString(child.output());
  child.send("n");
  EXPECT_EQ(child.wait_exit(10000), std::optional<int>(0));

  const std::string& out = child.output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(bare_line_feed(out), "");
  // The lines as the screen has them, frame edges and all, in its order.
  const std::vector<std::string> menu = {
      "Rankshear v1.0 Configuration",
      "   {1} Add Synchronet @PAUSE@? = YES",
      "   {2} Truncate MONTHLY.ANS?   = YES",
      "   {3} Truncate MONTHLY.ASC?   = YES",
      "   {4} Truncate YEARLY.ANS?    = YES",
      "   {5} Truncate YEARLY.ASC?    = YES",
      "   {6} Path to save truncated files to: Same directory as RNKSHR.EXE",
      "   {7} Truncated MONTHLY.ANS Filename = TRNMON.ANS",
      "   {8} Truncated MONTHLY.ASC Filename = TRNMON.ASC",
      "   {9} Truncated YEARLY.ANS Filename  = TRNYRLY.ANS",
      "  {10} Truncated YEARLY.ASC Filename  = TRNYRLY.ASC",
      "   {R} Restore all settings to defaults",
      prompt + "1\r\n",
      "   Insert @PAUSE@ in truncated files?",
      " {Y/N}",
      "   {1} Add Synchronet @PAUSE@? = NO",
      prompt + "q\r\n",
      "Save Changes?",
      "Thanks for using Quillfen Systems       software!\r\n",
  };
  std::size_t at = 0;
  for (const std::string& line : menu) {
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos)
        << "no line with " << ::testing::PrintToString(line) << " after byte " << at << " of "
        << ::testing::PrintToString(out);
    // One line of the terminal: no line end between its first and its last text.
    const std::size_t start = out.rfind('\n', found);
    EXPECT_EQ(out.substr(start + 1, found - start - 1).find('\r'), std::string::npos);
    at = found + line.size();
  }
}

// A colour file longer than the screen scrolls it: on a terminal that
// cannot place the cursor every line still comes, in its order.
TEST(DumbTerminal, ShowsEveryLineOfAColourFileLongerThanTheScreen) {
  ScratchDir dir;
  std::string file = "1\r\n";
  for (int i = 1; i <= 60; ++i) file += "07Line " + std::to_string(i) + "\r\n";
  write_file(dir.file("LONG.VLS"), file);
  ChildSetup setup;
  setup.program = bin_path("vell");
  setup.args = {"long.vls"};
  setup.cwd = dir.path();
  setup.terminal = true;
  setup.env = {{"TERM", "dumb"}, {"LANG", "C.UTF-8"}};
  setup.unset_env = {"QFN_SCREEN", "COMSPEC", "QFN_ENCODING", "LC_ALL", "LC_CTYPE"};
  Child child(setup);
  EXPECT_EQ(child.wait_exit(10000), std::optional<int>(0));
  std::size_t at = 0;
  for (int i = 1; i <= 60; ++i) {
    const std::string line = "Line " + std::to_string(i) + "\r\n";
    const std::size_t found = child.output().find(line, at);
    ASSERT_NE(found, std::string::npos) << line << ::testing::PrintToString(child.output());
    at = found + line.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProgramsOnTerminal, ::testing::ValuesIn(term_cases()),
                         [](const auto& param_info) {
                           std::string name =
                               param_info.param.term.empty() ? "unset" : param_info.param.term;
                           name += param_info.param.lang == "C" ? "_locale_C" : "_utf8";
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace qfn::testing
