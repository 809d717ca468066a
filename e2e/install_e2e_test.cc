// Installing as the operator does: the install rules of this build into a
// scratch DESTDIR (what `make install` runs on the release build), the
// manual pages read by man, and the Debian package installed into a scratch
// root and run from there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qfn::testing {
namespace {

// DESTDIR is put in front of this prefix, so the files land in the scratch directory while the
// pages still carry the bare prefix, which named_paths() looks for.
const std::string kPrefix = "/opt/rankshear-test";

// Goes up two levels from the built program, BUILD/bin/rnkshr to BUILD, so programs must stay
// exactly one directory below the build root for cmake --install to find its rules.
std::string build_dir() { return std::filesystem::path(bin_path("rnkshr")).parent_path().parent_path(); }

// The command goes to the shell as one string. Callers put single quotes around paths, so a path
// that holds a single quote would break the command.
RunResult shell(const std::string& command, const std::string& cwd = "") {
  RunOptions options;
  options.cwd = cwd;
  options.timeout_seconds = 60;
  return run("/bin/sh", {"-c", command}, options);
}

bool have(const std::string& tool) { return shell("command -v " + tool).status == 0; }

// The mask keeps the set-id and sticky bits, so a 04755 file does not pass for 0755. A path that
// cannot be examined gives -1, which equals no mode.
int mode_of(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Every path under the prefix that `text` names, as PREFIX/... or with the
// prefix written in.
std::set<std::string> named_paths(const std::string& text, const std::string& prefix) {
  std::set<std::string> paths;
  // A manual page writes a hyphen in a name as \-.
  const std::regex path(std::regex_replace(prefix, std::regex("[/.]"), "\\$&") +
                        "(/(?:[A-Za-z0-9_./-]|\\\\-)*[A-Za-z0-9_])");
  // Group 1 is what follows the prefix. Its last character may not be a dot, slash or hyphen, so
  // "PREFIX/bin/rnkshr." at the end of a sentence gives "/bin/rnkshr".
  for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator(); ++it) {
    paths.insert(std::regex_replace((*it)[1].str(), std::regex("\\\\-"), "-"));
  }
  return paths;
}

// A board directory with the sample statistics files and `settings`.
void lay_out_board(const std::string& dir, const std::string& settings) {
  std::filesystem::create_directories(dir);
  for (const char* name : {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"}) {
    write_file(dir + "/" + name, read_file(source_path(std::string("data/board/") + name)));
  }
  // `settings` is the path of a file, not its text. The copy is named rnkshr.cfg whatever the
  // source is called.
  write_file(dir + "/rnkshr.cfg", read_file(settings));
}

// Runs the program by its path with a fresh board as the working directory and the settings that
// were installed with it. This ties the two together: the shipped settings must lead to all four
// output names checked below.
void expect_truncation_runs(const std::string& rnkshr, const std::string& settings) {
  ScratchDir board;
  lay_out_board(board.path(), settings);
  RunOptions options;
  options.cwd = board.path();
  const RunResult result = run(rnkshr, {}, options);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("ASC/ANS files created successfully."), std::string::npos);
  for (const char* name : {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"}) {
    EXPECT_NE(read_file(board.file(name)).find("Truncated by Rankshaer v1.0"), std::string::npos) << name;
  }
}

// GoogleTest makes a new fixture for each test, so each one gets an install of its own and may not
// count on what another did. If the install fails, the ASSERT in SetUp() keeps the test body from
// running.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult result = shell("DESTDIR='" + dest.path() + "' cmake --install '" + build_dir() +
                                   "' --prefix " + kPrefix + " --strip");
    ASSERT_EQ(result.status, 0) << result.output;
  }
  // `relative` must begin with a slash, as the parts are simply joined.
  std::string installed(const std::string& relative) const { return dest.path() + kPrefix + relative; }

  ScratchDir dest;
};

TEST_F(Install, PutsEveryFileTheManPagesAndTheReadmeName) {
  std::set<std::string> named;
  for (const char* page : {"man1/rnkshr.1", "man1/vell.1", "man1/qfncmd.1", "man5/rnkshr.cfg.5"}) {
    const std::string text = read_file(installed(std::string("/share/man/") + page));
    // The source with the prefix written in, and nothing else changed (the
    // pages name the board's @PAUSE@ code too).
    std::string source = read_file(source_path("man/" + std::filesystem::path(page).filename().string() + ".in"));
    // The search resumes at the text just put in. It ends because kPrefix does not itself contain
    // the token, whose length is the 8 below.
    for (auto at = source.find("@PREFIX@"); at != std::string::npos; at = source.find("@PREFIX@", at)) {
      source.replace(at, 8, kPrefix);
    }
    EXPECT_EQ(text, source) << page;
    for (const std::string& path : named_paths(text, kPrefix)) named.insert(path);
  }
  // The README writes the word PREFIX where the pages have the real one. Both come out relative,
  // as "/bin/rnkshr", so they can share one set.
  const std::set<std::string> in_readme = named_paths(read_file(source_path("README.md")), "PREFIX");
  named.insert(in_readme.begin(), in_readme.end());
  EXPECT_GE(in_readme.size(), 8u);  // the README's install section lists the files
  for (const char* path : {"/bin/rnkshr", "/share/rankshear/qfnbox.vls", "/share/doc/rankshear/README.TXT",
                           "/share/man/man5/rnkshr.cfg.5"}) {
    EXPECT_TRUE(named.count(path)) << path << " is installed but named nowhere";
  }
  for (const std::string& path : named) {
    EXPECT_TRUE(file_exists(installed(path))) << path;
    // The nightly wrapper is a script kept among the examples, outside /bin/, yet it must be
    // executable too.
    const bool program = path.rfind("/bin/", 0) == 0 || path.ends_with("/rnkshr-nightly");
    EXPECT_EQ(mode_of(installed(path)), program ? 0755 : 0644) << path;
  }
}

TEST_F(Install, ProgramsAreStrippedAndRunFromWhereTheyAre) {
  for (const char* program : {"rnkshr", "vell", "qfncmd"}) {
    const std::string copy = read_file(installed(std::string("/bin/") + program));
    EXPECT_EQ(copy.find(".symtab"), std::string::npos) << program;
    // This comparison needs the build's own programs to be unstripped.
    EXPECT_LT(copy.size(), read_file(bin_path(program)).size()) << program;
  }
  const RunResult version = run(installed("/bin/rnkshr"), {"--version"}, {});
  EXPECT_EQ(version.output.substr(0, 35), "Rankshear v1.0 by Quillfen Systems\n");
  expect_truncation_runs(installed("/bin/rnkshr"), installed("/share/rankshear/rnkshr.cfg"));
}

TEST_F(Install, ManPagesReadWithoutWarnings) {
  if (!have("man")) GTEST_SKIP() << "man (man-db) is not installed: the manual pages are not checked";
  for (const char* page : {"man1/rnkshr.1", "man1/vell.1", "man1/qfncmd.1", "man5/rnkshr.cfg.5"}) {
    const std::string path = installed(std::string("/share/man/") + page);
    const RunResult result =
        shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" + path + "' 2>&1 >/dev/null");
    EXPECT_EQ(result.status, 0) << page;
    EXPECT_EQ(result.output, "") << page;
    // A page that rendered to nothing would give no warnings either, so a second run looks for a
    // heading in the text.
    EXPECT_NE(shell("MANWIDTH=80 man -l '" + path + "'").output.find("SEE ALSO"), std::string::npos) << page;
  }
}

// README.TXT's FROM CRON recipe after an install into a prefix cron's PATH
// does not hold: the wrapper copied to PREFIX/bin with its two lines set,
// and the cron.d example's command run as cron runs it.
TEST(CronRecipe, RunsWithCronsOwnPath) {
  ScratchDir prefix;
  const RunResult installed = shell("cmake --install '" + build_dir() + "' --prefix '" + prefix.path() + "'");
  ASSERT_EQ(installed.status, 0) << installed.output;
  ScratchDir board;
  lay_out_board(board.path(), prefix.file("share/rankshear/rnkshr.cfg"));
  const std::string examples = prefix.file("share/doc/rankshear/examples/");
  std::string wrapper = read_file(examples + "rnkshr-nightly");
  // The newline in the pattern ties the match to the start of a line, and the replacement has to
  // put it back.
  wrapper = std::regex_replace(wrapper, std::regex("\nboard=[^\n]*"), "\nboard=" + board.path());
  wrapper = std::regex_replace(wrapper, std::regex("\nlog=[^\n]*"), "\nlog=" + board.file("rnkshr.log"));
  write_file(prefix.file("bin/rnkshr-nightly"), wrapper);
  ASSERT_EQ(chmod(prefix.file("bin/rnkshr-nightly").c_str(), 0755), 0);

  std::smatch job;
  const std::string cron = read_file(examples + "cron.d-rnkshr");
  // Group 1 is the PATH value and group 2 the command. The six skipped fields are cron.d's five
  // time fields and the user, so "0 3 * * * root cmd -x" gives "cmd -x". The job must stand right
  // below the PATH line.
  ASSERT_TRUE(std::regex_search(cron, job, std::regex("\nPATH=(\\S+)\n(?:\\S+\\s+){6}(\\S[^\n]*)"))) << cron;
  EXPECT_EQ(job[1], "/usr/bin:/bin");
  // env -i drops the test's own environment, leaving only the example's PATH. The command is put
  // in single quotes, so it may not contain any.
  const RunResult night = shell("env -i PATH=" + job[1].str() + " /bin/sh -c '" + job[2].str() + "'");
  EXPECT_EQ(night.status, 0) << night.output;
  // Cron mails whatever a job prints, so a good night must be silent.
  EXPECT_EQ(night.output, "");
  EXPECT_TRUE(std::regex_search(read_file(board.file("rnkshr.log")), std::regex("rnkshr returned 0\n$")));
  EXPECT_NE(read_file(board.file("TRNYRLY.ASC")).find("Truncated by Rankshaer v1.0"), std::string::npos);
}

TEST(DebianPackage, InstallsIntoAScratchRootAndRuns) {
  for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed: the Debian package is not tested";
  }
  ScratchDir work;
  const RunResult made = shell("'" + source_path("tools/make-deb.sh") + "' '" + build_dir() + "' '" + work.path() + "'");
  ASSERT_EQ(made.status, 0) << made.output;
  // The script's first output line is taken as the package's path.
  const std::string deb = made.output.substr(0, made.output.find('\n'));
  ASSERT_TRUE(file_exists(deb)) << made.output;

  const std::string root = work.file("root");
  // dpkg expects its database to exist under the root it is given, so an empty one is laid out
  // before the install.
  std::filesystem::create_directories(root + "/var/lib/dpkg/info");
  std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
  write_file(root + "/var/lib/dpkg/status", "");
  // --force-not-root lets an ordinary user install. The empty database lists no libraries, so
  // --force-depends turns the unmet dependencies into warnings.
  const std::string dpkg = "dpkg --root='" + root + "' --force-not-root --force-depends ";
  const RunResult installed = shell(dpkg + "-i '" + deb + "'");
  ASSERT_EQ(installed.status, 0) << installed.output;
  const RunResult verified = shell(dpkg + "--verify rankshear");
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_EQ(verified.output, "");  // every file as its md5sums say

  const RunResult version = run(root + "/usr/bin/rnkshr", {"--version"}, {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.substr(0, 35), "Rankshear v1.0 by Quillfen Systems\n");
  expect_truncation_runs(root + "/usr/bin/rnkshr", root + "/usr/share/rankshear/rnkshr.cfg");
  for (const char* file : {"/usr/share/doc/rankshear/copyright", "/usr/share/doc/rankshear/changelog.gz",
                           "/usr/share/man/man1/rnkshr.1.gz", "/usr/share/man/man5/rnkshr.cfg.5.gz",
                           "/usr/share/doc/rankshear/examples/rnkshr-nightly",
                           "/usr/share/doc/rankshear/examples/cron.d-rnkshr"}) {
    EXPECT_TRUE(file_exists(root + file)) << file;
  }

  if (!have("lintian")) {
    std::cout << "lintian is not installed: the package's lintian check is left out\n";
    // A plain return, not a skip, because the checks above have already run and their result
    // should count.
    return;
  }
  // The pipeline's status is grep's, which is 1 when no line is left, so only the output is
  // checked.
  const RunResult lint = shell("lintian '" + deb + "' 2>&1 | grep -v 'running with root privileges'");
  EXPECT_EQ(lint.output, "");
}

}  // namespace
}  // namespace qfn::testing
