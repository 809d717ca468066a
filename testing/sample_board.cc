// How a sample board is laid out with the board kit in a scratch directory.
#include "testing/sample_board.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

namespace qfn::testing {

// Builds a scratch board by running the install script with the built programs' directory and the
// scratch path, then copying four statistics files from the source tree beside the result. Both
// ways of starting a program there, the ChildSetup from program() and the complete run of
// run_program(), use the board as working directory and unset the same two variables. The
// functions at the end judge the text of a truncated copy.
SampleBoard::SampleBoard() {
  const RunResult kit = run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, dir_.path()}, {});
  if (kit.status != 0) throw std::runtime_error(kit.output);
  for (const char* name : {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"}) {
    write_file(file(name), read_file(source_path(std::string("data/board/") + name)));
  }
}

std::set<std::string> SampleBoard::names() const {
  std::set<std::string> all;
  for (const auto& entry : std::filesystem::directory_iterator(path())) {
    all.insert(entry.path().filename().string());
  }
  return all;
}

ChildSetup SampleBoard::program(const std::string& name, std::vector<std::string> args) const {
  ChildSetup setup;
  setup.program = file(name);
  setup.args = std::move(args);
  setup.cwd = path();
  setup.unset_env = {"QFN_SCREEN", "COMSPEC"};
  return setup;
}

RunOptions SampleBoard::run_options(const std::string& input) const {
  RunOptions options;
  options.cwd = path();
  options.input = input;
  options.unset_env = {"QFN_SCREEN", "COMSPEC"};
  return options;
}

RunResult SampleBoard::run_program(const std::string& name, const std::vector<std::string>& args,
                                   const std::string& input) const {
  return run(file(name), args, run_options(input));
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  // Going on at the next character, not behind the match, counts overlaps too: "aa" stands twice
  // in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

bool is_whole_copy(const std::string& copy) {
  return count_of(copy, "Truncated by") == 1 && count_of(copy, "Generated on") == 1 &&
         copy.ends_with("\r\n@PAUSE@\r\n");
}

}  // namespace qfn::testing
