// Tests of the command line: switches, refused words and status 2, bare words.
#include "truncator/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qfn {
namespace {

// Puts a table of argument lists through command_line_refusal and compares the whole answer, usage
// text included, with the expected one. Each row of kCases becomes a test of its own through the
// parameterised fixture, and a null refusal stands for a line that is accepted.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  const char* refusal;  // nullptr: taken
};
// gtest finds this by the argument's type and uses it to show a failing row by name and arguments.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << c.name << ": " << ::testing::PrintToString(c.args);
}

// Blanks in front and letter case do not matter, but a blank behind does: "  /config" is a switch
// and "/C " is not. The first word that looks like a switch decides, so "nightly", "-x" is an
// unknown option, not one argument too many. Messages quote the argument as it was typed, hence
// '/c' in lower case.
const CommandLineCase kCases[] = {
    {"Empty", {}, nullptr},
    {"EmptyArgument", {""}, nullptr},
    {"ShortSwitch", {"/C"}, nullptr},
    {"LongSwitchLowerCaseWithBlanksInFront", {"  /config"}, nullptr},
    {"Help", {"--help"}, nullptr},
    {"HelpShort", {"-H"}, nullptr},
    {"HelpQuestion", {"/?"}, nullptr},
    {"Version", {"--VERSION"}, nullptr},
    {"BareWordAlone", {"nightly"}, nullptr},
    {"TwoBareWords", {"nightly", "run"}, nullptr},
    {"UnknownShort",
     {"-V"},
     "rnkshr: unknown option '-V'; usage: rnkshr [/C | /CONFIG | --help | --version]"},
    {"UnknownLong",
     {"--dry-run"},
     "rnkshr: unknown option '--dry-run'; usage: rnkshr [/C | /CONFIG | --help | --version]"},
    {"VersionWithValue",
     {"--version=1"},
     "rnkshr: unknown option '--version=1'; usage: rnkshr [/C | /CONFIG | --help | --version]"},
    {"SwitchWithABlankBehind",
     {"/C "},
     "rnkshr: unknown option '/C '; usage: rnkshr [/C | /CONFIG | --help | --version]"},
    {"ShortenedSwitch",
     {"/CONF"},
     "rnkshr: unknown option '/CONF'; usage: rnkshr [/C | /CONFIG | --help | --version]"},
    {"SlashAlone",
     {"/"},
     "rnkshr: unknown option '/'; usage: rnkshr [/C | /CONFIG | --help | --version]"},
    {"DashAfterABareWord",
     {"nightly", "-x"},
     "rnkshr: unknown option '-x'; usage: rnkshr [/C | /CONFIG | --help | --version]"},
    {"SwitchThenWord",
     {"/C", "extra"},
     "rnkshr: '/C' takes no other argument ('extra'); usage: rnkshr [/C | /CONFIG | --help | "
     "--version]"},
    {"HelpThenWord",
     {"--help", "now"},
     "rnkshr: '--help' takes no other argument ('now'); usage: rnkshr [/C | /CONFIG | --help | "
     "--version]"},
    {"WordThenSwitch",
     {"now", "/c"},
     "rnkshr: '/c' takes no other argument ('now'); usage: rnkshr [/C | /CONFIG | --help | "
     "--version]"},
    {"SwitchThenEmptyArgument",
     {"/C", ""},
     "rnkshr: '/C' takes no other argument (''); usage: rnkshr [/C | /CONFIG | --help | "
     "--version]"},
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, RefusesExactlyTheLinesThatAreNoSwitchAlone) {
  const std::optional<std::string> refusal = command_line_refusal(GetParam().args);
  // Kept apart because a std::string must not be built from a null pointer.
  if (GetParam().refusal == nullptr) {
    EXPECT_EQ(refusal, std::nullopt);
  } else {
    EXPECT_EQ(refusal, std::optional<std::string>(GetParam().refusal));
  }
}

// The row's name becomes part of the test's name, so it has to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn
