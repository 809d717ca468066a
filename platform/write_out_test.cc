// Tests of writing out: a full descriptor waited on, one that takes nothing, bytes cleared.
#include "platform/write_out.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace qfn {
namespace {

// A pipe that takes at most one page at a time and does not block: every
// write past that comes up short or with EAGAIN, as a slow terminal does.
TEST(WriteAll, WaitsOnAFullDescriptorUntilEveryByteIsOut) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i) bytes += std::to_string(i) + ' ';

  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n == 0) return;
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n < 0) usleep(200);
    }
  });
  EXPECT_TRUE(write_all(fds[1], bytes));
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(received, bytes);
}

TEST(WriteAll, IsFalseForADescriptorThatTakesNothing) {
  EXPECT_FALSE(write_all(-1, "x"));
  const int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  EXPECT_FALSE(write_all(read_only, "x"));
  close(read_only);
  EXPECT_TRUE(write_all(-1, ""));  // nothing to write asks nothing of it
}

TEST(WriteOut, ClearsTheBytesWhetherOrNotTheyWentOut) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string bytes = "abc";
  write_out(fds[1], bytes);
  EXPECT_EQ(bytes, "");
  char buffer[8] = {};
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "abc");
  bytes = "lost";
  write_out(-1, bytes);
  EXPECT_EQ(bytes, "");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace qfn
