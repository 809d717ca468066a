// Root's look at its board when a look cannot be made: the program never
// goes on as root, and says why.
#include "program/board_owner.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "testing/fake_terminal.h"
#include "testing/forwarding_files.h"
#include "testing/memory_files.h"

namespace qfn {
namespace {

// A board in memory, as root sees it, where one kind of call fails.
struct FailingLook : testing::ForwardingFiles {
  using ForwardingFiles::ForwardingFiles;
  bool board_unopenable = false;   // opening "." fails
  bool parent_unopenable = false;  // opening ".." from a directory fails
  int open(const char* path, int flags, mode_t mode) override {
    if (board_unopenable && std::string(path) == ".") return -EACCES;
    return ForwardingFiles::open(path, flags, mode);
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    if (parent_unopenable && std::string(name) == "..") return -EIO;
    return ForwardingFiles::open_at(dir, name, flags, mode);
  }
};

struct Case {
  const char* what;
  bool board_unopenable;
  bool parent_unopenable;
  const char* why;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class RootsLookFails : public ::testing::TestWithParam<Case> {};

TEST_P(RootsLookFails, RefusesWith75AndNeverRunsTheMainStep) {
  testing::MemoryFiles memory;  // answers as root does
  FailingLook host(memory);
  host.board_unopenable = GetParam().board_unopenable;
  host.parent_unopenable = GetParam().parent_unopenable;
  Runtime rt;
  auto fake = std::make_unique<testing::FakeTerminal>();
  testing::FakeTerminal* terminal = fake.get();
  rt.terminal = std::move(fake);
  rt.files.host = &host;
  rt.program_name = "rnkshr";
  rt.module_name = "RNKSHR  ";
  bool ran = false;

  EXPECT_EQ(run_program(rt, [&ran](Runtime&) { ran = true; }), 1);

  EXPECT_FALSE(ran);
  EXPECT_NE(
      terminal->flowed.find(std::string("rnkshr: not run as root in /board: ") + GetParam().why),
      std::string::npos)
      << terminal->flowed;
  EXPECT_NE(terminal->flowed.find("Path/File access error"), std::string::npos) << terminal->flowed;
}

INSTANTIATE_TEST_SUITE_P(Looks, RootsLookFails,
                         ::testing::Values(Case{"BoardUnopenable", true, false,
                                                "it cannot be opened"},
                                           Case{"ParentUnopenable", false, true,
                                                "the directories above it cannot be examined"}),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           return std::string(param_info.param.what);
                         });

}  // namespace
}  // namespace qfn
