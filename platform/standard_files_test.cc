#include "platform/standard_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace qfn {
namespace {

bool is_dev_null(int fd) {
  struct stat seen {}, null {};
  return ::fstat(fd, &seen) == 0 && ::stat("/dev/null", &null) == 0 &&
         S_ISCHR(seen.st_mode) && seen.st_rdev == null.st_rdev;
}

// In a child, closes `closed`, then checks that every standard descriptor
// is open afterwards, the closed ones on /dev/null and inherited by children,
// and that the next file opened gets a number above 2. Exit status 0 when all held.
int check_in_child(const std::vector<int>& closed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int fd : closed) ::close(fd);
    occupy_closed_standard_files();
    int failures = 0;
    for (const int fd : closed) failures += !is_dev_null(fd) || ::fcntl(fd, F_GETFD) != 0;
    for (int fd = 0; fd <= 2; ++fd) failures += ::fcntl(fd, F_GETFD) < 0;
    const int next = ::open("/dev/null", O_RDONLY);
    failures += next <= 2;
    ::_exit(failures);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(StandardFiles, ClosedOnesAreTakenByDevNullSoNoFileGetsTheirNumbers) {
  const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    std::string names;
    for (const int fd : closed) names += std::to_string(fd) + ' ';
    EXPECT_EQ(check_in_child(closed), 0) << "closed: " << names;
  }
}

TEST(StandardFiles, SameOpenFileComparesTheFileNotTheDescriptor) {
  testing::ScratchDir dir;
  testing::write_file(dir.file("log"), "");
  int first[2], second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  const int copy = dup(first[1]);
  const int log_a = open(dir.file("log").c_str(), O_WRONLY);
  const int log_b = open(dir.file("log").c_str(), O_WRONLY | O_APPEND);
  const int closed = dup(first[1]);
  close(closed);

  EXPECT_TRUE(same_open_file(first[1], copy));     // 2>&1 onto one pipe
  EXPECT_TRUE(same_open_file(log_a, log_b));       // one log file opened twice
  EXPECT_FALSE(same_open_file(first[1], second[1]));
  EXPECT_FALSE(same_open_file(first[1], log_a));
  EXPECT_FALSE(same_open_file(first[1], closed));  // a closed descriptor is no file
  EXPECT_FALSE(same_open_file(closed, closed));
  for (int fd : {first[0], first[1], second[0], second[1], copy, log_a, log_b}) close(fd);
}

}  // namespace
}  // namespace qfn
