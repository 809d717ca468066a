// Whole-file writes by writers that share no lock, as two nodes mounting one
// board do: each keeps to its own new file, and a reader sees whole copies.
#include "files/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/forwarding_files.h"
#include "testing/test_support.h"

namespace qfn {
namespace {

// A file system without unnamed files: every new file is made under its
// name, where another writer could meet it.
struct NamedFilesOnly : testing::ForwardingFiles {
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    if ((flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
    return ForwardingFiles::open_at(dir, name, flags, mode);
  }
};

// The lines one writer puts in the file each time: 300 long lines, so a
// copy takes several writes of the host and a cut one shows.
std::vector<Text> version_of(char writer) { return std::vector<Text>(300, Text(200, writer)); }

std::string bytes_of(const std::vector<Text>& lines) {
  std::string bytes;
  for (const Text& line : lines) bytes += line + "\r\n";
  return bytes;
}

// A parameterised test run with a scratch directory of its own as the
// working directory, where the relative names written go.
template <class Param>
class InScratchDirectory : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  testing::ScratchDir dir_;

 private:
  std::filesystem::path old_cwd_;
};

class TwoWriters : public InScratchDirectory<bool> {
 protected:
  // A child that rewrites COPY.TXT `times` times with its own version.
  void start_writer(char writer, int times) const {
    if (fork() != 0) return;
    NamedFilesOnly named;
    ChannelTable files;
    if (!GetParam()) files.host = &named;
    try {
      for (int i = 0; i < times; ++i) write_whole_file(files, "COPY.TXT", version_of(writer), 1);
    } catch (const RunError& error) {
      _exit(10 + code_number(error.code) % 100);
    }
    _exit(0);
  }
};

TEST_P(TwoWriters, NeverCutOrEmptyTheCopyNorFailEachOther) {
  testing::write_file(dir_.file("COPY.TXT"), bytes_of(version_of('0')));
  const std::string a = bytes_of(version_of('a'));
  const std::string b = bytes_of(version_of('b'));
  const std::string first = bytes_of(version_of('0'));
  start_writer('a', 150);
  start_writer('b', 150);
  int reads = 0;
  for (int status = 0, ended = 0; ended < 2;) {
    const std::string copy = testing::read_file(dir_.file("COPY.TXT"));
    ASSERT_TRUE(copy == a || copy == b || copy == first) << "a read of " << copy.size() << " bytes";
    ++reads;
    while (ended < 2 && waitpid(-1, &status, WNOHANG) > 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "a writer ended with " << status;
      ++ended;
    }
  }
  EXPECT_GT(reads, 10);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"COPY.TXT"});
}

// A host on which another account swaps a link in under a name once the
// program has looked at it: a file's name after its first look-up, or a
// directory's after it was opened on the way.
struct SwappingHost : testing::ForwardingFiles {
  std::string file;       // swapped after its first stat_at
  std::string directory;  // swapped after it is opened
  std::string outside;    // where the links lead
  bool swapped = false;

  void swap(const std::string& name) {
    swapped = true;
    std::filesystem::rename(name, name + ".old");
    std::filesystem::create_symlink(outside, name);
  }
  int stat_at(int dir, const char* name, FileStatus& status) override {
    const int result = ForwardingFiles::stat_at(dir, name, status);
    if (!swapped && name == file) swap(file);
    return result;
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    const int result = ForwardingFiles::open_at(dir, name, flags, mode);
    if (!swapped && name == directory && (flags & O_DIRECTORY)) swap(directory);
    return result;
  }
};

enum class Write { output, append, whole };

struct SwapCase {
  const char* what;
  Write write;
  bool directory;  // the directory on the way is swapped, else the file
  int code;        // what the write raises; 0: it writes
  const char*
      written;  // where the lines then are: the directory swapped away, or the link replaced
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class LinkSwappedAfterTheCheck : public InScratchDirectory<SwapCase> {
 protected:
  testing::ScratchDir outside_;
};

TEST_P(LinkSwappedAfterTheCheck, IsNotFollowed) {
  const SwapCase& c = GetParam();
  std::filesystem::create_directory(dir_.file("MENU"));
  testing::write_file(dir_.file("MENU/COPY.TXT"), "last night's\r\n");
  testing::write_file(outside_.file("COPY.TXT"), "not the board's\r\n");
  SwappingHost host;
  if (c.directory) {
    host.directory = "MENU";
    host.outside = outside_.path();
  } else {
    host.file = "COPY.TXT";
    host.outside = outside_.file("COPY.TXT");
  }
  ChannelTable files;
  files.host = &host;
  const Text name = c.directory ? "MENU\\COPY.TXT" : "COPY.TXT";
  if (!c.directory) {
    std::filesystem::rename(dir_.file("MENU/COPY.TXT"), dir_.file("COPY.TXT"));
  }
  const int code = testing::raised_code([&] {
    if (c.write == Write::whole) return write_whole_file(files, name, {"new"}, 1);
    open_record_file(files, name, c.write == Write::output ? FileMode::output : FileMode::append,
                     1);
    write_line(files, 1, "new");
    close_record_file(files, 1);
  });
  ASSERT_TRUE(host.swapped);
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(testing::read_file(outside_.file("COPY.TXT")), "not the board's\r\n");
  if (c.code == 0) {
    const std::string expected = c.write == Write::append ? "last night's\r\nnew\r\n" : "new\r\n";
    EXPECT_EQ(testing::read_file(dir_.file(c.written)), expected);
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.file(c.written)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LinkSwappedAfterTheCheck,
    ::testing::Values(SwapCase{"OutputFile", Write::output, false, 75, ""},
                      SwapCase{"AppendFile", Write::append, false, 75, ""},
                      // The new copy is renamed over the link itself.
                      SwapCase{"WholeFile", Write::whole, false, 0, "COPY.TXT"},
                      SwapCase{"OutputDirectory", Write::output, true, 0, "MENU.old/COPY.TXT"},
                      SwapCase{"AppendDirectory", Write::append, true, 0, "MENU.old/COPY.TXT"},
                      SwapCase{"WholeDirectory", Write::whole, true, 0, "MENU.old/COPY.TXT"}),
    [](const ::testing::TestParamInfo<SwapCase>& param_info) {
      return std::string(param_info.param.what);
    });

// A directory under the name earlier versions gave the new copy, with
// entries in it, blocks no write: the copy is renewed every time.
TEST_P(TwoWriters, ADirectoryUnderANewCopysOldNameBlocksNothing) {
  std::filesystem::create_directory(dir_.file(".COPY.TXT.new"));
  testing::write_file(dir_.file(".COPY.TXT.new/inside"), "kept");
  NamedFilesOnly named;
  ChannelTable files;
  if (!GetParam()) files.host = &named;
  for (const char writer : {'a', 'b'}) {
    write_whole_file(files, "COPY.TXT", version_of(writer), 1);
    EXPECT_EQ(testing::read_file(dir_.file("COPY.TXT")), bytes_of(version_of(writer)));
  }
  EXPECT_EQ(testing::read_file(dir_.file(".COPY.TXT.new/inside")), "kept");
}

// Counts what a whole-file write asks of the host about its new files and
// about the copies they replace.
struct AskingHost : testing::ForwardingFiles {
  int fstat(int fd, FileStatus& status) override {
    ++fstats;
    return ForwardingFiles::fstat(fd, status);
  }
  int access_at(int dir, const char* name, int how) override {
    ++accesses;
    return ForwardingFiles::access_at(dir, name, how);
  }
  int fstats = 0;
  int accesses = 0;
};

struct AskCase {
  const char* what;
  const char* directory;  // where the three copies are: "" for the working directory
  mode_t last_bits;       // the third copy's
  // What the third write raises, and how often the host is asked whether
  // a copy may be written, for a user and for root (who may write any).
  int user_code, root_code;
  int user_accesses, root_accesses;
  int fstats;  // how often a new file is asked what it was made with
};
void PrintTo(const AskCase& c, std::ostream* os) { *os << c.what; }

class AskedOnce : public InScratchDirectory<AskCase> {};

TEST_P(AskedOnce, TheWorkingDirectorysNewFilesAndTheUsersOwnCopies) {
  const AskCase& c = GetParam();
  const bool root = geteuid() == 0;
  const std::string dir = *c.directory ? std::string(c.directory) + "/" : "";
  if (*c.directory) std::filesystem::create_directory(dir_.file(c.directory));
  const char* const names[] = {"A.TXT", "B.TXT", "C.TXT"};
  for (const char* name : names) testing::write_file(dir_.file(dir + name), "old\r\n");
  ::chmod(dir_.file(dir + names[2]).c_str(), c.last_bits);
  AskingHost host;
  ChannelTable files;
  files.host = &host;
  int code = 0;
  for (const char* name : names) {
    const Text named = *c.directory ? Text(c.directory) + "\\" + name : Text(name);
    code = testing::raised_code([&] { write_whole_file(files, named, {"new"}, 1); });
  }
  EXPECT_EQ(code, root ? c.root_code : c.user_code);
  EXPECT_EQ(host.accesses, root ? c.root_accesses : c.user_accesses);
  EXPECT_EQ(host.fstats, c.fstats);
  EXPECT_EQ(testing::read_file(dir_.file(dir + names[1])), "new\r\n");
  EXPECT_EQ(testing::read_file(dir_.file(dir + names[2])), code == 0 ? "new\r\n" : "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(Copies, AskedOnce,
                         ::testing::Values(
                             // The first new file tells what the later ones get; the user's own
                             // copies with the owner write bit are not asked after it.
                             AskCase{"OwnCopies", "", 0644, 0, 0, 1, 1, 1},
                             // Bits that do not let the owner write are asked about all the same.
                             AskCase{"OwnReadOnlyCopy", "", 0444, 75, 0, 2, 2, 1},
                             // Another directory than the working one is asked every time.
                             AskCase{"InAnotherDirectory", "MENU", 0644, 0, 0, 3, 3, 3}),
                         [](const ::testing::TestParamInfo<AskCase>& param_info) {
                           return std::string(param_info.param.what);
                         });

INSTANTIATE_TEST_SUITE_P(NewFiles, TwoWriters, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return param_info.param ? "Unnamed" : "Named";
                         });

}  // namespace
}  // namespace qfn
