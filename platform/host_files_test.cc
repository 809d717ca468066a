// Tests of the POSIX host files: stat, listings, links, renames, unique files and locks.
#include "platform/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qfn {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Every test reaches the real calls through this one process-wide object, so results come from the
// running kernel and the file system under the scratch directory. Failures arrive as return values
// such as -ENOENT, so the tests compare the result and never read errno.
HostFiles& host() { return posix_files(); }

TEST(PosixFiles, StatTellsTheKindsApartAndLstatDescribesTheLinkItself) {
  ScratchDir dir;
  testing::write_file(dir.file("file"), "12345");
  fs::create_directory(dir.file("dir"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.file("file"), dir.file("link"));
  // Only the link row has two different kinds: stat follows it to the regular file, lstat stops at
  // the link. A name starting with '/' is used as it stands, the others are placed in the scratch
  // directory.
  const struct {
    std::string name;
    FileKind stat_kind;
    FileKind lstat_kind;
  } cases[] = {
      {"file", FileKind::regular, FileKind::regular},
      {"dir", FileKind::directory, FileKind::directory},
      {"fifo", FileKind::fifo, FileKind::fifo},
      {"link", FileKind::regular, FileKind::symlink},
      {"/dev/null", FileKind::device, FileKind::device},
  };
  for (const auto& c : cases) {
    const std::string path = c.name.starts_with('/') ? c.name : dir.file(c.name);
    FileStatus followed, itself;
    ASSERT_EQ(host().stat(path.c_str(), followed), 0) << c.name;
    ASSERT_EQ(host().lstat(path.c_str(), itself), 0) << c.name;
    EXPECT_EQ(followed.kind, c.stat_kind) << c.name;
    EXPECT_EQ(itself.kind, c.lstat_kind) << c.name;
  }
  FileStatus file;
  ASSERT_EQ(host().stat(dir.file("file").c_str(), file), 0);
  EXPECT_EQ(file.size, 5);
  EXPECT_EQ(file.owner, geteuid());
  EXPECT_EQ(host().stat(dir.file("missing").c_str(), file), -ENOENT);
}

TEST(PosixFiles, ListingNamesEveryEntryButTheDots) {
  ScratchDir dir;
  for (const char* name : {"a", "B.TXT", "long name.ansi"}) testing::write_file(dir.file(name), "");
  fs::create_directory(dir.file("sub"));
  std::vector<std::string> names;
  ASSERT_EQ(host().list_directory(dir.path().c_str(), names), 0);
  // The host lists entries in its own order, so the names are sorted before comparing. The sort
  // goes by byte value, which puts "B.TXT" ahead of "a".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a", "long name.ansi", "sub"}));
  EXPECT_EQ(host().list_directory(dir.file("missing").c_str(), names), -ENOENT);
  EXPECT_EQ(host().list_directory(dir.file("a").c_str(), names), -ENOTDIR);
}

TEST(PosixFiles, WorkingDirectoryAndLinksOfAnyLength) {
  ScratchDir dir;
  std::string deep = dir.path();
  // Twelve parts of 40 letters plus a slash each add 492 bytes to the scratch path, while each
  // part stays within the usual 255-byte limit for a name.
  for (int i = 0; i < 12; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
  fs::create_directories(deep);
  // The working directory belongs to the whole process, so it is put back before the result is
  // compared. The call in between is checked with EXPECT, not ASSERT, because an early return
  // would leave later tests in the deep directory.
  const fs::path previous = fs::current_path();
  fs::current_path(deep);
  std::string here;
  EXPECT_EQ(host().working_directory(here), 0);
  fs::current_path(previous);
  // The kernel reports the directory with symlinks resolved, so the expected path is made
  // canonical too, in case the scratch directory is itself reached through a link.
  EXPECT_EQ(here, fs::canonical(deep).string());

  fs::create_symlink(deep, dir.file("link"));
  std::string target;
  EXPECT_EQ(host().read_link(dir.file("link").c_str(), target), 0);
  EXPECT_EQ(target, deep);
  EXPECT_EQ(host().read_link(dir.path().c_str(), target), -EINVAL);  // not a link
}

TEST(PosixFiles, OpeningWithoutLinksRefusesALinkAnywhereOnThePath) {
  ScratchDir dir;
  fs::create_directory(dir.file("menu"));
  testing::write_file(dir.file("menu/T.ANS"), "x");
  fs::create_directory_symlink(dir.file("menu"), dir.file("board"));
  fs::create_symlink(dir.file("menu/T.ANS"), dir.file("T.ANS"));
  // The link is met as a middle part, as the last part, and on the way to a file that does not
  // exist yet. In the third case O_CREAT would make menu/NEW.ANS if the link were followed.
  for (const std::string name : {"board/T.ANS", "T.ANS", "board/NEW.ANS"}) {
    EXPECT_EQ(host().open_at(kWorkingDirectory, dir.file(name).c_str(), O_WRONLY | O_CREAT, 0644),
              -ELOOP)
        << name;
  }
  EXPECT_FALSE(fs::exists(dir.file("menu/NEW.ANS")));
  // The same file opens by its direct path, which shows that the refusals above came from the
  // links and not from the flags or the directory.
  const int fd = host().open_at(kWorkingDirectory, dir.file("menu/T.ANS").c_str(), O_WRONLY, 0);
  EXPECT_GE(fd, 0);
  host().close(fd);
}

TEST(PosixFiles, RenameWithoutOverwriteKeepsWhatIsThereDanglingLinksIncluded) {
  ScratchDir dir;
  testing::write_file(dir.file("from"), "new");
  testing::write_file(dir.file("taken"), "old");
  // The link's target does not exist, so a check that followed links would take this name for
  // free.
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  EXPECT_EQ(host().rename_no_replace(dir.file("from").c_str(), dir.file("taken").c_str()), -EEXIST);
  EXPECT_EQ(host().rename_no_replace(dir.file("from").c_str(), dir.file("dangling").c_str()),
            -EEXIST);
  EXPECT_EQ(testing::read_file(dir.file("taken")), "old");
  // This succeeds only because both refused renames left "from" in place.
  EXPECT_EQ(host().rename_no_replace(dir.file("from").c_str(), dir.file("free").c_str()), 0);
  EXPECT_EQ(testing::read_file(dir.file("free")), "new");
}

TEST(PosixFiles, UniqueFilesAreNewPrivateAndNamedFromTheTemplate) {
  ScratchDir dir;
  std::set<std::string> made;
  for (int i = 0; i < 50; ++i) {
    // The template is built anew each round because create_unique overwrites it with the chosen
    // name. The files stay on disk, so later rounds must avoid all earlier names.
    std::string path = dir.file(".save.XXXXXX");
    const int fd = host().create_unique(kWorkingDirectory, path, 0600);
    ASSERT_GE(fd, 0);
    FileStatus status;
    ASSERT_EQ(host().fstat(fd, status), 0);
    EXPECT_EQ(status.kind, FileKind::regular);
    // The umask can only take bits away, and a common one such as 022 leaves 0600 whole.
    EXPECT_EQ(status.permissions, 0600u);
    EXPECT_EQ(status.size, 0);
    host().close(fd);
    EXPECT_TRUE(path.starts_with(dir.file(".save."))) << path;
    EXPECT_EQ(path.size(), dir.file(".save.XXXXXX").size());
    EXPECT_NE(path.substr(path.size() - 6), "XXXXXX");
    made.insert(path);
  }
  // The set drops duplicates, so 50 entries mean that no name was given out twice.
  EXPECT_EQ(made.size(), 50u);
  std::string no_mark = dir.file("plain");
  EXPECT_EQ(host().create_unique(kWorkingDirectory, no_mark, 0600), -EINVAL);
}

TEST(PosixFiles, AnUnnamedFileGetsANameOnlyOnceItIsWhole) {
  ScratchDir dir;
  // O_TMPFILE takes the directory's path, not a file name, and makes a file there that has no
  // entry yet. The listing below is therefore empty even after the write.
  const int fd = host().open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd == -EOPNOTSUPP || fd == -EISDIR) GTEST_SKIP() << "this file system has no unnamed files";
  ASSERT_GE(fd, 0);
  ASSERT_EQ(host().write(fd, "whole", 5), 5);
  std::vector<std::string> names;
  ASSERT_EQ(host().list_directory(dir.path().c_str(), names), 0);
  EXPECT_TRUE(names.empty());
  testing::write_file(dir.file("taken"), "other");
  std::string no_mark = dir.file("taken");
  // A name without the trailing mark is refused before anything is linked, and the descriptor
  // stays usable for the proper template that follows.
  EXPECT_EQ(host().link_unique(fd, kWorkingDirectory, no_mark), -EINVAL);
  std::string path = dir.file(".new.XXXXXX");
  ASSERT_EQ(host().link_unique(fd, kWorkingDirectory, path), 0);
  host().close(fd);
  EXPECT_TRUE(path.starts_with(dir.file(".new."))) << path;
  EXPECT_NE(path, dir.file(".new.XXXXXX"));
  EXPECT_EQ(testing::read_file(path), "whole");
  EXPECT_EQ(testing::read_file(dir.file("taken")), "other");
}

TEST(PosixFiles, ASecondLockWaitsItsTimeThenIsRefused) {
  ScratchDir dir;
  // The directory is opened twice on purpose: flock ties a lock to the open file description, so
  // two separate opens conflict even within one process, where a duplicated descriptor would share
  // the lock.
  const int first = host().open(dir.path().c_str(), O_RDONLY | O_DIRECTORY, 0);
  const int second = host().open(dir.path().c_str(), O_RDONLY | O_DIRECTORY, 0);
  ASSERT_EQ(host().lock(first, 0), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host().lock(second, 200), -EWOULDBLOCK);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the whole 200 ms were waited out; the upper one leaves 800 ms of
  // slack for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  host().close(first);  // closing lets the lock go
  EXPECT_EQ(host().lock(second, 0), 0);
  host().close(second);
}

}  // namespace
}  // namespace qfn
