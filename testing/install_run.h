// Installs of this build as the operator makes them (the install rules into
// a scratch root, the Debian package) and the nightly job run from them as
// its scheduler starts it: the cron entry's command under cron's PATH, a
// systemd unit's ExecStart in its WorkingDirectory under an empty
// environment.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qfn::testing {

// `command` through /bin/sh, standard output and error together.
RunResult shell(const std::string& command, const std::string& cwd = "");
bool have(const std::string& tool);

// The build directory of the programs under test.
std::string build_dir();

// The install rules of this build (what make install runs) with `prefix`,
// into `destdir` (empty: none), programs stripped. Installs share the
// build's install_manifest.txt, so they take turns; the manifest of this
// one is copied to `manifest_copy` (empty: not kept).
RunResult install_build(const std::string& destdir, const std::string& prefix,
                        const std::string& manifest_copy);
// tools/make-deb.sh on this build into `out_dir`; its output's first line
// is the package's path. Takes its turn with the installs above.
RunResult make_deb(const std::string& out_dir);

// dpkg on a scratch root (made ready on first use), its maintainer scripts
// run outside a chroot with DPKG_ROOT naming the root, as for a system image.
RunResult dpkg_in_root(const std::string& root, const std::string& arguments);

// A board directory: the sample statistics files and the settings of
// `settings_file`.
void lay_out_board(const std::string& dir, const std::string& settings_file);
// Each of the four copies is there and ends with a trailer line.
void expect_four_copies(const std::string& board);

// Every absolute path below /usr, /etc or /var in `text` moved into `root`,
// for the files of a package installed into a scratch root.
std::string relocated(const std::string& text, const std::string& root);

// The job of a cron.d file: its PATH line and its one job line.
struct CronJob {
  std::string path;  // the PATH line's value
  std::string user;
  std::string command;
};
CronJob read_cron_job(const std::string& cron_d_text);

// The lines of a unit file's [Service] section that say how it starts.
struct ServiceStart {
  std::string working_directory;
  std::string exec_start;
  std::string user;  // empty: root
};
ServiceStart read_service_start(const std::string& unit_text);
// `text` with the unit specifiers of an instance whose name is the
// path-escaped `board`: %f the board, %i its escaped name.
std::string with_instance(const std::string& text, const std::string& board);
std::string escaped_instance(const std::string& board);

// Runs the cron job as cron does: `env -i` with cron's variables, the
// command through /bin/sh. As root it runs as the job's user; otherwise
// as the test's own.
RunResult run_as_cron(const CronJob& job);
// Runs the unit's ExecStart (specifiers already filled in) as systemd does:
// in its WorkingDirectory, `env -i` with systemd's PATH, standard error
// the "journal" (the result's output) named by JOURNAL_STREAM, as its User
// (root when none; the test's own user when not root).
RunResult run_as_systemd(const ServiceStart& start);

}  // namespace qfn::testing
