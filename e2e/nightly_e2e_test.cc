// The nightly job as installed: make install's files in a scratch prefix
// and the Debian package in a scratch root, each job's command run exactly
// as its scheduler starts it (the cron entry under cron's PATH as the
// account it names, a unit's ExecStart in its WorkingDirectory under an
// empty environment), the four copies and the log checked; the package's
// removal and purge leave no job that does anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testing/install_run.h"
#include "testing/other_account.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

namespace fs = std::filesystem;

std::size_t count_matches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// The settings file with its BOARDS and LOG lines set, as the sysop edits it.
void set_nightly_settings(const std::string& path, const std::string& boards,
                          const std::string& log) {
  std::string text = read_file(path);
  ASSERT_TRUE(std::regex_search(text, std::regex("\nBOARDS=\"[^\n]*\"\n"))) << text;
  ASSERT_TRUE(std::regex_search(text, std::regex("\nLOG=\"[^\n]*\"\n"))) << text;
  text = std::regex_replace(text, std::regex("\nBOARDS=[^\n]*"), "\nBOARDS=\"" + boards + "\"");
  text = std::regex_replace(text, std::regex("\nLOG=[^\n]*"), "\nLOG=\"" + log + "\"");
  write_file(path, text);
}

// A board for the nightly job: the sample statistics and the shipped
// settings; as root it belongs to another account, as a board does, and
// the copies must then be that account's.
class NightlyBoard {
 public:
  explicit NightlyBoard(const std::string& settings_file) {
    lay_out_board(dir_.path(), settings_file);
    if (geteuid() == 0) owner_ = other_account();
    if (!owner_) return;
    for (const auto& entry : fs::directory_iterator(dir_.path())) give(entry.path());
    give(dir_.path());
  }
  const std::string& path() const { return dir_.path(); }
  void expect_truncated() const {
    expect_four_copies(path());
    if (!owner_) return;
    struct stat info {};
    ASSERT_EQ(stat((path() + "/TRNYRLY.ASC").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner_->uid) << "the copy belongs to the board's owner";
  }
  bool has_copies() const { return file_exists(path() + "/TRNYRLY.ASC"); }

 private:
  void give(const fs::path& entry) const {
    if (lchown(entry.c_str(), owner_->uid, owner_->gid) != 0)
      throw std::runtime_error("lchown " + entry.string());
  }
  ScratchDir dir_;
  std::optional<Account> owner_;
};

// `systemd-analyze verify` on the units of an instance for `board`, found
// in `unit_dir` as installed there.
void expect_units_verify(const std::string& unit_dir, const std::string& board) {
  if (!have("systemd-analyze")) {
    std::cout << "systemd is not installed: the units are not verified\n";
    return;
  }
  const std::string instance = "rnkshr@" + escaped_instance(board);
  const RunResult verified = shell(
      "systemd-analyze verify --man=no ./" + instance + ".service ./" + instance + ".timer 2>&1",
      unit_dir);
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_EQ(verified.output, "");
}

class NightlyFromMakeInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult installed = install_build("", prefix.path(), "");
    ASSERT_EQ(installed.status, 0) << installed.output;
    settings = prefix.file("etc/default/rnkshr");
    log = logs.file("rnkshr.log");
  }
  CronJob cron_job() const {
    return read_cron_job(read_file(prefix.file("share/doc/rankshear/examples/cron.d-rnkshr")));
  }
  std::string log_text() const { return file_exists(log) ? read_file(log) : ""; }

  ScratchDir prefix;
  ScratchDir logs;
  std::string settings;
  std::string log;
  NightlyBoard first{source_path("data/rnkshr.cfg")};
};

TEST_F(NightlyFromMakeInstall, TheCronEntryRunsEveryBoardUnderCronsOwnPath) {
  NightlyBoard second(prefix.file("share/rankshear/rnkshr.cfg"));
  set_nightly_settings(settings, first.path() + " " + second.path(), log);
  const CronJob job = cron_job();
  EXPECT_EQ(job.path, "/usr/bin:/bin");  // cron's own, which does not hold the prefix
  EXPECT_NE(job.command.find(prefix.file("bin/rnkshr-nightly")), std::string::npos) << job.command;

  const RunResult night = run_as_cron(job);

  EXPECT_EQ(night.status, 0) << night.output;
  EXPECT_EQ(night.output, "");  // nothing for cron to mail
  first.expect_truncated();
  second.expect_truncated();
  const std::string text = log_text();  // made by the run
  EXPECT_EQ(count_matches(text, "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d rnkshr-nightly: " +
                                    first.path() + ": rnkshr returned 0\n"),
            1u)
      << text;
  EXPECT_EQ(count_matches(text, "rnkshr-nightly: " + second.path() + ": rnkshr returned 0\n"), 1u)
      << text;
}

TEST_F(NightlyFromMakeInstall, TheSystemdUnitsVerifyAndTheServiceRunsItsOwnBoard) {
  NightlyBoard other(prefix.file("share/rankshear/rnkshr.cfg"));
  set_nightly_settings(settings, other.path(), log);
  const std::string unit_dir = prefix.file("lib/systemd/system");
  expect_units_verify(unit_dir, first.path());
  const std::string timer = read_file(unit_dir + "/rnkshr@.timer");
  EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
  EXPECT_NE(timer.find("\nOnCalendar=*-*-* 04:15:00\n"), std::string::npos);
  EXPECT_NE(timer.find("\nWantedBy=timers.target\n"), std::string::npos);

  const ServiceStart start =
      read_service_start(with_instance(read_file(unit_dir + "/rnkshr@.service"), first.path()));
  EXPECT_EQ(start.working_directory, first.path());
  const RunResult night = run_as_systemd(start);

  EXPECT_EQ(night.status, 0) << night.output;
  first.expect_truncated();
  EXPECT_FALSE(other.has_copies()) << "the instance runs its own board, not BOARDS";
  // The journal is its log.
  EXPECT_EQ(
      count_matches(night.output, "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d rnkshr-nightly: " +
                                      first.path() + ": rnkshr returned 0\n$"),
      1u)
      << night.output;
  EXPECT_FALSE(file_exists(log));
}

// A failing board: the log holds the report's own line with the time, and
// the board's status, which the job ends with; the other board is done.
TEST_F(NightlyFromMakeInstall, AFailingBoardIsLoggedWithTheReportsTextAndItsStatus) {
  NightlyBoard failing(prefix.file("share/rankshear/rnkshr.cfg"));
  fs::remove(failing.path() + "/yearly.ans");
  const std::string missing = logs.file("gone");
  set_nightly_settings(settings, failing.path() + " " + missing + " " + first.path(), log);

  const RunResult night = run_as_cron(cron_job());

  EXPECT_EQ(night.status, 66) << night.output;  // the last board that failed: the missing directory
  EXPECT_EQ(night.output, "");
  first.expect_truncated();
  const std::string text = log_text();
  EXPECT_EQ(count_matches(
                text,
                "(^|\n)rnkshr: error 53: File not found \\(yearly.ans\\) at \\d{4}-\\d\\d-\\d\\d "
                "\\d\\d:\\d\\d:\\d\\d\n[^\n]* rnkshr-nightly: " +
                    failing.path() + ": rnkshr returned 1\n"),
            1u)
      << text;
  EXPECT_EQ(count_matches(text, "rnkshr-nightly: cannot enter the board directory " + missing +
                                    "\n[^\n]* " + missing + ": rnkshr returned 66\n"),
            1u)
      << text;
}

TEST_F(NightlyFromMakeInstall, WithoutAWritableLogTheLinesGoToStandardError) {
  const std::string unwritable = logs.file("no-such-directory/rnkshr.log");
  set_nightly_settings(settings, first.path(), unwritable);
  const RunResult night = run_as_cron(cron_job());
  EXPECT_EQ(night.status, 0) << night.output;
  EXPECT_EQ(count_matches(
                night.output,
                "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d rnkshr-nightly: cannot write the log " +
                    unwritable + ": logging here\n[^\n]*rnkshr-nightly: " + first.path() +
                    ": rnkshr returned 0\n$"),
            1u)
      << night.output;
  first.expect_truncated();

  set_nightly_settings(settings, first.path(), "");
  const RunResult quiet_log = run_as_cron(cron_job());
  EXPECT_EQ(count_matches(quiet_log.output,
                          "^[^\n]* rnkshr-nightly: " + first.path() + ": rnkshr returned 0\n$"),
            1u)
      << quiet_log.output;
}

// README.TXT's cron entry is the one make install writes.
TEST_F(NightlyFromMakeInstall, TheGuidesCronEntryIsTheInstalledOne) {
  std::smatch quoted;
  const std::string guide = read_file(source_path("data/README.TXT"));
  ASSERT_TRUE(std::regex_search(guide, quoted,
                                std::regex("\n    (PATH=/usr/bin:/bin\n    15 4 [^\n]*\n)")));
  std::string entry = std::regex_replace(quoted[1].str(), std::regex("\n    "), "\n");
  entry = std::regex_replace(entry, std::regex("/usr/local/"), prefix.path() + "/");
  EXPECT_TRUE(
      read_file(prefix.file("share/doc/rankshear/examples/cron.d-rnkshr")).ends_with("\n" + entry))
      << entry;
}

// An rnkshr that cannot be run, or is gone, is the shell's 126 or 127.
TEST_F(NightlyFromMakeInstall, AnRnkshrThatCannotRunIsLoggedAs126Or127) {
  set_nightly_settings(settings, first.path(), log);
  ASSERT_EQ(chmod(prefix.file("bin/rnkshr").c_str(), 0644), 0);
  EXPECT_EQ(run_as_cron(cron_job()).status, 126);
  fs::remove(prefix.file("bin/rnkshr"));
  EXPECT_EQ(run_as_cron(cron_job()).status, 127);
  const std::string text = log_text();
  EXPECT_EQ(count_matches(text, first.path() + ": rnkshr returned 126\n"), 1u) << text;
  EXPECT_EQ(count_matches(text, first.path() + ": rnkshr returned 127\n"), 1u) << text;
  EXPECT_FALSE(first.has_copies());
}

TEST_F(NightlyFromMakeInstall, WithNoBoardSetTheJobDoesNothing) {
  const RunResult night = run_as_cron(cron_job());  // the settings as shipped
  EXPECT_EQ(night.status, 0) << night.output;
  EXPECT_EQ(night.output, "");
  EXPECT_FALSE(file_exists(prefix.file("var/log/rnkshr.log")));
  EXPECT_FALSE(first.has_copies());
}

// The package's files in a scratch root. Its absolute paths (/usr/bin,
// /etc/default, /var/log) are moved into the root, in the installed
// wrapper, units and settings themselves, so that the jobs run from there;
// everything else runs as the scheduler runs it.
class NightlyFromThePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps"}) {
      if (!have(tool))
        GTEST_SKIP() << tool << " is not installed: the Debian package is not tested";
    }
    const RunResult made = make_deb(work.path());
    ASSERT_EQ(made.status, 0) << made.output;
    deb = made.output.substr(0, made.output.find('\n'));
    const RunResult installed = dpkg_in_root(root, "-i '" + deb + "'");
    ASSERT_EQ(installed.status, 0) << installed.output;
    for (const char* file : {"/usr/bin/rnkshr-nightly", "/usr/lib/systemd/system/rnkshr@.service",
                             "/etc/default/rnkshr"}) {
      write_file(root + file, relocated(read_file(root + file), root));
    }
    board.emplace(root + "/usr/share/rankshear/rnkshr.cfg");
    set_nightly_settings(root + "/etc/default/rnkshr", board->path(), root + "/var/log/rnkshr.log");
  }
  std::string log_text() const { return file_exists(log()) ? read_file(log()) : ""; }
  // The installed entry, its command's paths moved into the root (cron's
  // PATH stays as it is).
  CronJob cron_job() const {
    CronJob job = read_cron_job(read_file(root + "/etc/cron.d/rnkshr"));
    job.command = relocated(job.command, root);
    return job;
  }
  std::string log() const { return root + "/var/log/rnkshr.log"; }
  void remove_copies() const {
    for (const char* name : {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"})
      fs::remove(board->path() + "/" + name);
  }

  ScratchDir work;
  std::string root = work.file("root");
  std::string deb;
  std::optional<NightlyBoard> board;
};

TEST_F(NightlyFromThePackage, TheCronEntryAndTheTimerRunTheBoard) {
  const CronJob job = cron_job();
  EXPECT_EQ(job.path, "/usr/bin:/bin");
  EXPECT_EQ(job.user, "root");
  const RunResult night = run_as_cron(job);
  EXPECT_EQ(night.status, 0) << night.output;
  EXPECT_EQ(night.output, "");
  board->expect_truncated();
  EXPECT_EQ(count_matches(log_text(), "rnkshr-nightly: " + board->path() + ": rnkshr returned 0\n"),
            1u)
      << log_text();

  remove_copies();
  const std::string unit_dir = root + "/usr/lib/systemd/system";
  expect_units_verify(unit_dir, board->path());
  const RunResult timed = run_as_systemd(
      read_service_start(with_instance(read_file(unit_dir + "/rnkshr@.service"), board->path())));
  EXPECT_EQ(timed.status, 0) << timed.output;
  board->expect_truncated();
  EXPECT_EQ(
      count_matches(timed.output, "rnkshr-nightly: " + board->path() + ": rnkshr returned 0\n$"),
      1u)
      << timed.output;
}

TEST_F(NightlyFromThePackage, RemovalLeavesNoJobThatRunsAndPurgeLeavesNothing) {
  ASSERT_EQ(run_as_cron(cron_job()).status, 0);
  const std::string wants = root + "/etc/systemd/system/timers.target.wants";
  fs::create_directories(wants);
  const std::string enabled = wants + "/rnkshr@" + escaped_instance(board->path()) + ".timer";
  fs::create_symlink("/usr/lib/systemd/system/rnkshr@.timer",
                     enabled);  // systemctl enable, done by hand
  remove_copies();
  const std::string logged = log_text();

  // A reinstall (an upgrade) keeps the settings as the sysop set them.
  const std::string settings = read_file(root + "/etc/default/rnkshr");
  const RunResult again = dpkg_in_root(root, "-i '" + deb + "'");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(read_file(root + "/etc/default/rnkshr"), settings);

  const RunResult removed = dpkg_in_root(root, "-r rankshear");
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_FALSE(file_exists(root + "/usr/lib/systemd/system/rnkshr@.timer"));
  EXPECT_FALSE(file_exists(root + "/usr/lib/systemd/system/rnkshr@.service"));
  EXPECT_FALSE(file_exists(root + "/usr/bin/rnkshr-nightly"));
  // The cron entry stays until the purge (a conffile) and does nothing.
  const RunResult night = run_as_cron(cron_job());
  EXPECT_EQ(night.output, "");
  EXPECT_FALSE(board->has_copies());
  EXPECT_EQ(log_text(), logged);

  const RunResult purged = dpkg_in_root(root, "--purge rankshear");
  ASSERT_EQ(purged.status, 0) << purged.output;
  for (const std::string& gone :
       {root + "/etc/cron.d/rnkshr", root + "/etc/default/rnkshr", log(), enabled}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
  }
  EXPECT_TRUE(file_exists(board->path() + "/rnkshr.cfg")) << "the board is the sysop's";
  EXPECT_TRUE(file_exists(board->path() + "/yearly.ans"));
}

}  // namespace
}  // namespace qfn::testing
