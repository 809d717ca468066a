// Tests of the sequence cache: every key finds its own bytes through growth and copies.
#include "terminal/sequence_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qfn {
namespace {

std::string bytes_for(std::int64_t key) {
  // Sizes 0 to 40: empty sequences and ones past the short-string buffer.
  return std::string(static_cast<std::size_t>(key % 41), static_cast<char>('a' + key % 26));
}

TEST(SequenceCache, EveryKeptKeyFindsItsOwnBytesAndNoOtherKeyFindsAny) {
  // Keys as the terminal's caches make them: small counts, pen pairs,
  // parameters shifted high, and ones that differ only in their top bits.
  std::vector<std::int64_t> keys;
  for (std::int64_t k = 0; k < 3000; ++k) keys.push_back(k * 7);
  for (std::int64_t k = 1; k < 40; ++k) keys.push_back((k << 42) + (k << 21) + 3);
  for (std::int64_t k = 1; k < 20; ++k) keys.push_back(k << 40);
  SequenceCache cache;
  EXPECT_FALSE(cache.find(0));
  for (const std::int64_t key : keys) {
    ASSERT_FALSE(cache.find(key)) << key;
    EXPECT_EQ(cache.keep(key, bytes_for(key)), bytes_for(key)) << key;
  }
  const SequenceCache copy = cache;
  for (const SequenceCache* kept : {static_cast<const SequenceCache*>(&cache), &copy}) {
    for (const std::int64_t key : keys) {
      const auto found = kept->find(key);
      ASSERT_TRUE(found) << key;
      EXPECT_EQ(*found, bytes_for(key)) << key;
    }
    for (const std::int64_t missing : {std::int64_t{1}, std::int64_t{20999}, std::int64_t{3} << 50})
      EXPECT_FALSE(kept->find(missing)) << missing;
  }
  // An empty sequence is kept as such, not taken for a missing one.
  ASSERT_TRUE(cache.find(0));
  EXPECT_EQ(*cache.find(0), "");
}

}  // namespace
}  // namespace qfn
