// The fixture of the end-to-end tests that hand a screen over through a file.
#include "testing/handover_run.h"

#include <filesystem>

#include "testing/screen_file.h"

namespace qfn::testing {

HandoverRun::HandoverRun() {
  // Made before any program runs, because temp_dir_empty() throws if the directory does not exist.
  std::filesystem::create_directory(dir.file("tmp"));
  options.cwd = dir.path();
  options.env["TMPDIR"] = dir.file("tmp");
  options.unset_env = {"COMSPEC", std::string(kScreenVariable)};
}

void HandoverRun::hand_over_screen(const ScreenImage& start) {
  write_screen_file(screen_path(), start);
  // The fixture keeps options, so each later run_built() passes this path on, and final_screen()
  // reads the same file back after the program has ended.
  options.env[kScreenVariable] = screen_path();
}

RunResult HandoverRun::run_built(const std::string& program, const std::vector<std::string>& args) {
  return run(bin_path(program), args, options);
}

HandedScreen HandoverRun::final_screen() const { return read_screen_file(screen_path()); }

bool HandoverRun::temp_dir_empty() const { return std::filesystem::is_empty(dir.file("tmp")); }

}  // namespace qfn::testing
