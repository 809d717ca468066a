// Tests of the reader's error trap: at the start stage it ends in the no-resume report.
#include "reader/reader_startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "console/screen_handover.h"
#include "testing/fake_terminal.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// Before the drop file is looked at the trap has nothing to mend: it runs off
// its end, and the runtime reports that with the reader's module name.
TEST(ReaderErrorTrap, AtTheStartStageEndsInTheNoResumeReport) {
  unsetenv(kScreenVariable);
  Runtime rt;
  auto fake = std::make_unique<testing::FakeTerminal>();
  testing::FakeTerminal* terminal = fake.get();
  rt.terminal = std::move(fake);
  rt.module_name = "VELL_3  ";
  ReaderState state;
  const int status = run_program(rt, [&state](Runtime& r) {
    error_trap(r, [&state](Runtime& h) { reader_error_trap(h, state); });
    raise_error(ErrorCode::kFileNotFound);
  });
  EXPECT_EQ(status, 1);
  const std::string report = "\nNo RESUME in line No line number in module VELL_3   at address ";
  EXPECT_EQ(terminal->flowed.substr(0, report.size()), report);
  EXPECT_EQ(state.stage, ReaderStage::start);
}

}  // namespace
}  // namespace qfn
