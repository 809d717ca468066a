// Starting a program and waiting for it, the way a shell runs a foreground
// command: while it runs, this process ignores SIGINT and SIGQUIT (the
// operator's Ctrl+C is meant for the child), and the child gets them with
// the dispositions this process had before; SIGPIPE, which the console
// ignores, is back at its default for the child. A signal this process
// holds back (blocked) is not ignored: one that waits, or comes meanwhile,
// is delivered when the hold ends. The child starts with no signal blocked.
#pragma once

#include <string>
#include <vector>

namespace qfn {

// Runs the program at `path` (no PATH search) with `args` (args[0] included)
// and the complete environment `env` ("NAME=value" entries), and waits until
// it ends. Returns 0 once it has ended, whatever its status, or the errno of
// failing to start it.
int run_and_wait(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& env);

// Replaces this process by the program at `path` (looked up on PATH when
// `search_path`) with `args`, args[0] included, and this environment.
// Returns only when that fails, with the errno.
int replace_process(const std::string& path, const std::vector<std::string>& args,
                    bool search_path);

}  // namespace qfn
