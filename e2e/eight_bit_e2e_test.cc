// The reader painting the menu frame on terminals that show bytes, not
// UTF-8: an xterm-like terminal in Latin-1 with the DEC line-drawing set
// (libvterm in byte mode, which shows bytes from 0xA0 up by their low seven
// bits and draws the DEC set), and a terminal that shows code page 437.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "testing/emulated_terminal.h"
#include "testing/fault_run.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

struct EncodingCase {
  const char* name;
  std::map<std::string, std::string> env;
  bool cp437_bytes;  // the frame goes out as code page 437's own bytes
};
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

std::string frame_output(const EncodingCase& c) {
  ScratchDir dir;
  write_file(dir.file("qfnbox.vls"), read_file(source_path("data/qfnbox.vls")));
  ChildSetup setup;
  setup.program = bin_path("vell");
  setup.args = {"qfnbox.vls"};
  setup.cwd = dir.path();
  setup.terminal = true;
  setup.env = c.env;
  setup.unset_env = {"QFN_SCREEN", "COMSPEC", "LC_ALL", "LC_CTYPE"};
  if (!c.env.count("QFN_ENCODING")) setup.unset_env.push_back("QFN_ENCODING");
  Child child(setup);
  EXPECT_EQ(child.wait_exit(10000), std::optional<int>(0));
  return child.output();
}

// The glyphs of the frame's corners and edges as the terminal shows them.
std::u32string frame_glyphs(const std::string& output) {
  EmulatedTerminal terminal(25, 80, false);
  terminal.feed(output);
  std::u32string glyphs;
  for (const auto& [row, column] : {std::pair{1, 1}, {1, 2}, {1, 80}, {2, 1}, {3, 1}, {3, 2}}) {
    glyphs += terminal.cell(row, column).ch;
  }
  return glyphs;
}

class EightBitTerminal : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EightBitTerminal, ShowsTheFrameInItsOwnCharacterSet) {
  const std::string output = frame_output(GetParam());
  if (GetParam().cp437_bytes) {
    EXPECT_NE(output.find("\xC9\xCD\xCD"), std::string::npos);
    return;
  }
  // The start-up probe's glyph (U+28FF in UTF-8, erased again) aside.
  std::string drawn = output;
  if (const auto probe = drawn.find("\xE2\xA3\xBF"); probe != std::string::npos)
    drawn.erase(probe, 3);
  std::size_t high = 0;
  for (const char b : drawn) high += static_cast<unsigned char>(b) >= 0x80;
  // Every frame glyph is a line the DEC set draws: nothing above 0x7F, so
  // nothing Latin-1 shows as an accented letter.
  EXPECT_EQ(high, 0u);
  // The double lines in single ones: top left, across, top right, down,
  // the left tee of the double-single joint, and the single line across.
  EXPECT_EQ(frame_glyphs(output), U"\u250C\u2500\u2510\u2502\u251C\u2500");
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EightBitTerminal,
    ::testing::Values(
        EncodingCase{"xterm_locale_C", {{"TERM", "xterm-256color"}, {"LANG", "C"}}, false},
        EncodingCase{"linux_locale_C", {{"TERM", "linux"}, {"LANG", "C"}}, false},
        EncodingCase{"latin1_asked_for_in_a_utf8_locale",
                     {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"QFN_ENCODING", "latin1"}},
                     false},
        EncodingCase{"cp437_asked_for",
                     {{"TERM", "xterm-256color"}, {"LANG", "C"}, {"QFN_ENCODING", "cp437"}},
                     true},
        EncodingCase{"pc_terminal_entry", {{"TERM", "pcansi"}, {"LANG", "C"}}, true},
        EncodingCase{"cp437_locale", {{"TERM", "xterm-256color"}, {"LANG", "en_US.IBM437"}}, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn::testing
