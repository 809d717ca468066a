// Tests of key input: piped bytes as keys, their end for ever, a lone Escape settled.
#include "console/key_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "terminal/terminal.h"
#include "testing/test_support.h"

namespace qfn {
namespace {

TEST(KeyInput, PipedBytesAreKeysAndTheirEndLastsForEver) {
  const struct {
    std::string input;
    std::vector<int> keys;
  } cases[] = {
      {"ab\r\nc\n\x1b[A\r", {'a', 'b', 13, 'c', 13, kKeyUp, 13}},
      {"x\x1b", {'x', 27}},
      {"\xc3\xa9", {0xc3, 0xa9}},  // not typed: the bytes as they are
      {"", {}},
  };
  for (const auto& c : cases) {
    const int in = qfn::testing::pipe_holding(c.input);
    KeyInput keys(in, GlyphEncoding::kUtf8);
    EXPECT_FALSE(keys.is_terminal());
    keys.discard_typeahead();  // a pipe's bytes are the script, not typing ahead
    std::vector<int> got;
    for (int key; (key = keys.read_key()) != kKeyEndOfInput;) got.push_back(key);
    EXPECT_EQ(got, c.keys);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(keys.read_key(), kKeyEndOfInput);
    close(in);
  }
}

TEST(KeyInput, UnreadBytesComeFirst) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  KeyInput keys(fds[0], GlyphEncoding::kUtf8);
  ASSERT_EQ(write(fds[1], "cd", 2), 2);
  EXPECT_EQ(keys.read_reply(50, [](std::string_view bytes) { return bytes.size() >= 2; }), "cd");
  keys.unread("ab\x1b");
  keys.unread("[D");
  close(fds[1]);
  std::vector<int> got;
  for (int key; (key = keys.read_key()) != kKeyEndOfInput;) got.push_back(key);
  EXPECT_EQ(got, (std::vector<int>{'a', 'b', kKeyLeft}));
  close(fds[0]);
}

TEST(KeyInput, AnEscapeAloneIsSettledAfterAShortWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  KeyInput keys(fds[0], GlyphEncoding::kUtf8);
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  EXPECT_EQ(keys.read_key(), 27);  // the writer is still there: only time tells
  ASSERT_EQ(write(fds[1], "\x1bOB", 3), 3);
  EXPECT_EQ(keys.read_key(), kKeyDown);
  close(fds[1]);
  EXPECT_EQ(keys.read_key(), kKeyEndOfInput);
  close(fds[0]);
}

}  // namespace
}  // namespace qfn
