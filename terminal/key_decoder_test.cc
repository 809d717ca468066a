// Tests of the key decoder: terminal keys, line ends, UTF-8, split and overlong sequences.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminal/terminal.h"

namespace qfn {
namespace {

// Feeds byte strings to the decoder and compares the key codes that come out. Most tests are
// tables run through expect_cases, which decodes each string twice, in one piece and byte by byte,
// since a sequence may be split anywhere between reads. The helper decode settles the decoder at
// the end, as if the wait had run out, so unfinished input shows in the results too. The last two
// tests step outside the tables, to look at the state between calls and at a sequence too long to
// keep.
constexpr int F = kKeyFunction;

// Takes the decoder by value, so that nothing pending or after_cr carries over from one run to the
// next.
std::vector<int> decode(KeyDecoder d, std::string_view bytes, bool one_at_a_time) {
  std::deque<int> keys;
  if (one_at_a_time) {
    for (char b : bytes) decode_keys(d, std::string_view(&b, 1), keys);
  } else {
    decode_keys(d, bytes, keys);
  }
  settle_keys(d, keys);
  return {keys.begin(), keys.end()};
}

// `bytes` ends at its first NUL when it becomes a string_view, so a case cannot contain a zero
// byte.
struct Case {
  const char* bytes;
  std::vector<int> keys;
};

void expect_cases(const KeyDecoder& d, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(decode(d, c.bytes, false), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decode(d, c.bytes, true), c.keys)
        << "one by one: " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, TerminalKeys) {
  // A modifier counts as Ctrl when (modifier - 1) & 4 is set: 5 and 6 do, 2 and 3 do not, so
  // "1;3D" is a plain Left. A control byte inside a sequence ends it as one kKeyFunction and is
  // then decoded itself, hence F, 3, 'x'. The literal with Alt+a is split because "\x1ba" would be
  // read as one longer hex escape.
  expect_cases(
      KeyDecoder{},
      {
          {"a", {'a'}},
          {"Zz9", {'Z', 'z', '9'}},
          {"\r", {13}},
          {"\n", {10}},
          {"\r\n", {13, 10}},
          {"\x7f", {8}},
          {"\b", {8}},
          {"\t", {9}},
          {"\x03", {3}},
          {"\x1b", {27}},
          {"\x1b\x1b", {27, 27}},
          {"\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
          {"\x1bOA\x1bOB\x1bOC\x1bOD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
          {"\x1b[H\x1b[F\x1bOH\x1bOF", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
          {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
          {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kKeyInsert, kKeyDelete, kKeyPageUp, kKeyPageDown}},
          {"\x1b[1;5C\x1b[1;5D\x1b[1;5F", {kKeyCtrlRight, kKeyCtrlLeft, kKeyCtrlEnd}},
          {"\x1b[5C\x1b[5D", {kKeyCtrlRight, kKeyCtrlLeft}},  // older xterms
          {"\x1b[1;2C\x1b[1;3D\x1b[1;6C", {kKeyRight, kKeyLeft, kKeyCtrlRight}},
          {"\x1b[4;5~\x1b[8^\x1b[3;5~", {kKeyCtrlEnd, kKeyCtrlEnd, kKeyDelete}},
          {"\x1bOc\x1bOd\x1bO5C\x1bO5D",
           {kKeyCtrlRight, kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlLeft}},
          {"\x1b[c\x1b[d\x1b[2$", {kKeyRight, kKeyLeft, kKeyInsert}},
          {"\x1bOP\x1bOQ\x1bOR\x1bOS", {F, F, F, F}},
          {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {F, F, F, F, F, F}},
          {"\x1b[[A\x1b[[E\x1b[1;5P\x1b[15;2~", {F, F, F, F}},
          {"\x1b"
           "a\x1bZ\x1b"
           "5\x1b\r",
           {F, F, F, F}},
          {"\x1b[Z\x1b[E\x1b[200~", {F, F, F}},
          {"\x1b[", {F}},
          {"\x1bO", {F}},
          {"\x1b[1;5", {F}},
          {"\x1b[\x03x", {F, 3, 'x'}},
          {"\x1b[A\x1b", {kKeyUp, 27}},
          {"a\x1b[12;40Rb", {'a', 'b'}},  // a late cursor report
          {"\x80\xff\xc3", {0x80, 0xff, 0xc3}},
      });
}

TEST(KeyDecoder, PipedInputTakesEveryLineEndAsOneEnter) {
  // Only an LF directly after a CR is swallowed. "\n\r" is therefore two Enters, and in the last
  // case the arrow key clears after_cr, so the LF counts again.
  expect_cases(KeyDecoder{.utf8 = false, .line_ends = true, .pending = {}, .after_cr = false},
               {
                   {"\n", {13}},
                   {"\r", {13}},
                   {"\r\n", {13}},
                   {"a\r\nb\nc\rd", {'a', 13, 'b', 13, 'c', 13, 'd'}},
                   {"\n\n", {13, 13}},
                   {"\r\r\n", {13, 13}},
                   {"\n\r", {13, 13}},
                   {"\r\x1b[A\n", {13, kKeyUp, 13}},
               });
}

TEST(KeyDecoder, Utf8CharactersBecomeTheirCp437Codes) {
  // C3 A9 joins to (3 << 6) | 0x29 = 0xE9, which is code 130. A character that is cut short gives
  // its bytes as keys, and the byte that broke it off is decoded afresh, so the arrow after E2 96
  // still arrives.
  expect_cases(KeyDecoder{.utf8 = true, .line_ends = false, .pending = {}, .after_cr = false},
               {
                   {"\xc3\xa9", {130}},              // é
                   {"\xe2\x96\x91x", {176, 'x'}},    // ░
                   {"\xe2\x82\xac", {kKeyNoGlyph}},  // € has no code
                   {"\xe2\x99\xaa", {kKeyNoGlyph}},  // ♪ is code 13's glyph, never an Enter
                   {"\xf0\x9f\x98\x80", {kKeyNoGlyph}},
                   {"\xc3", {0xc3}},  // cut short
                   {"\xc3z", {0xc3, 'z'}},
                   {"\xe2\x96\x1b[A", {0xe2, 0x96, kKeyUp}},
                   {"\x80\xbf\xff", {0x80, 0xbf, 0xff}},  // not UTF-8: the bytes themselves
               });
}

// The inverse of what a Latin-1 terminal is sent: the same keys give the
// same codes as in UTF-8.
TEST(KeyDecoder, Latin1BytesBecomeTheirCp437Codes) {
  // Each high byte is looked up as the Unicode point of the same value. 0x9B is thus no start of a
  // sequence here; only ESC [ is.
  expect_cases(
      KeyDecoder{
          .utf8 = false, .latin1 = true, .line_ends = false, .pending = {}, .after_cr = false},
      {
          {"caf\xe9", {'c', 'a', 'f', 130}},           // é
          {"\xa3\xbd\xa5", {156, 171, 157}},           // £ ½ ¥
          {"\xfc\xc4\xdf\xb1", {129, 142, 225, 241}},  // ü Ä ß ±
          {"\xa4\xa9", {kKeyNoGlyph, kKeyNoGlyph}},    // ¤ © are not in code page 437
          {"\x85\x9b", {kKeyNoGlyph, kKeyNoGlyph}},    // C1 bytes are no glyphs
          {"\x1b[A\xe9", {kKeyUp, 130}},
      });
}

TEST(KeyDecoder, AnEscapeWaitsForTheRestOfItsSequence) {
  KeyDecoder d;
  std::deque<int> keys;
  decode_keys(d, "x\x1b", keys);
  // The ESC gives no key yet, because without settle_keys the decoder cannot know whether more
  // will follow.
  EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), std::vector<int>{'x'});
  decode_keys(d, "[1;", keys);
  EXPECT_EQ(keys.size(), 1u);
  decode_keys(d, "5D", keys);
  // The parameters 1 and 5 came in different calls, so this holds only if `pending` kept the first
  // part.
  EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), (std::vector<int>{'x', kKeyCtrlLeft}));
  EXPECT_TRUE(d.pending.empty());
}

TEST(KeyDecoder, AnOverlongSequenceIsStillOneKey) {
  // The decoder stops storing at 32 bytes but goes on consuming digits up to the '~'. Were they
  // let through, they would arrive as typed characters. The number stops growing at 11111, which
  // is no editing key, so the result is kKeyFunction.
  const std::string noise = "\x1b[" + std::string(100, '1') + "~a";
  EXPECT_EQ(decode(KeyDecoder{}, noise, false), (std::vector<int>{F, 'a'}));
}

}  // namespace
}  // namespace qfn
