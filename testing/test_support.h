// Helpers shared by the tests: scratch directories, whole-file reads and
// writes, and running the built programs as a user would.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qfn::testing {

// Built with AddressSanitizer (make sanitize): the programs under test run
// several times slower, so the longest timing-bound tests do less there.
inline constexpr bool kSanitizedBuild =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// A fresh directory under $TMPDIR, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable for one test (empty: unset), and puts it
// back as it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The RunError code an action raised, or 0 when it returned normally.
int raised_code(const std::function<void()>& action);
// Whether the signals that end the process are held back just now.
bool exit_signals_held();

// The read end of a pipe that holds `bytes` and whose writer has gone.
int pipe_holding(const std::string& bytes);
// Everything `fd` gives until its end (a pipe: once every writer has gone).
std::string read_to_end(int fd);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // throws if unreadable
bool file_exists(const std::string& path);

// Path of a built program (rnkshr, vell, qfncmd) or of a source file.
std::string bin_path(const std::string& program);
std::string source_path(const std::string& relative);

struct RunResult {
  int status = -1;     // exit status, 128 + signal, or -1 when it timed out
  std::string output;  // standard output and standard error together (see output_file)
};

struct RunOptions {
  std::string cwd;
  std::string input;                       // fed to standard input, then closed
  std::map<std::string, std::string> env;  // added to / replacing the environment
  std::vector<std::string> unset_env;
  // Standard output into this file (created or emptied; a device too)
  // instead of the pipe, which then holds standard error alone.
  std::string output_file = {};
  int timeout_seconds = 20;
};

// Runs `program` with `args`, standard output and error into a pipe: a
// Child (testing/fault_run.h) run to its end.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options);

}  // namespace qfn::testing
