// Tests of RunError: its code, and locations that name the place in every build.
#include "values/runerror.h"

#include <gtest/gtest.h>

#include <string>

namespace qfn {
namespace {

// The default argument is evaluated where caught is called, so the location is the test's line;
// raise_error's own default would give the line inside this helper for every call.
RunError caught(int code, std::source_location where = std::source_location::current()) {
  try {
    raise_error(static_cast<ErrorCode>(code), where);
  } catch (const RunError& error) {
    return error;
  }
  ADD_FAILURE() << "raise_error returned";
  return RunError(ErrorCode{0}, 0);
}

// Worked out separately with the offset and prime of values/runerror.cc in hex, so changing either
// constant there fails the location test.
std::uint32_t fnv1a(const std::string& bytes) {
  std::uint32_t hash = 0x811C9DC5u;
  for (const unsigned char byte : bytes) hash = (hash ^ byte) * 0x01000193u;
  return hash;
}

TEST(RaiseError, CarriesTheCode) {
  for (const int code : {1, 5, 53, 255}) EXPECT_EQ(code_number(caught(code).code), code);
}

TEST(RaiseError, LocationNamesThePlaceWhateverTheBuildDirectory) {
  const auto here = std::source_location::current();
  const RunError error = caught(5, here);
  EXPECT_EQ(error.location, fnv1a("runerror_test.cc:" + std::to_string(here.line())));
}

TEST(RaiseError, SamePlaceSameLocationOtherPlaceOtherLocation) {
  std::uint32_t seen[2];
  for (auto& location : seen) location = caught(62).location;
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(caught(62).location, caught(62).location);  // one line, one place
  // Keep these two calls on separate lines: the hash covers the line but not the column.
  const std::uint32_t first = caught(6).location;
  const std::uint32_t second = caught(6).location;
  EXPECT_NE(first, second);
  EXPECT_NE(first, seen[0]);
}

}  // namespace
}  // namespace qfn
