// Tests of the standard files: closed ones taken by /dev/null, standard error told apart.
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
  struct stat seen {
  }, null{};
  return ::fstat(fd, &seen) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(seen.st_mode) &&
         seen.st_rdev == null.st_rdev;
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

// In a child with `output` as standard output and `error` as standard
// error (-1: closed): 1 when separate_error_output names standard error,
// 0 when it gives -1.
int separate_in_child(int output, int error) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(output, STDOUT_FILENO) < 0) ::_exit(100);
    if (error < 0) {
      ::close(STDERR_FILENO);
    } else if (::dup2(error, STDERR_FILENO) < 0) {
      ::_exit(100);
    }
    const int found = separate_error_output();
    ::_exit(found == STDERR_FILENO ? 1 : found == -1 ? 0 : 101);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

TEST(StandardFiles, ErrorOutputIsSeparateUnlessItIsTheSameFileAsTheOutput) {
  testing::ScratchDir dir;
  testing::write_file(dir.file("log"), "");
  int first[2], second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  const int log_a = open(dir.file("log").c_str(), O_WRONLY);
  const int log_b = open(dir.file("log").c_str(), O_WRONLY | O_APPEND);

  EXPECT_EQ(separate_in_child(first[1], first[1]), 0);  // 2>&1 onto one pipe
  EXPECT_EQ(separate_in_child(log_a, log_b), 0);        // one log file opened twice
  EXPECT_EQ(separate_in_child(first[1], second[1]), 1);
  EXPECT_EQ(separate_in_child(first[1], log_a), 1);
  EXPECT_EQ(separate_in_child(first[1], -1), 0);  // a closed standard error is no log
  for (int fd : {first[0], first[1], second[0], second[1], log_a, log_b}) close(fd);
}

}  // namespace
}  // namespace qfn
