// The programs against the board directory's own troubles, as a sysop meets
// them: built executables run in a scratch directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qfn::testing {
namespace {

struct DeletedDirectoryCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string shown;  // a line of what the program prints
};
void PrintTo(const DeletedDirectoryCase& c, std::ostream* os) {
  *os << c.name << ": " << c.program << ' ' << ::testing::PrintToString(c.args) << " ends with "
      << c.status << ", showing " << ::testing::PrintToString(c.shown);
}

std::string program_case(const ::testing::TestParamInfo<DeletedDirectoryCase>& info) {
  return info.param.name;
}

class DeletedWorkingDirectory : public ::testing::TestWithParam<DeletedDirectoryCase> {};

// The board directory is removed between the shell's cd and the program's
// start, so the program meets a working directory the host cannot name.
TEST_P(DeletedWorkingDirectory, IsReportedAndNeverEndsTheProgramBySignal) {
  const DeletedDirectoryCase& c = GetParam();
  const ScratchDir scratch;
  const std::string board = scratch.file("board");
  write_file(scratch.file("keep"), "");
  std::vector<std::string> args{"-c", "mkdir \"$0\" && cd \"$0\" && rmdir \"$0\" && exec \"$@\"", board,
                                bin_path(c.program)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunOptions options;
  options.cwd = scratch.path();
  options.unset_env = {"COMSPEC", "QFN_SCREEN"};
  const RunResult result = run("/bin/sh", args, options);
  EXPECT_EQ(result.status, c.status) << result.output;
  EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
}

const std::string kDeviceUnavailable = "Device unavailable in line No line number in module ";

INSTANTIATE_TEST_SUITE_P(
    Programs, DeletedWorkingDirectory,
    ::testing::Values(
        DeletedDirectoryCase{"TruncationRun", "rnkshr", {}, 1, kDeviceUnavailable + "RNKSHR"},
        DeletedDirectoryCase{"ConfigurationMenu", "rnkshr", {"/C"}, 1, kDeviceUnavailable + "RNKSHR"},
        DeletedDirectoryCase{"InterpreterRename", "qfncmd", {"/C", "rename", "vs.qfn", "vell.exe"}, 1,
                             kDeviceUnavailable + "QFNCMD"},
        DeletedDirectoryCase{"InterpreterPrompt", "qfncmd", {}, 1, kDeviceUnavailable + "QFNCMD"},
        DeletedDirectoryCase{"ReaderWithAFileName", "vell", {"frame.vls"}, 1, "Invalid Vell File!"}),
    program_case);

}  // namespace
}  // namespace qfn::testing
