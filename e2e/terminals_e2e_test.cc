// The built programs on the terminals a sysop may have: for each checked
// terminfo entry, an unset TERM and TERM=dumb, with a UTF-8 locale and with
// LANG=C, the menu (a dialog opened and closed, then leaving) and the reader
// painting the menu frame send only the sequences the terminal's entry has;
// the dumb terminal gets no escape at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "terminal/terminal_caps.h"
#include "testing/fault_run.h"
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
  for (std::size_t at = output.find('\n'); at != std::string::npos; at = output.find('\n', at + 1)) {
    if (at == 0 || output[at - 1] != '\r') {
      return ::testing::PrintToString(output.substr(at < 60 ? 0 : at - 60, std::min<std::size_t>(at, 60) + 1));
    }
  }
  return "";
}

class ProgramsOnTerminal : public ::testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override {
    const RunResult kit = run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, board_.path()}, {});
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
    EXPECT_EQ(menu.find('\x1b'), std::string::npos) << ::testing::PrintToString(menu.substr(0, 200));
    EXPECT_EQ(bare_line_feed(menu), "") << "the menu";
    EXPECT_EQ(bare_line_feed(reader), "") << "the reader";
    EXPECT_EQ(reader.find('\x1b'), std::string::npos) << ::testing::PrintToString(reader.substr(0, 200));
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
  for (int waits = 0; waits < 100 && child.output().find("dislpayed: ") == std::string::npos; ++waits) {
    child.wait_quiet(100, 1000);
  }
  child.send("\x03");
  for (int waits = 0; waits < 100 && child.output().find("Hit any key to return to system") == std::string::npos;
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

INSTANTIATE_TEST_SUITE_P(Terminals, ProgramsOnTerminal, ::testing::ValuesIn(term_cases()),
                         [](const auto& param_info) {
                           std::string name = param_info.param.term.empty() ? "unset" : param_info.param.term;
                           name += param_info.param.lang == "C" ? "_locale_C" : "_utf8";
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace qfn::testing
