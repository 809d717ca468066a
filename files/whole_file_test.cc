// Whole-file writes by writers that share no lock, as two nodes mounting one
// board do: each keeps to its own new file, and a reader sees whole copies.
#include "files/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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
  int open(const char* path, int flags, mode_t mode) override {
    if ((flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
    return ForwardingFiles::open(path, flags, mode);
  }
};

// The lines one writer puts in the file each time: 300 long lines, so a
// copy takes several writes of the host and a cut one shows.
std::vector<Text> version_of(char writer) {
  return std::vector<Text>(300, Text(200, writer));
}

std::string bytes_of(const std::vector<Text>& lines) {
  std::string bytes;
  for (const Text& line : lines) bytes += line + "\r\n";
  return bytes;
}

class TwoWriters : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  // A child that rewrites COPY.TXT `times` times with its own version.
  void start_writer(char writer, int times) const {
    if (fork() != 0) return;
    NamedFilesOnly named;
    ChannelTable files;
    if (!GetParam()) files.host = &named;
    try {
      for (int i = 0; i < times; ++i) write_whole_file(files, "COPY.TXT", version_of(writer), 1);
    } catch (const RunError& error) {
      _exit(10 + error.code % 100);
    }
    _exit(0);
  }

  testing::ScratchDir dir_;
  std::filesystem::path old_cwd_;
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
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer ended with " << status;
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

INSTANTIATE_TEST_SUITE_P(NewFiles, TwoWriters, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "Named";
                         });

}  // namespace
}  // namespace qfn
