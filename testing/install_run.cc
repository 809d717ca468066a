// How the tests install this build into a scratch root, as the operator would.
#include "testing/install_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace qfn::testing {
namespace {

// Single quotes cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string single_quoted(const std::string& text) {
  std::string out = "'";
  for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// The user the scheduler would start the job as, when the test may be it.
std::string as_user(const std::string& user, const std::string& command) {
  // Only root can switch users; otherwise the command runs unchanged. It is joined on as shell
  // text, so the caller quotes its arguments.
  if (geteuid() != 0 || user.empty() || user == "root") return command;
  return "runuser -u " + single_quoted(user) + " -- " + command;
}

}  // namespace

RunResult shell(const std::string& command, const std::string& cwd) {
  RunOptions options;
  options.cwd = cwd;
  // The limit also covers the time install_build() and make_deb() spend waiting for install.lock.
  options.timeout_seconds = 60;
  return run("/bin/sh", {"-c", command}, options);
}

bool have(const std::string& tool) { return shell("command -v " + tool).status == 0; }

std::string build_dir() {
  // The program sits one directory below the build root, so two steps up lead there: /b/bin/rnkshr
  // gives /b.
  return std::filesystem::path(bin_path("rnkshr")).parent_path().parent_path();
}

RunResult install_build(const std::string& destdir, const std::string& prefix,
                        const std::string& manifest_copy) {
  std::string command = "DESTDIR=" + single_quoted(destdir) + " cmake --install " +
                        single_quoted(build_dir()) + " --prefix " + single_quoted(prefix) +
                        " --strip";
  // The copy belongs to the locked command: once the lock is released, another install may
  // overwrite the manifest. With && it is made only after a successful install.
  if (!manifest_copy.empty())
    command += " && cp " + single_quoted(build_dir() + "/install_manifest.txt") + " " +
               single_quoted(manifest_copy);
  // The command, already quoted inside, is quoted again as a whole so that sh -c gets it as one
  // argument and flock holds the lock over both of its steps.
  return shell("flock " + single_quoted(build_dir() + "/install.lock") + " sh -c " +
               single_quoted(command));
}

RunResult make_deb(const std::string& out_dir) {
  return shell("flock " + single_quoted(build_dir() + "/install.lock") + " " +
               single_quoted(source_path("tools/make-deb.sh")) + " " + single_quoted(build_dir()) +
               " " + single_quoted(out_dir));
}

RunResult dpkg_in_root(const std::string& root, const std::string& arguments) {
  std::filesystem::create_directories(root + "/var/lib/dpkg/info");
  std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
  std::filesystem::create_directories(root + "/var/log");
  // An existing status file is kept, so a later call on the same root still knows the packages
  // installed by an earlier one.
  if (!file_exists(root + "/var/lib/dpkg/status")) write_file(root + "/var/lib/dpkg/status", "");
  return shell("dpkg --root=" + single_quoted(root) +
               " --force-not-root --force-depends --force-script-chrootless " + arguments);
}

void lay_out_board(const std::string& dir, const std::string& settings_file) {
  std::filesystem::create_directories(dir);
  for (const char* name : {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"}) {
    write_file(dir + "/" + name, read_file(source_path(std::string("data/board/") + name)));
  }
  write_file(dir + "/rnkshr.cfg", read_file(settings_file));
}

void expect_four_copies(const std::string& board) {
  for (const char* name : {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"}) {
    const std::string path = board + "/" + name;
    // ASSERT_TRUE leaves this helper at the first missing file, before it is read; the calling
    // test itself goes on.
    ASSERT_TRUE(file_exists(path)) << path;
    EXPECT_NE(read_file(path).find("Truncated by Rankshaer v1.0"), std::string::npos) << path;
  }
}

std::string relocated(const std::string& text, const std::string& root) {
  // A path moves only after the start, white space, = or a quote: with root /r,
  // ExecStart=/usr/bin/x becomes ExecStart=/r/usr/bin/x. Running it again changes nothing, since
  // /usr/ then follows an r. The root is part of a replacement format, so it must hold no dollar
  // sign.
  return std::regex_replace(text, std::regex("(^|[\\s=\"'])/(usr|etc|var)/"), "$1" + root + "/$2/");
}

CronJob read_cron_job(const std::string& cron_d_text) {
  CronJob job;
  std::istringstream lines(cron_d_text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Both patterns must match the whole line. In "5 3 * * * news /usr/bin/x -a" the first five
    // fields are the schedule, news is the user and the rest, blanks included, is the command.
    if (std::regex_match(line, match, std::regex("PATH=(.*)"))) {
      job.path = match[1];
    } else if (std::regex_match(line, match, std::regex("(?:\\S+\\s+){5}(\\S+)\\s+(.*)"))) {
      if (!job.command.empty()) throw std::runtime_error("more than one job in the cron.d file");
      job.user = match[1];
      job.command = match[2];
    }
  }
  if (job.command.empty()) throw std::runtime_error("no job in the cron.d file");
  return job;
}

ServiceStart read_service_start(const std::string& unit_text) {
  ServiceStart start;
  std::istringstream lines(unit_text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    // Section headers are not looked at; a key counts wherever it starts a line, the last one
    // wins, and a missing one leaves its field empty. ExecStartPre= does not match ExecStart=.
    if (std::regex_match(line, match, std::regex("WorkingDirectory=(.*)")))
      start.working_directory = match[1];
    if (std::regex_match(line, match, std::regex("ExecStart=(.*)"))) start.exec_start = match[1];
    if (std::regex_match(line, match, std::regex("User=(.*)"))) start.user = match[1];
  }
  return start;
}

std::string escaped_instance(const std::string& board) {
  const RunResult escaped = shell("systemd-escape --path " + single_quoted(board));
  if (escaped.status == 0) return escaped.output.substr(0, escaped.output.find('\n'));
  // Without systemd: its rule for the plain names the tests use.
  std::string name = board.substr(1);
  // The leading slash is already gone, so /tmp/board becomes tmp-board.
  for (char& ch : name) ch = ch == '/' ? '-' : ch;
  return name;
}

std::string with_instance(const std::string& text, const std::string& board) {
  std::string out = std::regex_replace(text, std::regex("%f"), board);
  return std::regex_replace(out, std::regex("%i"), escaped_instance(board));
}

RunResult run_as_cron(const CronJob& job) {
  // The command is quoted as one argument, so its own pipes, variables and redirections are read
  // by the inner /bin/sh under the job's PATH, not by the outer shell.
  const std::string env = "env -i PATH=" + single_quoted(job.path) +
                          " SHELL=/bin/sh HOME=/ LOGNAME=" + single_quoted(job.user);
  return shell(as_user(job.user, env + " /bin/sh -c " + single_quoted(job.command)));
}

RunResult run_as_systemd(const ServiceStart& start) {
  // Standard error is the journal, and JOURNAL_STREAM says so, as systemd
  // sets it for the service.
  const std::string journal =
      "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/2) exec " + start.exec_start;
  // The script stays in single quotes until the inner shell reads it, so $$ is that shell's
  // process and fd/2 its standard error. The exec then puts the program in the same process with
  // the same stream.
  const std::string env =
      "env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/sh -c ";
  return shell(as_user(start.user, env + single_quoted(journal)), start.working_directory);
}

}  // namespace qfn::testing
