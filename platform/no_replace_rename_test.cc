// Tests of the no-replace rename: the flag, the hard-link way, an existing name kept.
#include "platform/no_replace_rename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "testing/test_support.h"

namespace qfn {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The board's entries before each rename: a file, a taken name, a dangling
// link, a directory and a link to the file.
void lay_out(const ScratchDir& dir) {
  testing::write_file(dir.file("vs.qfn"), "reader");
  testing::write_file(dir.file("taken"), "old");
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  fs::create_directory(dir.file("menu"));
  fs::create_symlink(dir.file("vs.qfn"), dir.file("link"));
}

TEST(RenameByLink, RenamesEveryKindOfEntryAndNeverReplacesOne) {
  const struct {
    const char* from;
    const char* to;
    int result;
  } cases[] = {
      {"vs.qfn", "vell.exe", 0},
      {"vs.qfn", "taken", -EEXIST},
      {"vs.qfn", "dangling", -EEXIST},
      {"vs.qfn", "menu", -EEXIST},
      {"menu", "text", 0},   // no hard link to a directory: the
                             // checked rename
      {"link", "moved", 0},  // the link itself, not what it points to
      {"missing", "free", -ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const ScratchDir dir;
    lay_out(dir);
    const bool was_link = fs::is_symlink(dir.file(c.from));
    EXPECT_EQ(rename_by_link(dir.file(c.from).c_str(), dir.file(c.to).c_str()), c.result);
    if (c.result == 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(c.from))));
      EXPECT_TRUE(fs::exists(fs::symlink_status(dir.file(c.to))));
      EXPECT_EQ(fs::is_symlink(dir.file(c.to)), was_link);
      struct stat info {};
      ASSERT_EQ(lstat(dir.file(c.to).c_str(), &info), 0);
      if (!S_ISDIR(info.st_mode)) {
        EXPECT_EQ(info.st_nlink, 1u);  // one name, as after a rename
      }
    }
    EXPECT_EQ(testing::read_file(dir.file("taken")), "old");
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));
    if (std::string(c.from) != "vs.qfn" || c.result != 0) {
      EXPECT_EQ(testing::read_file(
                    dir.file(std::string(c.from) == "link" && c.result == 0 ? "moved" : "vs.qfn")),
                "reader");
    }
  }
}

}  // namespace
}  // namespace qfn
