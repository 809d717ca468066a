// A board on a file server, as boards with several nodes keep their text
// directory: the board laid out by the kit and mounted twice through sshfs,
// each mount with an SFTP server of its own, as two nodes' mounts are, so
// that a lock taken through one mount does not reach the other. The
// programs run from the build, on local disk, in a mount as their working
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_files.h"
#include "testing/fault_run.h"
#include "testing/sample_board.h"
#include "testing/test_support.h"
#include "testing/tmux_pane.h"

namespace qfn::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kSshfs[] = "/usr/bin/sshfs";
constexpr char kFusermount[] = "/usr/bin/fusermount3";
constexpr char kSftpServer[] = "/usr/lib/openssh/sftp-server";

const std::string kDefaults =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
const std::vector<std::string> kCopies{"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"};
const char kBusyReport[] = "70 Permission denied";
const char kBusySave[] = "Permission denied in line";

// Why the mounts cannot be made here; empty when they can.
std::string missing_tools() {
  if (access("/dev/fuse", R_OK | W_OK) != 0)
    return "FUSE is unavailable here (/dev/fuse missing or closed)";
  for (const char* tool : {kSshfs, kFusermount, kSftpServer}) {
    if (access(tool, X_OK) != 0)
      return std::string(tool) + " is not installed (packages sshfs, fuse3, openssh-sftp-server)";
  }
  return "";
}

dev_t device_of(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// One node's mount of the board: sshfs in the foreground, its SFTP server
// started through a script of the test's that notes the server's process id.
class NodeMount {
 public:
  NodeMount(const ScratchDir& scratch, const std::string& name, const std::string& board)
      : path_(scratch.file(name)), server_pid_file_(scratch.file(name + ".server")) {
    fs::create_directory(path_);
    const std::string script = scratch.file(name + ".serve");
    write_file(script, "#!/bin/sh\necho $$ >" + server_pid_file_ + "\nexec " + kSftpServer + "\n");
    fs::permissions(script, fs::perms::owner_all);
    ChildSetup setup;
    setup.program = kSshfs;
    setup.args = {"-f", "-o", "ssh_command=" + script, "fileserver:" + board, path_};
    sshfs_ = std::make_unique<Child>(setup);
    const dev_t outside = device_of(scratch.path());
    for (int waited = 0; waited < 10000 && !sshfs_->wait_exit(10); waited += 10) {
      if (device_of(path_) != outside && file_exists(path_ + "/rnkshr.cfg")) {
        mounted_ = true;
        break;
      }
    }
  }
  ~NodeMount() {
    if (mounted_) run(kFusermount, {"-u", "-z", path_}, {});
    sshfs_->wait_exit(5000);
  }
  NodeMount(const NodeMount&) = delete;
  NodeMount& operator=(const NodeMount&) = delete;

  bool mounted() const { return mounted_; }
  std::string why_not() const { return sshfs_->output(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The SFTP server stops answering (a link that is down) or goes for good.
  void hold_up() { signal_server(SIGSTOP); }
  void answer_again() { signal_server(SIGCONT); }
  void cut() { signal_server(SIGKILL); }

 private:
  void signal_server(int signal_number) {
    const pid_t server = static_cast<pid_t>(std::stol(read_file(server_pid_file_)));
    kill(server, signal_number);
  }
  std::string path_;
  std::string server_pid_file_;
  std::unique_ptr<Child> sshfs_;
  bool mounted_ = false;
};

class FileServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = missing_tools(); !missing.empty()) GTEST_SKIP() << missing;
    write_file(board_.file("rnkshr.cfg"), kDefaults);
    for (const char* name : {"node1", "node2"}) {
      nodes_.push_back(std::make_unique<NodeMount>(scratch_, name, board_.path()));
      // With FUSE and the tools there, a mount that fails is a fault.
      ASSERT_TRUE(nodes_.back()->mounted())
          << "sshfs cannot mount here: " << nodes_.back()->why_not();
    }
  }
  void TearDown() override { nodes_.clear(); }

  // rnkshr of the build, on local disk, run in a node's mount.
  ChildSetup rnkshr(const NodeMount& node, std::vector<std::string> args = {}) const {
    ChildSetup setup;
    setup.program = bin_path("rnkshr");
    setup.args = std::move(args);
    setup.cwd = node.path();
    setup.unset_env = {"QFN_SCREEN", "COMSPEC"};
    return setup;
  }
  NodeMount& node(int i) { return *nodes_[static_cast<std::size_t>(i)]; }

  // A run on node 1 whose mount stops answering once the run has made the
  // lock file (`holding`: once it holds the board, its record written). A
  // run that got done before the hold-up came is started again, with the
  // lock file gone and `again` run first (the board put back as the test
  // wants it): a fast machine can get through in the moment between.
  std::unique_ptr<Child> run_held_up(
      const ChildSetup& setup, bool holding, const std::function<void()>& again = [] {}) {
    const std::string lock = board_.file(".rnkshr.lock");
    for (int attempt = 0; attempt < 50; ++attempt) {
      fs::remove(lock);
      auto run = std::make_unique<Child>(setup);
      for (int polled = 0; polled < 200000 && !run->wait_exit(0); ++polled) {
        if (file_exists(lock) &&
            (!holding || read_file(lock).find("\nsince ") != std::string::npos))
          break;
        usleep(20);
      }
      node(1).hold_up();
      if (!run->wait_exit(300)) return run;
      node(1).answer_again();
      again();
    }
    ADD_FAILURE() << "every run got done before its mount was held up";
    return nullptr;
  }

  SampleBoard board_;
  ScratchDir scratch_;
  std::vector<std::unique_ptr<NodeMount>> nodes_;
};

// What a node's loop met.
struct NodeCount {
  int done = 0;
  int busy = 0;
  int killed = 0;
  std::vector<std::string> other;  // runs that ended in any other way
};

// One step of a node's loop: a truncation or a settings save that changes
// nothing (item 1 answered Y, so every copy keeps its pause code).
struct Step {
  std::vector<std::string> args;
  std::string keys;
  const char* busy_text;
};
const Step kSteps[] = {{{}, "", kBusyReport}, {{"/C"}, "1\ryQ\ry", kBusySave}};

TEST_F(FileServer, TwoNodesLoopingRunsAndSavesWithKillsOnOneNeverShowACutCopyAndEndDoneOrBusy) {
  const auto deadline = Clock::now() + std::chrono::seconds(kSanitizedBuild ? 20 : 12);
  std::atomic<bool> running{true};
  NodeCount counts[2];
  // Kills land anywhere in a run: before it ends, mostly.
  const ChildRun alone = run_child(rnkshr(node(1)), "");
  ASSERT_EQ(alone.status, 0) << alone.output;
  const int run_ms = static_cast<int>(alone.wall_seconds * 1000);
  auto loop = [&](int n) {
    std::mt19937 random(static_cast<unsigned>(17 + n));
    std::uniform_int_distribution<int> moment_ms(0, run_ms * 3 / 2);
    const int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; Clock::now() < deadline; ++i) {
      const Step& step = kSteps[i % 2];
      Child child(rnkshr(node(n), step.args));
      child.send(step.keys);
      child.close_input();
      if (n == 1) {
        usleep(static_cast<useconds_t>(moment_ms(random) * 1000));
        if (!child.wait_exit(0) && kill(child.pid(), signals[i % 4]) == 0) {
          child.wait_exit(20000);
          ++counts[n].killed;
          continue;
        }
      }
      const std::optional<int> status = child.wait_exit(20000);
      if (status == 0) {
        ++counts[n].done;
      } else if (status == 75 && child.output().find(step.busy_text) != std::string::npos) {
        ++counts[n].busy;
      } else {
        counts[n].other.push_back("status " + std::to_string(status.value_or(-1)) + ": " +
                                  child.output());
      }
    }
  };
  int reads = 0;
  std::vector<std::string> bad_reads;
  int missing = 0;  // a name between two files for a moment (FUSE hides a replaced open file)
  std::thread reader([&] {
    while (running) {
      for (const std::string& name : kCopies) {
        const int fd = open(node(0).file(name).c_str(), O_RDONLY);
        if (fd < 0) {
          missing += errno == ENOENT;
          continue;
        }
        const std::string copy = read_to_end(fd);
        close(fd);
        ++reads;
        if (!is_whole_copy(copy) && bad_reads.size() < 5) bad_reads.push_back(name + ": " + copy);
      }
      // The settings on the server itself: a node that saves them while it
      // holds them open would hide them from the other node for a moment
      // (FUSE renames an open file aside before it replaces it), and
      // callers never hold them open.
      const int fd = open(board_.file("rnkshr.cfg").c_str(), O_RDONLY);
      if (fd < 0) continue;
      const std::string settings = read_to_end(fd);
      close(fd);
      ++reads;
      if (settings != kDefaults && bad_reads.size() < 5)
        bad_reads.push_back("rnkshr.cfg: " + settings);
    }
  });
  // The copies exist before the reader looks for them.
  ASSERT_EQ(run_child(rnkshr(node(0)), "").status, 0);
  std::thread first(loop, 0);
  std::thread second(loop, 1);
  first.join();
  second.join();
  running = false;
  reader.join();

  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE("node " + std::to_string(n + 1));
    EXPECT_TRUE(counts[n].other.empty())
        << counts[n].other.size() << " runs, the first: " << counts[n].other[0];
  }
  EXPECT_GT(counts[0].done, 10);
  // Most of node 2's runs are killed (a save takes longer than the
  // truncation the moments are drawn for); some end first.
  EXPECT_GT(counts[1].killed, 10);
  EXPECT_GT(counts[1].done + counts[1].busy, 0);
  EXPECT_TRUE(bad_reads.empty()) << bad_reads.size() << " of " << reads
                                 << " reads, the first: " << bad_reads[0];
  EXPECT_GT(reads, 200);
  // What a killed run left does not hold the board: a run on each node
  // takes the lock (whatever the kill left is provably gone) and is done.
  for (int n = 0; n < 2; ++n) {
    const ChildRun last = run_child(rnkshr(node(n)), "");
    EXPECT_EQ(last.status, 0) << last.output;
  }
  for (const std::string& name : kCopies)
    EXPECT_TRUE(is_whole_copy(read_file(board_.file(name)))) << name;
  EXPECT_EQ(read_file(board_.file("rnkshr.cfg")), kDefaults);
  EXPECT_FALSE(file_exists(board_.file(".rnkshr.lock")));
  std::cout << "node 1: " << counts[0].done << " done, " << counts[0].busy
            << " busy; node 2: " << counts[1].done << " done, " << counts[1].busy << " busy, "
            << counts[1].killed << " killed; " << reads << " reads checked, " << missing
            << " found the name missing\n";
}

// A run on one node holds the board (stopped while it holds it): a run on
// the other waits, then reports 70 with exit status 75 and writes nothing;
// once the holder is killed, the next run there takes the board at once.
TEST_F(FileServer, ARunOnTheOtherNodeWaitsForTheHolderThenReportsABusyBoard) {
  ASSERT_EQ(run_child(rnkshr(node(0)), "").status, 0);
  const std::string lock = board_.file(".rnkshr.lock");
  std::unique_ptr<Child> holder;
  for (int attempt = 0; attempt < 50 && !holder; ++attempt) {
    auto run = std::make_unique<Child>(rnkshr(node(0)));
    // Stopped once its record is in the lock file: a lock file without one
    // is taken over after a second, its maker's record then refused.
    auto recorded = [&] {
      return file_exists(lock) && read_file(lock).find("\nsince ") != std::string::npos;
    };
    for (int polled = 0; polled < 20000 && !recorded() && !run->wait_exit(0); ++polled) usleep(50);
    kill(run->pid(), SIGSTOP);
    if (recorded() && !run->wait_exit(0)) {
      holder = std::move(run);
    } else {
      kill(run->pid(), SIGCONT);
      run->wait_exit(5000);
    }
  }
  ASSERT_TRUE(holder) << "no run was caught holding the board";
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(board_.path()))
    before.insert(entry.path().filename());
  const std::string copy = read_file(board_.file("TRNYRLY.ANS"));

  const Clock::time_point start = Clock::now();
  const ChildRun busy = run_child(rnkshr(node(1)), "");
  const double waited = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(busy.status, 75) << busy.output;
  EXPECT_NE(busy.output.find(kBusyReport), std::string::npos) << busy.output;
  EXPECT_EQ(busy.output.find("no locks"), std::string::npos) << busy.output;
  EXPECT_GE(waited, 1.9);
  EXPECT_LT(waited, 5.0);
  EXPECT_EQ(read_file(board_.file("TRNYRLY.ANS")), copy);

  kill(holder->pid(), SIGKILL);
  holder->wait_exit(5000);
  ASSERT_TRUE(file_exists(lock));  // SIGKILL leaves it
  const Clock::time_point again = Clock::now();
  const ChildRun taken = run_child(rnkshr(node(1)), "");
  EXPECT_EQ(taken.status, 0) << taken.output;
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - again).count(), 1.5);
  EXPECT_FALSE(file_exists(lock));
}

// The reader gets its program name and back through the command
// interpreter on a mount without the no-replace rename, and never over
// another file there.
TEST_F(FileServer, TheInterpreterRenamesOnTheMountAndNeverOverAnotherFile) {
  const std::string qfncmd = bin_path("qfncmd");
  RunOptions options;
  options.cwd = node(1).path();
  const RunResult there = run(qfncmd, {"/C", "rename", "vs.qfn", "vell.exe"}, options);
  EXPECT_EQ(there.status, 0) << there.output;
  EXPECT_TRUE(file_exists(board_.file("vell.exe")));
  EXPECT_FALSE(file_exists(board_.file("vs.qfn")));
  // Through the same mount, whose caches then know.
  write_file(node(1).file("vs.qfn"), "another file");
  const RunResult over = run(qfncmd, {"/C", "rename", "vell.exe", "vs.qfn"}, options);
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.output.find("Duplicate file name or file not found"), std::string::npos)
      << over.output;
  EXPECT_EQ(read_file(board_.file("vs.qfn")), "another file");
  fs::remove(node(1).file("vs.qfn"));
  const RunResult back = run(qfncmd, {"/C", "rename", "vell.exe", "vs.qfn"}, options);
  EXPECT_EQ(back.status, 0) << back.output;
  struct stat info {};
  ASSERT_EQ(stat(board_.file("vs.qfn").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_FALSE(file_exists(board_.file("vell.exe")));
}

// The menu's start on the mount paints the frame, as on a local disk.
TEST_F(FileServer, TheMenusStartPaintsTheFrameOnTheMount) {
  TmuxPane pane(
      80, 25, node(1).path(),
      "unset COMSPEC QFN_SCREEN QFN_ENCODING LC_ALL LC_CTYPE; TERM=xterm-256color LANG=C.UTF-8 " +
          bin_path("rnkshr") + " /C; echo \"[exit $?]\"; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("Enter item number to modify")) << pane.text();
  const std::string shown = pane.text();
  EXPECT_TRUE(shown.starts_with("\u2554\u2550\u2550")) << shown;  // the frame's top left corner
  EXPECT_EQ(shown.find("Access denied"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("File not found"), std::string::npos) << shown;
  pane.send_literal("Q\r");
  pane.send_literal("n");
  ASSERT_TRUE(pane.wait_for_text("[exit 0]")) << pane.text();
  EXPECT_TRUE(file_exists(board_.file("vs.qfn")));
  EXPECT_FALSE(file_exists(board_.file("vell.exe")));
}

// Ctrl+C typed while the mount does not answer, then the link lost: the
// run ends by the break (130) as soon as the call comes back, not with the
// failed call's report, and writes no copy.
TEST_F(FileServer, ACtrlCWhileTheMountIsHeldUpEndsTheRunWith130) {
  ChildSetup setup = rnkshr(node(1));
  setup.terminal = true;
  // Held up right after it took the board, as it reads the settings.
  const std::unique_ptr<Child> held = run_held_up(setup, false, [this] {
    for (const std::string& name : kCopies) fs::remove(board_.file(name));
  });
  ASSERT_TRUE(held);
  Child& run = *held;
  run.send("\x03");
  usleep(200000);
  node(1).cut();
  ASSERT_TRUE(run.wait_for("Hit any key to return to system", 10000)) << run.output();
  usleep(500000);  // past the pause in which keys typed before are dropped
  run.send("x");
  const std::optional<int> status = run.wait_exit(10000);
  EXPECT_EQ(status, 130) << run.output();
  EXPECT_NE(run.output().find("*Break*"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find("Device I/O error"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find("ASC/ANS files created successfully."), std::string::npos)
      << run.output();
  for (const std::string& name : kCopies) EXPECT_FALSE(file_exists(board_.file(name))) << name;
}

// The lock file is made where flock does not reach other machines: on the
// mount, not on the local disk the scratch directories are on.
TEST_F(FileServer, TheMountIsNoLocalDiskTheScratchDirectoryIs) {
  for (const auto& [path, local] :
       {std::pair{node(0).path(), false}, std::pair{scratch_.path(), true}}) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(posix_files().is_local_file_system(fd), local) << path;
    close(fd);
  }
}

// SIGTERM while the mount holds a call up: the run ends by it (143) once
// the call comes back, before any report of the failed call.
TEST_F(FileServer, ASignalWhileTheMountIsHeldUpEndsTheRunByIt) {
  const std::unique_ptr<Child> held = run_held_up(rnkshr(node(1)), false);
  ASSERT_TRUE(held);
  Child& run = *held;
  kill(run.pid(), SIGTERM);
  usleep(200000);
  node(1).cut();
  EXPECT_EQ(run.wait_exit(10000), 128 + SIGTERM) << run.output();
  EXPECT_EQ(run.output().find("Device I/O error"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find("Device unavailable"), std::string::npos) << run.output();
}

// The link lost in the middle of a run: 57 or 68, and the copies of the
// last good run stay as they were.
TEST_F(FileServer, ALinkLostInTheMiddleOfARunReports57Or68AndKeepsTheCopies) {
  ASSERT_EQ(run_child(rnkshr(node(0)), "").status, 0);
  std::vector<std::string> copies;
  for (const std::string& name : kCopies) copies.push_back(read_file(board_.file(name)));
  // What a run that got through wrote is the last good run's.
  const std::unique_ptr<Child> held = run_held_up(rnkshr(node(1)), true, [&] {
    for (std::size_t i = 0; i < kCopies.size(); ++i) copies[i] = read_file(board_.file(kCopies[i]));
  });
  ASSERT_TRUE(held);
  Child& run = *held;
  node(1).cut();
  const std::optional<int> status = run.wait_exit(10000);
  EXPECT_EQ(status, 1) << run.output();
  // 57 for the call the loss cut short, 68 once the mount is gone (its
  // directory cannot be read): the default report's text or the
  // truncator's, by where the run was.
  EXPECT_TRUE(run.output().find("Device I/O error") != std::string::npos ||
              run.output().find("Device unavailable") != std::string::npos)
      << run.output();
  for (std::size_t i = 0; i < kCopies.size(); ++i)
    EXPECT_EQ(read_file(board_.file(kCopies[i])), copies[i]);
}

// What sshfs cannot keep: a second name of rnkshr.cfg, split by the save.
TEST_F(FileServer, ASaveOnTheMountSplitsAHardLinkedSettingsFile) {
  fs::create_hard_link(board_.file("rnkshr.cfg"), board_.file("shared.cfg"));
  const ChildRun saved = run_child(rnkshr(node(1), {"/C"}), "1\rnQ\ry");
  ASSERT_EQ(saved.status, 0) << saved.output;
  EXPECT_EQ(read_file(board_.file("rnkshr.cfg")).substr(0, 5), " 0 \r\n");
  EXPECT_EQ(read_file(board_.file("shared.cfg")), kDefaults);
}

// The kit laid out on a mount says where the programs belong.
TEST_F(FileServer, TheKitLaidOutOnAMountSaysToRunTheProgramsFromLocalDisk) {
  const RunResult there =
      run(source_path("tools/install-board.sh"), {bin_path(""), node(1).file("kit")}, {});
  EXPECT_EQ(there.status, 0) << there.output;
  EXPECT_NE(there.output.find("is on a network or FUSE file system (fuse"), std::string::npos)
      << there.output;
  EXPECT_NE(there.output.find("Run rnkshr and qfncmd from local disk on each node"),
            std::string::npos);
  const RunResult here =
      run(source_path("tools/install-board.sh"), {bin_path(""), scratch_.file("kit")}, {});
  EXPECT_EQ(here.status, 0) << here.output;
  EXPECT_EQ(here.output.find("Note:"), std::string::npos) << here.output;
}

}  // namespace
}  // namespace qfn::testing
