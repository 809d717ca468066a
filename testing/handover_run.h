// The fixture of the end-to-end tests that run a built program on a screen
// handed over through a file, with no terminal.
//
// Each test has a scratch directory as the working directory, a TMPDIR of
// its own inside it (so a hand-over file left behind shows), and no COMSPEC
// from the outside: run_command finds the project's own interpreter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/screen_handover.h"
#include "testing/test_support.h"

namespace qfn::testing {

class HandoverRun : public ::testing::Test {
 protected:
  HandoverRun();
  // The screen `start` handed to every program run from now on.
  void hand_over_screen(const ScreenImage& start = {});
  // Runs the built program `program` with `args` in the scratch directory.
  RunResult run_built(const std::string& program, const std::vector<std::string>& args);
  std::string screen_path() const { return dir.file("screen"); }
  HandedScreen final_screen() const;
  bool temp_dir_empty() const;

  ScratchDir dir;
  RunOptions options;
};

}  // namespace qfn::testing
