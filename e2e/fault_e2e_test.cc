// Faults thrown at the built programs: full disks, refusals, lost files, signals, no input.
//
// Faults the sysop's machine can throw at the built programs: a disk that
// fills during a truncation or a settings save, files and directories that
// may not be written, statistics files that vanish between runs, signals and
// Ctrl+C at every prompt of the menu and the reader, and an input that goes
// away while a program waits for it. Whatever happens, rnkshr.cfg is the
// old file or the new one, no temporary file stays behind and the terminal
// is left as it was found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "terminal/terminal_codes.h"
#include "testing/fault_run.h"
#include "testing/sample_board.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

constexpr char kDefaults[] =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
// From the menu: add_pause set to N, then leave and save.
constexpr char kDefaultsThenEndOfFile[] =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n\x1a";
constexpr char kChangeAndSave[] = "1\rnQ\ry";

class Board : public SampleBoard {
 public:
  ChildSetup program(const std::string& name, std::vector<std::string> args = {}) const {
    ChildSetup setup = SampleBoard::program(name, std::move(args));
    setup.env = {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}};
    return setup;
  }
  // The board and everything in it open to an unprivileged child.
  void open_to_everyone() const {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(path())) {
      const bool runs = entry.is_directory() || (fs::status(entry).permissions() &
                                                 fs::perms::owner_exec) != fs::perms::none;
      fs::permissions(entry,
                      fs::perms::all & ~(runs ? fs::perms::none
                                              : fs::perms::owner_exec | fs::perms::group_exec |
                                                    fs::perms::others_exec));
    }
    fs::permissions(path(), fs::perms::all);
  }
};

// --- A disk that fills up -------------------------------------------------

struct TruncationLimit {
  const char* name;
  long long bytes;  // file size limit, inside the kept items of TRNYRLY.ANS
};
void PrintTo(const TruncationLimit& c, std::ostream* os) {
  *os << c.name << ": files limited to " << c.bytes << " bytes";
}

class DiskFullDuringTruncation : public ::testing::TestWithParam<TruncationLimit> {};

TEST_P(DiskFullDuringTruncation, Reports61AndKeepsThePreviousCopies) {
  Board board;
  const std::string settings = read_file(board.file("rnkshr.cfg"));
  const ChildRun clean = run_child(board.program("rnkshr"), "");
  ASSERT_EQ(clean.status, 0) << clean.output;
  ASSERT_LT(GetParam().bytes,
            static_cast<long long>(read_file(board.file("TRNYRLY.ANS")).find("Generated on")));
  const std::vector<std::string> outputs{"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"};
  for (const std::string& name : outputs) write_file(board.file(name), "previous " + name + "\r\n");
  const std::set<std::string> before = board.names();

  ChildSetup limited = board.program("rnkshr");
  limited.file_size_limit = GetParam().bytes;
  const ChildRun full = run_child(limited, "");
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_NE(full.output.find("61 Disk full"), std::string::npos) << full.output;
  EXPECT_EQ(full.output.find("ASC/ANS files created successfully."), std::string::npos);
  // The failing row and the rows after it, which are not processed.
  for (const std::string& name : outputs) {
    EXPECT_EQ(read_file(board.file(name)), "previous " + name + "\r\n") << name;
  }
  EXPECT_EQ(board.names(), before);
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), settings);
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFullDuringTruncation,
                         ::testing::Values(TruncationLimit{"NoRoomAtAll", 0},
                                           TruncationLimit{"WithinTheFirstBuffer", 100},
                                           TruncationLimit{"ExactlyOneBuffer", 512},
                                           TruncationLimit{"WithinTheSecondBuffer", 700}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct SaveCase {
  const char* name;
  const char* settings;  // rnkshr.cfg before the save
  long long bytes;       // file size limit
};
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name << ": files limited to " << c.bytes << " bytes, rnkshr.cfg "
      << ::testing::PrintToString(std::string(c.settings));
}

class DiskFullDuringSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(DiskFullDuringSave, Reports61AndLeavesTheOldSettingsWhole) {
  Board board;
  write_file(board.file("rnkshr.cfg"), GetParam().settings);
  const std::set<std::string> before = board.names();
  ChildSetup limited = board.program("rnkshr", {"/C"});
  limited.file_size_limit = GetParam().bytes;
  const ChildRun save = run_child(limited, kChangeAndSave);
  EXPECT_EQ(save.status, 1) << save.output;
  EXPECT_NE(save.output.find("Disk full in line No line number in module RNKSHR"),
            std::string::npos)
      << save.output;
  EXPECT_EQ(save.output.find("Thanks for using"), std::string::npos);
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), GetParam().settings);
  EXPECT_EQ(board.names(), before);  // no RNKSHR.$$$, and the reader is vs.qfn again
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFullDuringSave,
    ::testing::Values(SaveCase{"NoRoomAtAll", kDefaults, 0},
                      SaveCase{"InTheFlagLines", kDefaults, 12},
                      SaveCase{"InTheLastName", kDefaults, 70},
                      SaveCase{"AfterALongerFile",
                               " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\nC:\\SBBS\\DATA\\TEXT\\\r\n"
                               "TRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n",
                               90},
                      // What follows a Ctrl-Z is never read, but a failed save keeps it too.
                      SaveCase{"AfterAnEndOfFileByte", kDefaultsThenEndOfFile, 30}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A signal that comes while the save is under way, at every moment of it.
TEST(SignalDuringSave, LeavesTheOldSettingsOrTheNewNeverACutOne) {
  Board board;
  const std::string old_settings = read_file(board.file("rnkshr.cfg"));
  const ChildRun whole = run_child(board.program("rnkshr", {"/C"}), kChangeAndSave);
  ASSERT_EQ(whole.status, 0);
  const std::string new_settings = read_file(board.file("rnkshr.cfg"));
  ASSERT_NE(new_settings, old_settings);
  // From the start to a little past the time a whole run takes.
  constexpr int kTrials = 60;
  const double step = whole.wall_seconds * 1.5 / kTrials;
  int saved = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    write_file(board.file("rnkshr.cfg"), old_settings);
    Child child(board.program("rnkshr", {"/C"}));
    child.send(kChangeAndSave);
    usleep(static_cast<useconds_t>(trial * step * 1e6));
    kill(child.pid(), SIGTERM);
    ASSERT_TRUE(child.wait_exit(5000).has_value());
    const std::string settings = read_file(board.file("rnkshr.cfg"));
    EXPECT_TRUE(settings == old_settings || settings == new_settings)
        << "after " << trial * step << " s: " << settings;
    saved += settings == new_settings;
    EXPECT_FALSE(file_exists(board.file("RNKSHR.$$$"))) << "after " << trial * step << " s";
  }
  // Both outcomes were met, so the signals did land during the run.
  EXPECT_GT(saved, 0);
  EXPECT_LT(saved, kTrials);
}

// --- Files that may not be written -----------------------------------------

// Root ignores permission bits, so these children run unprivileged.
TEST(WriteProtected, AReadOnlyOutputFileIsReportedAs75AndKeptAsItWas) {
  Board board;
  write_file(board.file("TRNYRLY.ANS"), "the sysop's own copy\r\n");
  board.open_to_everyone();
  chmod(board.file("TRNYRLY.ANS").c_str(), 0444);
  ChildSetup setup = board.program("rnkshr");
  setup.unprivileged = true;
  const ChildRun truncation = run_child(setup, "");
  EXPECT_EQ(truncation.status, 1) << truncation.output;
  EXPECT_NE(truncation.output.find("75 Path/file access error"), std::string::npos)
      << truncation.output;
  EXPECT_EQ(read_file(board.file("TRNYRLY.ANS")), "the sysop's own copy\r\n");
}

TEST(WriteProtected, AReadOnlyOutputDirectoryIsReportedAs75AndGetsNoFile) {
  Board board;
  std::filesystem::create_directory(board.file("out"));
  std::string settings = kDefaults;
  write_file(board.file("rnkshr.cfg"), settings.replace(settings.find("NP"), 2, "OUT\\"));
  board.open_to_everyone();
  chmod(board.file("out").c_str(), 0555);
  ChildSetup setup = board.program("rnkshr");
  setup.unprivileged = true;
  const ChildRun truncation = run_child(setup, "");
  EXPECT_EQ(truncation.status, 1) << truncation.output;
  EXPECT_NE(truncation.output.find("75 Path/file access error"), std::string::npos)
      << truncation.output;
  EXPECT_TRUE(std::filesystem::is_empty(board.file("out")));
}

TEST(WriteProtected, AReadOnlySettingsFileRefusesTheSaveAndStaysAsItWas) {
  Board board;
  board.open_to_everyone();
  chmod(board.file("rnkshr.cfg").c_str(), 0444);
  const std::set<std::string> before = board.names();
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.unprivileged = true;
  const ChildRun save = run_child(setup, kChangeAndSave);
  EXPECT_EQ(save.status, 1) << save.output;
  EXPECT_NE(save.output.find("Path/File access error in line No line number in module RNKSHR"),
            std::string::npos)
      << save.output;
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), kDefaults);
  EXPECT_EQ(board.names(), before);
}

// --- Statistics files that vanish ------------------------------------------

TEST(VanishedStatistics, AFileRemovedSinceTheLastRunStopsThatRowAndKeepsTheRestAsItWas) {
  Board board;
  ASSERT_EQ(run_child(board.program("rnkshr"), "").status, 0);
  const std::string yearly_asc = read_file(board.file("TRNYRLY.ASC"));
  const std::string monthly_ans = read_file(board.file("TRNMON.ANS"));
  std::remove(board.file("yearly.asc").c_str());
  write_file(board.file("TRNYRLY.ANS"), "");

  const ChildRun again = run_child(board.program("rnkshr"), "");
  EXPECT_EQ(again.status, 1) << again.output;
  EXPECT_NE(again.output.find("53 File not found"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("YEARLY.ASC"), std::string::npos) << again.output;
  EXPECT_NE(read_file(board.file("TRNYRLY.ANS")), "");  // the row before it ran again
  EXPECT_EQ(read_file(board.file("TRNYRLY.ASC")), yearly_asc);
  EXPECT_EQ(read_file(board.file("TRNMON.ANS")), monthly_ans);
}

// --- Signals during a truncation ---------------------------------------------

const std::vector<std::string> kCopies{"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"};

// A killed run's new copy: ".TRNYRLY.ANS.new." and the run's own part.
bool is_new_copy_name(const std::string& name) {
  return name.starts_with(".") && name.find(".new.") != std::string::npos;
}

// A copy as a whole run writes it: the reference run's bytes, but for the
// time in its stamp line, which has the same length whenever it is made.
bool whole_new_copy(const std::string& copy, const std::string& reference) {
  const std::size_t stamp = reference.find("Generated on");
  const std::size_t stamp_end = reference.find("\r\n", stamp);
  return copy.size() == reference.size() && copy.compare(0, stamp, reference, 0, stamp) == 0 &&
         copy.compare(stamp_end, std::string::npos, reference, stamp_end) == 0;
}

struct KillCase {
  const char* name;
  int signal_number;
};
void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.name << " (signal " << c.signal_number << ")";
}

class SignalDuringTruncation : public ::testing::TestWithParam<KillCase> {};

// 200 runs, each signalled at a random moment from its start to a little
// past the time a whole run takes.
TEST_P(SignalDuringTruncation, LeavesEachCopyThePreviousOneOrAWholeNewOne) {
  Board board;
  const ChildRun whole = run_child(board.program("rnkshr"), "");
  ASSERT_EQ(whole.status, 0) << whole.output;
  std::map<std::string, std::string> reference;
  for (const std::string& name : kCopies) reference[name] = read_file(board.file(name));
  const std::set<std::string> names = board.names();
  std::mt19937 random(22);
  std::uniform_real_distribution<double> moment(0, whole.wall_seconds * 1.5);
  const int runs = kSanitizedBuild ? 50 : 200;
  int previous = 0;
  int renewed = 0;
  for (int run = 0; run < runs; ++run) {
    for (const std::string& name : kCopies)
      write_file(board.file(name), "previous " + name + "\r\n");
    Child child(board.program("rnkshr"));
    const double at = moment(random);
    usleep(static_cast<useconds_t>(at * 1e6));
    kill(child.pid(), GetParam().signal_number);
    ASSERT_TRUE(child.wait_exit(5000).has_value());
    for (const std::string& name : kCopies) {
      const std::string copy = read_file(board.file(name));
      const bool kept = copy == "previous " + name + "\r\n";
      EXPECT_TRUE(kept || whole_new_copy(copy, reference[name]))
          << "run " << run << " after " << at << " s, " << name;
      previous += kept;
      renewed += !kept;
    }
    std::set<std::string> left = board.names();
    // Only SIGKILL, in the moment between naming the new copy and the
    // rename, may leave it, under the killed run's own name.
    if (GetParam().signal_number == SIGKILL) std::erase_if(left, is_new_copy_name);
    ASSERT_EQ(left, names) << "run " << run << " after " << at << " s";
  }
  // Both outcomes were met, so the signals did land during the runs.
  EXPECT_GT(previous, 0);
  EXPECT_GT(renewed, 0);
  std::printf("[ figures  ] %d copies kept, %d renewed; a whole run %.1f ms\n", previous, renewed,
              whole.wall_seconds * 1e3);
  ASSERT_EQ(run_child(board.program("rnkshr"), "").status, 0);
  std::set<std::string> left = board.names();
  if (GetParam().signal_number == SIGKILL) std::erase_if(left, is_new_copy_name);
  EXPECT_EQ(left, names);
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalDuringTruncation,
                         ::testing::Values(KillCase{"Term", SIGTERM}, KillCase{"HangUp", SIGHUP},
                                           KillCase{"Interrupt", SIGINT},
                                           KillCase{"Kill", SIGKILL}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The board shows the copies to callers while the nightly run rewrites them.
TEST(CopiesBeingRewritten, AReaderNeverSeesACutOrEmptyCopy) {
  Board board;
  ASSERT_EQ(run_child(board.program("rnkshr"), "").status, 0);
  const std::string reference = read_file(board.file("TRNYRLY.ANS"));
  std::atomic<bool> writing = true;
  std::thread runs([&] {
    for (int run = 0; run < 50; ++run) run_child(board.program("rnkshr"), "");
    writing = false;
  });
  int reads = 0;
  int cut = 0;
  while (writing) {
    cut += !whole_new_copy(read_file(board.file("TRNYRLY.ANS")), reference);
    ++reads;
  }
  runs.join();
  EXPECT_EQ(cut, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 50);
}

// --- A statistics file that never ends an item -------------------------------

// A sparse file takes no disk space but reads as zeros: read to its end as
// one item, 1 TiB would hold the board's lock for hours.
TEST(RunawayStatistics, ATebibyteSparseFileEndsTheRunWithinASecondWithNothingWritten) {
  Board board;
  ASSERT_EQ(run_child(board.program("rnkshr"), "").status, 0);
  std::map<std::string, std::string> copies;
  for (const char* name : {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"}) {
    copies[name] = read_file(board.file(name));
  }
  std::filesystem::resize_file(board.file("yearly.ans"), 0);
  std::filesystem::resize_file(board.file("yearly.ans"), std::uintmax_t{1} << 40);
  const std::set<std::string> before = board.names();

  const ChildRun run = run_child(board.program("rnkshr"), "");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_LT(run.wall_seconds, 1.0);
  EXPECT_NE(run.output.find("6 String overflow"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("ASC/ANS files created successfully."), std::string::npos);
  for (const auto& [name, copy] : copies) EXPECT_EQ(read_file(board.file(name)), copy) << name;
  EXPECT_EQ(board.names(), before);
}

// --- Endings at every prompt, in a terminal ----------------------------------

struct Prompt {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* keys;  // what brings the program to the prompt
  bool without_settings = false;
};
void PrintTo(const Prompt& p, std::ostream* os) {
  *os << p.name << ": " << p.program << ' ' << ::testing::PrintToString(p.args) << " after keys "
      << ::testing::PrintToString(std::string(p.keys))
      << (p.without_settings ? ", no rnkshr.cfg" : "");
}

struct Ending {
  const char* name;
  int signal_number;  // 0: the Ctrl+C key
};
void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name << " (signal " << e.signal_number << ")";
}

const Prompt kPrompts[] = {
    {"MainMenu", "rnkshr", {"/C"}, ""},           {"FlagQuestion", "rnkshr", {"/C"}, "1\r"},
    {"SavePath", "rnkshr", {"/C"}, "6\r"},        {"OutputName", "rnkshr", {"/C"}, "7\r"},
    {"RestoreDefaults", "rnkshr", {"/C"}, "R\r"}, {"SaveChanges", "rnkshr", {"/C"}, "Q\r"},
    {"ErrorReportKey", "rnkshr", {}, "", true},   {"ReaderFileName", "vs.qfn", {}, ""},
};

const Ending kEndings[] = {
    {"CtrlC", 0}, {"Interrupt", SIGINT}, {"Terminate", SIGTERM}, {"HangUp", SIGHUP}};

// The final state a run of toggles such as ESC [ ? 25 h / l left behind:
// 'h', 'l', or 0 when none was sent.
// Whether `off` was sent after the last `on` (a mode left switched off).
bool left_off(const std::string& output, std::string_view off, std::string_view on) {
  const std::size_t last_off = output.rfind(off);
  const std::size_t last_on = output.rfind(on);
  return last_off != std::string::npos && (last_on == std::string::npos || last_on < last_off);
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

class EndingAtAPrompt : public ::testing::TestWithParam<std::tuple<Prompt, Ending>> {};

TEST_P(EndingAtAPrompt, LeavesTheTerminalTheSettingsAndTheBoardAsTheyWere) {
  const auto& [prompt, ending] = GetParam();
  Board board;
  if (prompt.without_settings) std::remove(board.file("rnkshr.cfg").c_str());
  const std::string settings = prompt.without_settings ? "" : read_file(board.file("rnkshr.cfg"));
  const std::set<std::string> before = board.names();

  ChildSetup setup = board.program(prompt.program, prompt.args);
  setup.terminal = true;
  Child child(setup);
  ASSERT_TRUE(child.wait_quiet(300, 10000));
  child.send(prompt.keys);
  ASSERT_TRUE(child.wait_quiet(300, 10000));
  if (ending.signal_number == 0) {
    // The break ending asks for a key before it ends, as an error does.
    child.send("\x03");
    ASSERT_TRUE(child.wait_quiet(300, 10000));
    EXPECT_NE(child.output().find("Hit any key to return to system"), std::string::npos);
    child.send("x");
  } else {
    kill(child.pid(), ending.signal_number);
  }
  const std::optional<int> status = child.wait_exit(2000);
  ASSERT_TRUE(status.has_value()) << "still running two seconds after the ending";
  // A signal's ending is the signal's own: the shell's 128 + N.
  if (ending.signal_number != 0) {
    EXPECT_EQ(*status, 128 + ending.signal_number);
  }

  EXPECT_TRUE(same_modes(child.terminal_modes(), child.initial_modes()))
      << "terminal modes changed";
  const std::string& shown = child.output();
  EXPECT_FALSE(left_off(shown, codes::kCursorHidden, codes::kCursorShown))
      << "the cursor is left hidden";
  EXPECT_FALSE(left_off(shown, codes::kAutowrapOff, codes::kAutowrapOn)) << "autowrap is left off";
  const std::size_t scroll_region = shown.rfind(codes::scroll_region(1, 24));
  EXPECT_TRUE(scroll_region == std::string::npos ||
              shown.find(codes::kWholeScreenScrolls, scroll_region) != std::string::npos)
      << "a scroll region is left behind";
  if (!prompt.without_settings) {
    EXPECT_EQ(read_file(board.file("rnkshr.cfg")), settings);
  }
  EXPECT_EQ(board.names(), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, EndingAtAPrompt,
                         ::testing::Combine(::testing::ValuesIn(kPrompts),
                                            ::testing::ValuesIn(kEndings)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  std::get<1>(param_info.param).name;
                         });

// --- Input that goes away while a program waits ------------------------------

struct Wait {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  bool terminal;  // closing a terminal's input is a hang-up
};
void PrintTo(const Wait& w, std::ostream* os) {
  *os << w.name << ": " << w.program << ' ' << ::testing::PrintToString(w.args)
      << (w.terminal ? " on a terminal" : " on a pipe");
}

class InputGoneWhileWaiting : public ::testing::TestWithParam<Wait> {};

TEST_P(InputGoneWhileWaiting, UsesNoCpuWhileWaitingAndEndsWithinASecond) {
  const Wait& wait = GetParam();
  Board board;
  const std::string settings = read_file(board.file("rnkshr.cfg"));
  ChildSetup setup = board.program(wait.program, wait.args);
  setup.terminal = wait.terminal;
  Child child(setup);
  ASSERT_TRUE(child.wait_quiet(300, 10000));
  const double waiting_since = child.cpu_seconds();
  ASSERT_TRUE(child.wait_quiet(1000, 10000));
  // A polling loop would use most of the second; the allowance is for the
  // clock ticks a loaded machine (sanitizers, parallel tests) charges anyway.
  EXPECT_LE(child.cpu_seconds() - waiting_since, 0.1) << "CPU used in a second of waiting";
  child.close_input();
  EXPECT_TRUE(child.wait_exit(1000).has_value())
      << "still running a second after the input went away";
  EXPECT_EQ(read_file(board.file("rnkshr.cfg")), settings);
}

INSTANTIATE_TEST_SUITE_P(Faults, InputGoneWhileWaiting,
                         ::testing::Values(Wait{"MenuOnAPipe", "rnkshr", {"/C"}, false},
                                           Wait{"MenuOnATerminal", "rnkshr", {"/C"}, true},
                                           Wait{"ReaderOnAPipe", "vs.qfn", {}, false},
                                           Wait{"ReaderOnATerminal", "vs.qfn", {}, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn::testing
