#include "truncator/truncation.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_files.h"

namespace qfn {
namespace {

// A statistics screen of 23 one-item lines, no pause code.
std::string statistics_screen() {
  std::string bytes;
  for (int line = 1; line <= 23; ++line) bytes += "line " + std::to_string(line) + "\r\n";
  return bytes;
}

// The generator's upper-case names, the save path typed in upper case over
// a disk that spells it in lower case, as the operator's guide shows it.
class CrowdedBoard : public ::testing::Test {
 protected:
  CrowdedBoard() {
    for (const char* name : {"YEARLY.ANS", "YEARLY.ASC", "MONTHLY.ANS", "MONTHLY.ASC"}) {
      host.files[std::string("/board/") + name] = statistics_screen();
    }
    host.directories.insert("/sbbs/text/menu");
    files.host = &host;
    restore_defaults(state.settings);
    state.settings.save_path = "C:\\SBBS\\TEXT\\MENU\\";
  }
  void truncate_all() {
    for (const StatsFile& row : kStatsFiles) truncate_stats_file(files, state, row);
  }

  testing::MemoryFiles host;
  ChannelTable files;
  Truncator state;
};

TEST_F(CrowdedBoard, UpperCaseNamesAndAnUpperCaseSavePathListNoDirectory) {
  for (const char* name : {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"}) {
    host.files[std::string("/sbbs/text/menu/") + name] = "last night's";
  }
  truncate_all();
  EXPECT_EQ(host.listings, 0);
  EXPECT_TRUE(host.files["/sbbs/text/menu/TRNMON.ASC"].starts_with("line 2line 3\r\n"));
}

TEST_F(CrowdedBoard, TheFirstRunListsTheSaveDirectoryOnceForAllFourCopies) {
  truncate_all();
  EXPECT_EQ(host.listings, 1);
  EXPECT_EQ(host.files.count("/sbbs/text/menu/TRNYRLY.ANS"), 1u);
}

}  // namespace
}  // namespace qfn
