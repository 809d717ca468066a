// A board as the sysop lays it out: tools/install-board.sh run on the built
// programs in a scratch directory, with the sample statistics files of
// data/board beside them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "testing/fault_run.h"
#include "testing/test_support.h"

namespace qfn::testing {

class SampleBoard {
 public:
  SampleBoard();  // throws std::runtime_error when the kit cannot be laid out
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }
  // The names the board directory holds.
  std::set<std::string> names() const;
  // The board's program `name`, to run in the board, with no screen
  // hand-over file and no COMSPEC from the test's own environment.
  ChildSetup program(const std::string& name, std::vector<std::string> args = {}) const;
  // The same start for test_support's run: in the board, those variables
  // unset, `input` on standard input.
  RunOptions run_options(const std::string& input = "") const;
  RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                        const std::string& input = "") const;

 private:
  ScratchDir dir_;
};

// How often `part` stands in `text`.
int count_of(const std::string& text, const std::string& part);
// A truncated copy as one run writes it: one stamp, one trailer, the pause
// code last.
bool is_whole_copy(const std::string& copy);

}  // namespace qfn::testing
