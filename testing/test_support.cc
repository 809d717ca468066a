// How the shared test helpers make scratch directories, read files and run programs.
#include "testing/test_support.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testing/fault_run.h"
#include "values/runerror.h"

namespace qfn::testing {

// Gives tests their scratch directories, file and pipe access, temporary environment changes and
// program runs. ScratchDir and ScopedVariable act in the constructor and undo it in the
// destructor, so their scope decides how long the effect lasts. run() carries its arguments and
// options over into a ChildSetup and leaves the process itself to run_child.
bool exit_signals_held() {
  sigset_t held;
  // With a null set nothing is changed; the call only reports the calling thread's mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &held);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (!sigismember(&held, signal_number)) return false;
  }
  return true;
}

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, which is why the template
  // is a writable string.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qfn-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // The error_code overloads are used throughout because a destructor must not throw.
  std::error_code ec;
  // Tests make files read-only on purpose; give write back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A directory gets its permissions back before increment() tries to descend into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // The iterator yields only what lies below path_, so the directory itself needs its own call.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Only RunError is turned into a number; another exception passes through to the caller.
int raised_code(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return code_number(error.code);
  }
  return 0;
}

int pipe_holding(const std::string& bytes) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Nobody reads yet at this point, so `bytes` must fit into the pipe's buffer.
  if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("pipe too small for the input");
  }
  // With the writer closed, the reader meets the end right after the bytes. The caller owns the
  // returned descriptor and has to close it.
  close(fds[1]);
  return fds[0];
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string read_to_end(int fd) {
  std::string bytes;
  char buffer[4096];
  // A read error ends the loop just as the end does, and what came before it is returned. The
  // descriptor stays open.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string bin_path(const std::string& program) {
  return std::string(QFN_BIN_DIR) + "/" + program;
}
std::string source_path(const std::string& relative) {
  return std::string(QFN_SOURCE_DIR) + "/" + relative;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  ChildSetup setup;
  setup.program = program;
  setup.args = args;
  setup.cwd = options.cwd;
  setup.env = options.env;
  setup.unset_env = options.unset_env;
  setup.output_file = options.output_file;
  const ChildRun done = run_child(setup, options.input, options.timeout_seconds);
  return RunResult{done.status, done.output};
}

// The pointer `name` is kept, not copied, so the string must outlive this object; a literal does.
ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
  // The old value is copied before the change, since getenv's pointer may not survive it. old_
  // stays empty for a variable that did not exist, which tells the destructor to unset it instead
  // of setting it to "".
  if (const char* old = std::getenv(name)) old_ = old;
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

ScopedVariable::~ScopedVariable() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

}  // namespace qfn::testing
