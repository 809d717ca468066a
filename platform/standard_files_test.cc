#include "platform/standard_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace qfn
