// Installing as the operator does: the install rules of this build into a
// scratch DESTDIR (what `make install` runs on the release build) and out
// again with the uninstall step, the manual pages read by man, and the
// Debian package installed into a scratch root, run from there, removed and
// purged. The nightly job's own runs, as cron and systemd start them, are in
// nightly_e2e_test.cc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/install_run.h"
#include "testing/other_account.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

// DESTDIR is put in front of this prefix, so the files land in the scratch directory while the
// pages still carry the bare prefix, which named_paths() looks for.
const std::string kPrefix = "/opt/rankshear-test";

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
                        "(/(?:[A-Za-z0-9_./@-]|\\\\-)*[A-Za-z0-9_])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator();
       ++it) {
    paths.insert(std::regex_replace((*it)[1].str(), std::regex("\\\\-"), "-"));
  }
  return paths;
}

void expect_truncation_runs(const std::string& rnkshr, const std::string& settings) {
  ScratchDir board;
  lay_out_board(board.path(), settings);
  RunOptions options;
  options.cwd = board.path();
  const RunResult result = run(rnkshr, {}, options);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("ASC/ANS files created successfully."), std::string::npos);
  expect_four_copies(board.path());
}

// Every file below `root`, as absolute paths with `dest` taken off their front.
std::set<std::string> files_below(const std::string& root, const std::string& dest) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(entry.path().string().substr(dest.size()));
  }
  return files;
}

std::set<std::string> manifest_lines(const std::string& path) {
  std::set<std::string> lines;
  std::istringstream text(read_file(path));
  for (std::string line; std::getline(text, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult result = install_build(dest.path(), kPrefix, work.file("manifest"));
    ASSERT_EQ(result.status, 0) << result.output;
  }
  std::string installed(const std::string& relative) const {
    return dest.path() + kPrefix + relative;
  }

  ScratchDir dest;
  ScratchDir work;
};

TEST_F(Install, PutsEveryFileTheManPagesAndTheReadmeName) {
  std::set<std::string> named;
  for (const char* page : {"man1/rnkshr.1", "man1/vell.1", "man1/qfncmd.1", "man5/rnkshr.cfg.5",
                           "man8/rnkshr-nightly.8"}) {
    const std::string text = read_file(installed(std::string("/share/man/") + page));
    // The source with the install's directories written in, and nothing
    // else changed (the pages name the board's @PAUSE@ code too).
    std::string source =
        read_file(source_path("man/" + std::filesystem::path(page).filename().string() + ".in"));
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"@PREFIX@", kPrefix},
                                      {"@BINDIR@", kPrefix + "/bin"},
                                      {"@SYSCONFDIR@", kPrefix + "/etc"}}) {
      for (auto at = source.find(name); at != std::string::npos; at = source.find(name, at)) {
        source.replace(at, name.size(), value);
      }
    }
    EXPECT_EQ(text, source) << page;
    for (const std::string& path : named_paths(text, kPrefix)) named.insert(path);
  }
  const std::set<std::string> in_readme =
      named_paths(read_file(source_path("README.md")), "PREFIX");
  named.insert(in_readme.begin(), in_readme.end());
  EXPECT_GE(in_readme.size(), 8u);  // the README's install section lists the files
  for (const char* path :
       {"/bin/rnkshr", "/bin/rnkshr-nightly", "/share/rankshear/qfnbox.vls",
        "/share/doc/rankshear/README.TXT", "/share/man/man5/rnkshr.cfg.5",
        "/share/man/man8/rnkshr-nightly.8", "/lib/systemd/system/rnkshr@.service",
        "/lib/systemd/system/rnkshr@.timer", "/etc/default/rnkshr",
        "/share/doc/rankshear/examples/cron.d-rnkshr"}) {
    EXPECT_TRUE(named.count(path)) << path << " is installed but named nowhere";
  }
  for (const std::string& path : named) {
    EXPECT_TRUE(file_exists(installed(path))) << path << " is named but not installed";
    const bool program = path.rfind("/bin/", 0) == 0;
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

// The manifest (what make uninstall reads) lists every file the install
// put, and the uninstall step takes every one away, with the package's own
// directories.
TEST_F(Install, ManifestListsEveryFileAndUninstallRemovesThemAll) {
  const std::set<std::string> put = files_below(dest.path(), dest.path());
  EXPECT_GE(put.size(), 16u);
  EXPECT_EQ(manifest_lines(work.file("manifest")), put);  // without DESTDIR, as CMake writes it

  RunOptions options;
  options.env = {{"DESTDIR", dest.path()}};
  const RunResult removed =
      run(source_path("tools/uninstall.sh"), {work.file("manifest")}, options);
  EXPECT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(files_below(dest.path(), dest.path()), std::set<std::string>{});
  for (const auto& entry : std::filesystem::recursive_directory_iterator(installed(""))) {
    EXPECT_EQ(entry.path().string().find("rankshear", installed("").size()), std::string::npos)
        << entry.path();
  }
}

// An install over an earlier one (an upgrade) keeps the nightly job's
// settings as the sysop set them, and its manifest leaves them out, so
// that an uninstall after it keeps them too.
TEST_F(Install, AnUpgradeKeepsTheNightlySettings) {
  const std::string settings = installed("/etc/default/rnkshr");
  write_file(settings, "BOARDS=\"/sbbs/text\"\nLOG=\"\"\n");
  const RunResult again = install_build(dest.path(), kPrefix, work.file("manifest-2"));
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(read_file(settings), "BOARDS=\"/sbbs/text\"\nLOG=\"\"\n");
  std::set<std::string> expected = files_below(dest.path(), dest.path());
  expected.erase(kPrefix + "/etc/default/rnkshr");
  EXPECT_EQ(manifest_lines(work.file("manifest-2")), expected);
}

// rnkshr(1)'s set-up recipe, run as written (with the board's account and
// directory put in): the directory and the files it lays out belong to the
// board's user.
TEST_F(Install, TheManPagesBoardRecipeGivesTheDirectoryToTheBoardsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  const std::optional<Account> owner = other_account();
  if (!owner) GTEST_SKIP() << kNoOtherAccount;
  std::smatch recipe;
  const std::string page = read_file(installed("/share/man/man1/rnkshr.1"));
  ASSERT_TRUE(std::regex_search(page, recipe,
                                std::regex("Set up a board directory[^]*?\\.EX\n([^]*?)\\.EE")));
  std::string commands = std::regex_replace(recipe[1].str(), std::regex("\\\\-"), "-");
  commands = std::regex_replace(commands, std::regex(kPrefix), dest.path() + kPrefix);
  ScratchDir board;
  commands = std::regex_replace(commands, std::regex("/sbbs/text"), board.path());
  commands = std::regex_replace(commands, std::regex("sbbs:"), owner->name + ":");
  const RunResult laid_out = shell("set -e\n" + commands);
  ASSERT_EQ(laid_out.status, 0) << commands << laid_out.output;
  for (const char* name : {"", "/rnkshr.cfg", "/qfnbox.vls"}) {
    struct stat info {};
    ASSERT_EQ(stat((board.path() + name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_uid, owner->uid) << board.path() + name;
  }
}

TEST_F(Install, ManPagesReadWithoutWarnings) {
  if (!have("man"))
    GTEST_SKIP() << "man (man-db) is not installed: the manual pages are not checked";
  for (const char* page : {"man1/rnkshr.1", "man1/vell.1", "man1/qfncmd.1", "man5/rnkshr.cfg.5",
                           "man8/rnkshr-nightly.8"}) {
    const std::string path = installed(std::string("/share/man/") + page);
    const RunResult result = shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" +
                                   path + "' 2>&1 >/dev/null");
    EXPECT_EQ(result.status, 0) << page;
    EXPECT_EQ(result.output, "") << page;
    EXPECT_NE(shell("MANWIDTH=80 man -l '" + path + "'").output.find("SEE ALSO"), std::string::npos)
        << page;
  }
}

bool can_make_packages() {
  for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!have(tool)) return false;
  }
  return true;
}
constexpr char kNoPackageTools[] = "dpkg-dev is not installed: the Debian package is not tested";

std::string made_package(const std::string& out_dir) {
  const RunResult made = make_deb(out_dir);
  EXPECT_EQ(made.status, 0) << made.output;
  return made.output.substr(0, made.output.find('\n'));
}

TEST(DebianPackage, InstallsIntoAScratchRootAndRuns) {
  if (!can_make_packages()) GTEST_SKIP() << kNoPackageTools;
  ScratchDir work;
  const std::string deb = made_package(work.path());
  ASSERT_TRUE(file_exists(deb)) << deb;

  const std::string root = work.file("root");
  const RunResult installed = dpkg_in_root(root, "-i '" + deb + "'");
  ASSERT_EQ(installed.status, 0) << installed.output;
  const RunResult verified = dpkg_in_root(root, "--verify rankshear");
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_EQ(verified.output, "");  // every file as its md5sums say

  const RunResult version = run(root + "/usr/bin/rnkshr", {"--version"}, {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.substr(0, 35), "Rankshear v1.0 by Quillfen Systems\n");
  expect_truncation_runs(root + "/usr/bin/rnkshr", root + "/usr/share/rankshear/rnkshr.cfg");
  for (const char* file :
       {"/usr/share/doc/rankshear/copyright", "/usr/share/doc/rankshear/changelog.gz",
        "/usr/share/doc/rankshear/README.TXT.gz", "/usr/share/man/man1/rnkshr.1.gz",
        "/usr/share/man/man5/rnkshr.cfg.5.gz", "/usr/share/man/man8/rnkshr-nightly.8.gz",
        "/usr/bin/rnkshr-nightly", "/usr/lib/systemd/system/rnkshr@.service",
        "/usr/lib/systemd/system/rnkshr@.timer", "/etc/cron.d/rnkshr", "/etc/default/rnkshr"}) {
    EXPECT_TRUE(file_exists(root + file)) << file;
  }
  // Debian compresses documents over 4 KB; the guide reads back whole.
  EXPECT_EQ(shell("gzip -dc '" + root + "/usr/share/doc/rankshear/README.TXT.gz'").output,
            read_file(source_path("data/README.TXT")));
  const std::string conffiles =
      shell("dpkg-deb -f '" + deb + "' Conffiles; dpkg-deb -I '" + deb + "' conffiles").output;
  EXPECT_NE(conffiles.find("/etc/cron.d/rnkshr"), std::string::npos) << conffiles;
  EXPECT_NE(conffiles.find("/etc/default/rnkshr"), std::string::npos) << conffiles;
  EXPECT_EQ(shell("dpkg-deb -f '" + deb + "' Suggests").output, "cron, systemd\n");
  // Opened at run time, so only the package can say it is needed.
  EXPECT_NE(shell("dpkg-deb -f '" + deb + "' Depends").output.find("libtinfo6"), std::string::npos);

  if (!have("lintian")) {
    std::cout << "lintian is not installed: the package's lintian check is left out\n";
    return;
  }
  const RunResult lint =
      shell("lintian --pedantic '" + deb + "' 2>&1 | grep -v 'running with root privileges'");
  EXPECT_EQ(lint.output, "");
}

// Two builds of one commit make the same package, byte for byte: every file
// time is the commit's (SOURCE_DATE_EPOCH), not the build's.
TEST(DebianPackage, TwoBuildsOfOneCommitAreTheSameBytes) {
  if (!can_make_packages()) GTEST_SKIP() << kNoPackageTools;
  // A property of the packing alone, not of the code the sanitizers watch.
  if (kSanitizedBuild) GTEST_SKIP() << "the packing is checked in the ordinary build";
  ScratchDir first;
  ScratchDir second;
  const std::string one = made_package(first.path());
  const std::string two = made_package(second.path());
  ASSERT_TRUE(file_exists(one) && file_exists(two));
  EXPECT_TRUE(read_file(one) == read_file(two)) << "the two packages differ";
  const RunResult times = shell("dpkg-deb --fsys-tarfile '" + one +
                                "' | tar -tv --full-time | awk '{print $4, $5}' | sort -u");
  EXPECT_EQ(std::count(times.output.begin(), times.output.end(), '\n'), 1) << times.output;
  const RunResult commit =
      shell("git -C '" + source_path("") +
                "' log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M:%S'",
            "");
  if (commit.status == 0) {
    EXPECT_EQ(times.output, commit.output);
  }
}

// The package's maintainer scripts, run on their own where systemd seems to
// run: a private /run with systemd/system in it, and the two systemd tools
// replaced by recorders, so nothing on this machine is stopped or reloaded.
struct ScriptCase {
  const char* script;
  const char* argument;
  bool in_scratch_root;  // DPKG_ROOT set: dpkg --root, no live system to touch
  const char* expected;  // the recorded calls, one line each
};

TEST(DebianPackageScripts, RemovalStopsEveryBoardsTimerAndNothingElseDoes) {
  if (shell("unshare -rm true").status != 0) {
    GTEST_SKIP() << "unshare cannot make a private mount namespace here";
  }
  const ScriptCase cases[] = {
      {"prerm", "remove", false, "deb-systemd-invoke stop rnkshr@*.timer rnkshr@*.service\n"},
      {"prerm", "upgrade", false, ""},
      {"prerm", "remove", true, ""},
      {"postrm", "remove", false, "systemctl --system daemon-reload\n"},
      {"postrm", "upgrade", false, ""},
      {"postrm", "purge", true, ""},
  };
  for (const ScriptCase& c : cases) {
    ScratchDir work;
    const std::string tools = work.file("bin");
    std::filesystem::create_directory(tools);
    for (const char* tool : {"deb-systemd-invoke", "systemctl"}) {
      write_file(tools + "/" + tool, std::string("#!/bin/sh\necho ") + tool + " \"$@\" >>'" +
                                         work.file("calls") + "'\n");
      chmod((tools + "/" + tool).c_str(), 0755);
    }
    write_file(work.file("calls"), "");
    const std::string root = c.in_scratch_root ? "DPKG_ROOT='" + work.file("root") + "' " : "";
    const RunResult ran = shell(
        "unshare -rm sh -c 'mount -t tmpfs scratch /run && mkdir -p /run/systemd/system && "
        "PATH=" +
        tools + ":$PATH " + root + "sh " + source_path(std::string("tools/deb/") + c.script) + " " +
        c.argument + "'");
    EXPECT_EQ(ran.status, 0) << c.script << " " << c.argument << ": " << ran.output;
    EXPECT_EQ(read_file(work.file("calls")), c.expected)
        << c.script << " " << c.argument << (c.in_scratch_root ? " in a scratch root" : "");
  }
}

}  // namespace
}  // namespace qfn::testing
