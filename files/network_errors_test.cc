// The failures a network mount adds to those of a disk: a lost server is a
// device failure (57), whatever the call was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "files/records.h"
#include "values/runerror.h"

namespace qfn {
namespace {

TEST(NetworkErrors, ALostServerIsADeviceIoError) {
  for (const int error : {ENOTCONN, ECONNABORTED, ECONNRESET, ETIMEDOUT, EHOSTDOWN, EHOSTUNREACH,
                          ENETDOWN, ENETUNREACH, ESTALE, EIO}) {
    EXPECT_EQ(code_number(transfer_code(error)), 57) << std::strerror(error);
  }
  // A refusal stays one.
  EXPECT_EQ(code_number(transfer_code(EACCES)), 75);
  EXPECT_EQ(code_number(transfer_code(EROFS)), 70);
}

}  // namespace
}  // namespace qfn
