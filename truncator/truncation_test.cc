// Tests of the truncation run: copies in turn, a full disk, a crowded board's listings.
#include "truncator/truncation.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/fake_terminal.h"
#include "testing/forwarding_files.h"
#include "testing/memory_files.h"
#include "testing/test_support.h"
#include "truncator/error_report.h"
#include "values/maker_notice.h"
#include "values/text.h"

namespace qfn {
namespace {

using testing::read_file;
using testing::source_path;

const std::string kTrailer = "Truncated by Rankshaer v1.0 " + std::string(kMakerNotice) + "\r\n";

// The disk fills up after the first `room_for_files` new files: writes to
// any file created after them fail with ENOSPC.
struct FillingDisk : testing::ForwardingFiles {
  using ForwardingFiles::ForwardingFiles;
  int open(const char* path, int flags, mode_t mode) override {
    return counted(ForwardingFiles::open(path, flags, mode), flags);
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    return counted(ForwardingFiles::open_at(dir, name, flags, mode), flags);
  }
  int counted(int fd, int flags) {
    const bool made = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    if (fd >= 0 && made && room_for_files-- <= 0) full.insert(fd);
    return fd;
  }
  ssize_t write(int fd, const void* buffer, std::size_t count) override {
    return full.count(fd) ? -ENOSPC : ForwardingFiles::write(fd, buffer, count);
  }
  int close(int fd) override {
    full.erase(fd);
    return ForwardingFiles::close(fd);
  }
  int room_for_files = INT_MAX;
  std::set<int> full;
};

// A run in the sample board, held in memory: the four statistics files and
// rnkshr.cfg in /board, the working directory.
class TruncationRun : public ::testing::Test {
 protected:
  TruncationRun() {
    for (const char* name : {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"}) {
      memory_.files[board(name)] = read_file(source_path(std::string("data/board/") + name));
    }
    memory_.files[board("rnkshr.cfg")] = read_file(source_path("data/rnkshr.cfg"));
    auto fake = std::make_unique<testing::FakeTerminal>();
    terminal_ = fake.get();
    rt_.terminal = std::move(fake);
    rt_.files.host = &host_;
    rt_.program_name = "rnkshr";
    rt_.module_name = "RNKSHR  ";
  }
  static std::string board(const std::string& name) { return "/board/" + name; }
  int run() {
    Truncator state;
    return run_program(rt_, [&state](Runtime& r) { truncation_run(r, state); });
  }
  // The names /board holds.
  std::set<std::string> names() const {
    std::set<std::string> held;
    for (const auto& [path, bytes] : memory_.files) held.insert(path.substr(board("").size()));
    return held;
  }

  testing::MemoryFiles memory_;
  FillingDisk host_{memory_};
  Runtime rt_;
  testing::FakeTerminal* terminal_;
};

TEST_F(TruncationRun, WritesTheEnabledCopiesInTurnAndSaysSo) {
  // add_pause, monthly ANS off, monthly ASC, yearly ANS, yearly ASC off.
  memory_.files[board("rnkshr.cfg")] =
      " 1 \r\n 0 \r\n 1 \r\n 1 \r\n 0 "
      "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";

  EXPECT_EQ(run(), 0) << terminal_->flowed;

  EXPECT_EQ(names(),
            (std::set<std::string>{"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc",
                                   "rnkshr.cfg", "TRNYRLY.ANS", "TRNMON.ASC"}));
  for (const char* copy : {"TRNYRLY.ANS", "TRNMON.ASC"}) {
    const std::string& bytes = memory_.files[board(copy)];
    EXPECT_TRUE(bytes.ends_with(kTrailer + "@PAUSE@\r\n")) << copy;
    EXPECT_NE(bytes.find("Generated on "), std::string::npos) << copy;
  }
  // The title line dropped, the header's two halves (split at its comma)
  // joined again.
  EXPECT_TRUE(memory_.files[board("TRNMON.ASC")].starts_with(
      "Rank Caller               CityState           Calls  Minutes\r\n"));
  EXPECT_NE(terminal_->flowed.find("ASC/ANS files created successfully."), std::string::npos);
  EXPECT_EQ(memory_.open_handles(), 0);
}

// Setting 6 MENU\ with a blank name (an empty line 9): the name ends in a
// separator and names no file, so the run reports 64 and writes nothing,
// not a file called MENU.
TEST_F(TruncationRun, ASavePathWithABlankNameIs64AndWritesNothing) {
  memory_.directories.insert(board("MENU"));
  memory_.files[board("rnkshr.cfg")] =
      " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
      "\r\nMENU\\\r\nTRNMON.ANS\r\nTRNMON.ASC\r\n\r\nTRNYRLY.ASC\r\n";

  EXPECT_EQ(run(), 1);

  EXPECT_EQ(names(), (std::set<std::string>{"yearly.ans", "yearly.asc", "monthly.ans",
                                            "monthly.asc", "rnkshr.cfg"}));
  EXPECT_EQ(memory_.files.count(board("MENU")), 0u);
  const std::vector<Text> report = report_message(64);
  ASSERT_FALSE(report.empty());
  EXPECT_NE(terminal_->flowed.find(report.front()), std::string::npos) << terminal_->flowed;
}

// The second copy meets a full disk: the first is in place, the second is
// as it was, the run goes no further and ends with the truncator's report.
TEST_F(TruncationRun, AFullDiskAtACopyKeepsItsPreviousVersionAndEndsTheRunWithTheReport) {
  memory_.files[board("TRNYRLY.ASC")] = "last night's copy\r\n";
  host_.room_for_files = 1;

  EXPECT_EQ(run(), 1);

  EXPECT_TRUE(memory_.files[board("TRNYRLY.ANS")].ends_with(kTrailer + "@PAUSE@\r\n"));
  EXPECT_EQ(memory_.files[board("TRNYRLY.ASC")], "last night's copy\r\n");
  EXPECT_EQ(names(),
            (std::set<std::string>{"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc",
                                   "rnkshr.cfg", "TRNYRLY.ANS", "TRNYRLY.ASC"}));
  const std::vector<Text> report = report_message(61);
  ASSERT_FALSE(report.empty());
  EXPECT_NE(terminal_->flowed.find(report.front()), std::string::npos) << terminal_->flowed;
  EXPECT_EQ(terminal_->flowed.find("created successfully"), std::string::npos);
  EXPECT_EQ(memory_.open_handles(), 0);
}

// The copies go in place together at the end of the run, but a row that
// reads an earlier row's copy (here the yearly ANS copy written as
// yearly.asc) reads it as that row wrote it, as when each copy went in
// place at once.
TEST_F(TruncationRun, ARowReadsAnEarlierRowsCopyAsThatRowWroteIt) {
  memory_.files[board("rnkshr.cfg")] =
      " 1 \r\n 0 \r\n 0 \r\n 1 \r\n 1 "
      "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nyearly.asc\r\nTRNYRLY.ASC\r\n";

  EXPECT_EQ(run(), 0) << terminal_->flowed;

  const std::string& first = memory_.files[board("yearly.asc")];
  const std::string& second = memory_.files[board("TRNYRLY.ASC")];
  EXPECT_TRUE(first.ends_with(kTrailer + "@PAUSE@\r\n")) << first;
  // Only the ANS screen has colour codes, and the second copy has them.
  EXPECT_NE(first.find('\x1b'), std::string::npos) << first;
  EXPECT_NE(second.find('\x1b'), std::string::npos) << second;
  EXPECT_EQ(memory_.open_handles(), 0);
}

// The generator's upper-case names, the save path typed in upper case over
// a disk that spells it in lower case, as the operator's guide shows it.
class CrowdedBoard : public TruncationRun {
 protected:
  CrowdedBoard() {
    for (const char* name : {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"}) {
      memory_.files.erase(board(name));
      memory_.files[board(upper_case(name))] = statistics_screen();
    }
    memory_.directories.insert("/sbbs/text/menu");
    memory_.files[board("rnkshr.cfg")] =
        " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\nC:\\SBBS\\TEXT\\MENU\\\r\n"
        "TRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";
  }
  // A statistics screen of 23 one-item lines, no pause code.
  static std::string statistics_screen() {
    std::string bytes;
    for (int line = 1; line <= 23; ++line) bytes += "line " + std::to_string(line) + "\r\n";
    return bytes;
  }
};

TEST_F(CrowdedBoard, UpperCaseNamesAndAnUpperCaseSavePathListNoDirectory) {
  for (const char* name : {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"}) {
    memory_.files[std::string("/sbbs/text/menu/") + name] = "last night's";
  }
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(memory_.listings, 0);
  EXPECT_TRUE(memory_.files["/sbbs/text/menu/TRNMON.ASC"].starts_with("line 2line 3\r\n"));
}

TEST_F(CrowdedBoard, TheFirstRunListsTheSaveDirectoryOnceForAllFourCopies) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(memory_.listings, 1);
  EXPECT_EQ(memory_.files.count("/sbbs/text/menu/TRNYRLY.ANS"), 1u);
}

}  // namespace
}  // namespace qfn
