// Tests of the record files: items read, lines written, names refused.
#include "files/records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/device_nodes.h"
#include "testing/forwarding_files.h"
#include "testing/test_support.h"
#include "values/runerror.h"

using qfn::testing::raised_code;

namespace qfn {
namespace {

using namespace std::string_literals;
using qfn::testing::read_file;
using qfn::testing::write_file;

// Reads with `read` until it raises; the items and the code that ended them.
template <typename Item>
std::pair<std::vector<Item>, int> read_until_error(const std::function<Item()>& read) {
  std::vector<Item> items;
  // The cap ends the loop for a reader that never raises. It then returns code 0, so a caller that
  // expects 62 fails instead of hanging. It has to stay above the largest item count a test reads
  // to the end, which is 1600 lines in the block-counting test.
  for (int i = 0; i < 2000; ++i) {
    try {
      items.push_back(read());
    } catch (const RunError& error) {
      return {items, code_number(error.code)};
    }
  }
  return {items, 0};
}

// The real calls, counted; told to, it answers opens, reads or writes with
// failures of its own instead.
struct ProbeFiles : qfn::testing::ForwardingFiles {
  std::deque<int> open_answers;  // -errno for the next opens; 0 lets the host answer
  // This and write_error hold a positive errno and 0 means off. The overrides hand back the
  // negated value, in the same negative form as open_answers, and the fault stays on until a test
  // sets the field to 0 again.
  int read_error = 0;
  int write_error = 0;
  // The host is given one byte less than was asked for, so the caller sees a count that is too
  // small and no errno.
  bool short_writes = false;
  int reads = 0;
  std::vector<std::size_t> read_sizes;  // what each read asked for
  int writes = 0;
  int opens = 0;
  std::vector<std::string> looks;  // every name looked at, as "stat NAME" and the like

  int open(const char* path, int flags, mode_t mode) override {
    // Counts opens by path alone. open_at leaves this counter as it is, though both take their
    // answers from the same queue.
    ++opens;
    const int answer = next_open_answer();
    return answer != 0 ? answer : ForwardingFiles::open(path, flags, mode);
  }
  int stat(const char* path, FileStatus& status) override {
    looks.push_back("stat "s + path);
    return ForwardingFiles::stat(path, status);
  }
  int lstat(const char* path, FileStatus& status) override {
    looks.push_back("lstat "s + path);
    return ForwardingFiles::lstat(path, status);
  }
  int stat_at(int dir, const char* name, FileStatus& status) override {
    looks.push_back("stat_at "s + name);
    return ForwardingFiles::stat_at(dir, name, status);
  }
  int access_at(int dir, const char* name, int how) override {
    looks.push_back("access_at "s + name);
    return ForwardingFiles::access_at(dir, name, how);
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    const int answer = next_open_answer();
    return answer != 0 ? answer : ForwardingFiles::open_at(dir, name, flags, mode);
  }
  // Takes one answer per call, whether it came through open or open_at, so a list such as -ENOENT,
  // -ENOSPC is served to two successive opens in order. An empty queue gives 0, and the real call
  // is made.
  int next_open_answer() {
    if (open_answers.empty()) return 0;
    const int answer = open_answers.front();
    open_answers.pop_front();
    return answer;
  }
  ssize_t read(int fd, void* buffer, std::size_t count) override {
    // Counted before the fault is looked at, so reads that are made to fail show up in reads and
    // read_sizes as well.
    ++reads;
    read_sizes.push_back(count);
    return read_error ? -read_error : ForwardingFiles::read(fd, buffer, count);
  }
  ssize_t write(int fd, const void* buffer, std::size_t count) override {
    ++writes;
    if (write_error) return -write_error;
    // The shortened write really happens: 3 bytes asked for put 2 in the file. It needs a count of
    // at least 1, as 0 - 1 would wrap round in std::size_t.
    return ForwardingFiles::write(fd, buffer, short_writes ? count - 1 : count);
  }
};

// Every test runs in a scratch directory of its own, as the programs run in
// the board's directory.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old directory must be noted before the change, because TearDown goes back to it. The
    // tests then open bare names such as ITEMS.TXT, which resolve against the scratch directory.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    files_.host = &probe_;
  }
  void TearDown() override {
    // Channels are closed first, while the current directory is still the scratch one and the
    // probe that serves their last writes still exists. Tests may therefore end with channels
    // open.
    close_all_files(files_);
    std::filesystem::current_path(previous_);
  }
  std::string host(const std::string& name) const { return dir_.file(name); }
  // The scratch directory as a drive-letter name: C:\tmp\qfn-test-...
  std::string dos_dir() const {
    std::string name = "C:" + dir_.path();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }
  // Writes the bytes as ITEMS.TXT and reads them to the end through channel 1. The channel is left
  // open, so a caller that loops must close it before the next call, or the open raises 55.
  std::pair<std::vector<Text>, int> text_items(const std::string& bytes) {
    write_file(host("ITEMS.TXT"), bytes);
    open_record_file(files_, "ITEMS.TXT", FileMode::input, 1);
    return read_until_error<Text>([&] { return read_item(files_, 1); });
  }

  // Members are destroyed in reverse order: files_ goes before probe_, to which it holds a
  // pointer, and dir_ goes last. Keep this order when adding members.
  qfn::testing::ScratchDir dir_;
  std::filesystem::path previous_;
  ProbeFiles probe_;
  ChannelTable files_;
};

TEST_F(Records, TextItemsAreCutFromTheBytesThenTheEndRaises62) {
  struct Case {
    std::string bytes;
    std::vector<Text> items;
  };
  // Outside quotes a line feed and a CR straight after it vanish, a CR alone ends the item, and
  // trailing spaces are cut but not tabs. Inside quotes CR LF is kept, and a quote never closed
  // runs to the end of the file. A tab before the opening quote undoes the quoting: the comma in
  // "A,B" splits it and the second quote stays in the next item. Octal \032 is used before C
  // because a hex escape would swallow the C and D as digits.
  const Case cases[] = {
      {"Hello, world\r\n", {"Hello", "world"}},
      {"  \"A, B\"  ,C\r\n", {"A, B", "C"}},
      {"\"AB\"CD,E\r\n", {"AB", "CD", "E"}},
      {"\"AB\" X\r\n", {"AB", "X"}},
      {"X,\r\nY\r\n", {"X", "", "Y"}},
      {"A,,B\r\n", {"A", "", "B"}},
      {"\r\nX\r\n", {"", "X"}},
      {"   \r\nX\r\n", {"", "X"}},
      {"AB  \r\n", {"AB"}},
      {"\tAB\r\n", {"AB"}},
      {"AB\tCD \t \r\n", {"AB\tCD \t"}},
      {"AB\nCD\r\n", {"ABCD"}},
      {"AB\n\rCD\r\n", {"ABCD"}},
      {"AB\rCD\r\n", {"AB", "CD"}},
      {"\"AB\r\nCD\"\r\n", {"AB\r\nCD"}},
      {"\"  AB  \"\r\n", {"  AB  "}},
      {"\"AB\r\n", {"AB\r\n"}},
      {"AB\"CD\r\n", {"AB\"CD"}},
      {"\t\"A,B\",C\r\n", {"A", "B\"", "C"}},
      {"A\0B\r\n"s, {"AB"}},
      {"AB\032CD\r\n", {"AB"}},
      {"  \r\n  ", {""}},
      {"", {}},
      // Further cases beyond the well-formed lines.
      {"\"A\0B\"\r\n"s, {"AB"}},
      {"AB\n\n\rCD\r\n", {"ABCD"}},
      {"A\r\n\r\n", {"A", ""}},
      {"A", {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto [items, code] = text_items(c.bytes);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(code, 62);
    // Without this close the next case's open on channel 1 would raise 55.
    close_record_file(files_, 1);
  }
}

// Items are read a buffer at a time: whatever byte of an item falls on the
// buffer's edge, it reads as from one long buffer.
TEST_F(Records, ItemsReadTheSameWhereverTheBufferEnds) {
  struct Case {
    std::string bytes;
    std::vector<Text> items;
  };
  const Case cases[] = {
      {"ABCDEFGH,IJ\r\n", {"ABCDEFGH", "IJ"}},
      {"AB\0\0CD\r\nEF\r\n"s, {"ABCD", "EF"}},
      {"AB\n\rCD\r\n", {"ABCD"}},
      {"ABCD   \r\nE\r\n", {"ABCD", "E"}},
      {"\"AB,CD\"  ,EF\r\n", {"AB,CD", "EF"}},
      {"\"AB\0CD\r\nEF\"\r\n"s, {"ABCD\r\nEF"}},
      {"ABCD\032EF\r\n", {"ABCD"}},
      {"\"ABCD\032EF\"\r\n", {"ABCD"}},
  };
  for (const Case& c : cases) {
    // Moves the case across the edge one byte at a time. At 1 only its first byte is in the first
    // buffer; at size + 1 the whole case ends one byte short of the edge. For "AB\n\rCD\r\n" a
    // value of 3 puts the line feed last in one buffer and the CR first in the next.
    for (std::size_t before = 1; before <= c.bytes.size() + 1; ++before) {
      SCOPED_TRACE(::testing::PrintToString(c.bytes) + " from " + std::to_string(before) +
                   " bytes before the edge");
      // The 2 is the filler's own CR LF, so filler and line end together take kRecordBufferSize -
      // before bytes and the case starts exactly there.
      const Text filler(kRecordBufferSize - before - 2, 'F');
      std::vector<Text> expected{filler};
      expected.insert(expected.end(), c.items.begin(), c.items.end());
      const auto [items, code] = text_items(filler + "\r\n" + c.bytes);
      EXPECT_EQ(items, expected);
      EXPECT_EQ(code, 62);
      close_record_file(files_, 1);
    }
  }
}

TEST_F(Records, NumberItemsAreConvertedFromTheirBytesThenTheEndRaises62) {
  struct Case {
    std::string bytes;
    std::vector<float> numbers;
  };
  // Unlike in text items, a blank between digits ends a number, so "1 2" gives two, while tabs,
  // line feeds and NULs are dropped and "1\t2" gives 12. Conversion stops at the first byte that
  // does not fit: "12AB" is 12, and "YES" or a quoted "5" is 0. Hexadecimal is a signed 16-bit
  // value, so &HFFFF is 65535 - 65536 = -1. "1\0002" is a NUL followed by the digit 2, since an
  // octal escape ends after three digits.
  const Case cases[] = {
      {" 1 \r\n 0 \r\n", {1, 0}},
      {"1,2\r\n", {1, 2}},
      {"1 2\r\n", {1, 2}},
      {"  -3.5  ,  7\r\n", {-3.5f, 7}},
      {"\r\n5\r\n", {0, 5}},
      {"YES\r\n", {0}},
      {"12AB\r\n", {12}},
      {"1E3\r\n", {1000}},
      {"&H1F\r\n", {31}},
      {"&HFFFF\r\n", {-1}},
      {"1\t2\r\n", {12}},
      {"1\n2\r\n", {12}},
      {"\"5\"\r\n", {0}},
      // Further cases beyond the well-formed lines.
      {"1\n\r2\r\n", {12}},
      {"1\0002\r\n"s, {12}},
      {"0.1\r\n", {0.1f}},
      {"4\0325\r\n", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    write_file(host("NUMBERS.TXT"), c.bytes);
    // The name is given in lower case though the file is stored in capitals, so each case also
    // needs the search for other spellings.
    open_record_file(files_, "numbers.txt", FileMode::input, 1);
    const auto [numbers, code] =
        read_until_error<float>([&] { return read_number_item(files_, 1); });
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(code, 62);
    close_record_file(files_, 1);
  }
}

TEST_F(Records, NumberBeyondSinglePrecisionRaises6) {
  // The largest float is about 3.4E38, so 1E39 has no finite single-precision value.
  write_file(host("BIG.TXT"), "1E39\r\n");
  open_record_file(files_, "BIG.TXT", FileMode::input, 1);
  EXPECT_EQ(raised_code([&] { read_number_item(files_, 1); }), 6);
}

TEST_F(Records, SettingsStyleNumberLineLeavesTheNextLineWhole) {
  write_file(host("RNKSHR.CFG"), " 1 \r\nNP\r\n 0 \r\n-1\r\n");
  open_record_file(files_, "rnkshr.cfg", FileMode::input, 1);
  EXPECT_EQ(read_number_item(files_, 1), 1);
  // The blank after the 1 has already ended that number, so read_number_item must also have taken
  // the CR LF behind it. If that were left in the file, this read would give an empty item instead
  // of NP.
  EXPECT_EQ(read_item(files_, 1), "NP");
  EXPECT_EQ(read_number_item(files_, 1), 0);
  EXPECT_EQ(read_number_item(files_, 1), -1);
  EXPECT_TRUE(at_end(files_, 1));
}

TEST_F(Records, AnItemOverTheTextLimitIsCutAndTheNextItemFollows) {
  // The letters beyond kMaxTextLength are read and dropped up to the comma. They do not become an
  // item of their own, which is why exactly two items come back.
  const auto [items, code] = text_items(std::string(40000, 'A') + ",B\r\n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], Text(kMaxTextLength, 'A'));
  EXPECT_EQ(items[1], "B");
  EXPECT_EQ(code, 62);
}

// One item may take 1 MiB of the file, the bytes that end it included;
// a byte more raises 6 at once, whatever the bytes are.
TEST_F(Records, AnItemThatTakesMoreThanOneMebibyteRaises6) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::string bytes;
    int code;  // of the first read
  };
  // The first two cases sit on either side of the limit: 1048574 letters and CR LF make 1048576
  // bytes and pass, one letter more makes 1048577 and raises 6. The others show that bytes which
  // add nothing to the text, such as NULs, leading blanks and line feeds, count as well.
  const Case cases[] = {
      {"letters and CR LF, exactly 1 MiB", std::string(kMiB - 2, 'A') + "\r\nB\r\n", 0},
      {"letters, one byte more", std::string(kMiB - 1, 'A') + "\r\nB\r\n", 6},
      {"NUL bytes (a sparse file)", std::string(kMiB + 1, '\0'), 6},
      {"blanks before the item", std::string(kMiB + 1, ' ') + "A\r\n", 6},
      {"line feeds inside the item", std::string(kMiB + 1, '\n'), 6},
      {"a quoted item", "\"" + std::string(kMiB + 1, 'A') + "\"\r\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(host("ITEMS.TXT"), c.bytes);
    open_record_file(files_, "ITEMS.TXT", FileMode::input, 1);
    EXPECT_EQ(raised_code([&] { read_item(files_, 1); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(read_item(files_, 1), "B");  // the next item reads as ever
    }
    close_record_file(files_, 1);
    // Opened afresh so that the number reader starts at the first byte and meets the same limit as
    // the text reader did.
    open_record_file(files_, "ITEMS.TXT", FileMode::input, 1);
    EXPECT_EQ(raised_code([&] { read_number_item(files_, 1); }), c.code);
    close_record_file(files_, 1);
  }
}

TEST_F(Records, AtEndLooksAtTheNextByteWithoutConsumingIt) {
  struct Case {
    std::string bytes;
    int items_before;
    bool at_end;
  };
  // The end is either no bytes left or a Ctrl-Z as the next byte, whatever follows it. A lone CR
  // LF is not the end before it is read, as it still holds one empty item; after that item it is.
  const Case cases[] = {
      {"", 0, true},         {"\r\n", 0, false},     {"\r\n", 1, true},
      {"A\r\n", 1, true},    {"A\r\n\x1A", 1, true}, {"A\r\n\032B\r\n", 1, true},
      {"A\r\n  ", 1, false}, {"\x1A", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + " after " + std::to_string(c.items_before));
    write_file(host("END.TXT"), c.bytes);
    open_record_file(files_, "END.TXT", FileMode::input, 1);
    for (int i = 0; i < c.items_before; ++i) read_item(files_, 1);
    EXPECT_EQ(at_end(files_, 1), c.at_end);
    EXPECT_EQ(at_end(files_, 1), c.at_end);
    if (c.at_end) {
      EXPECT_EQ(raised_code([&] { read_item(files_, 1); }), 62);
    }
    close_record_file(files_, 1);
  }
}

TEST_F(Records, BlanksAtTheEndAreNotTheEndYetGiveNoItem) {
  write_file(host("END.TXT"), "A\r\n   ");
  open_record_file(files_, "END.TXT", FileMode::input, 1);
  read_item(files_, 1);
  EXPECT_FALSE(at_end(files_, 1));
  // at_end saw a blank as the next byte and answered false. read_item skips the blanks, reaches
  // the end with no item begun and raises 62, so a false from at_end does not promise that a read
  // will succeed.
  EXPECT_EQ(raised_code([&] { read_item(files_, 1); }), 62);
}

TEST_F(Records, BytesAfterCtrlZAreNeverRead) {
  write_file(host("STOP.TXT"), "A\r\n\x1A" + std::string(5000, 'x'));
  open_record_file(files_, "STOP.TXT", FileMode::input, 1);
  EXPECT_EQ(read_item(files_, 1), "A");
  EXPECT_EQ(raised_code([&] { read_item(files_, 1); }), 62);
  EXPECT_TRUE(at_end(files_, 1));
  // The file is 5004 bytes and arrives in the first host read. Ctrl-Z settles the end by itself,
  // so neither the failed read_item nor at_end goes back to the host to look for more.
  EXPECT_EQ(probe_.reads, 1);
}

TEST_F(Records, WrittenLinesAreTheTextsBytesAndCrLf) {
  struct Case {
    std::vector<Text> lines;
    std::string bytes;
  };
  // The text goes out byte for byte: CR, line feed, NUL and Ctrl-Z inside a line are neither
  // changed nor dropped, and the close adds no Ctrl-Z. The last case writes no line at all, and
  // the file is still there, empty, after the close.
  const Case cases[] = {
      {{""}, "\r\n"},
      {{"A", "B C"}, "A\r\nB C\r\n"},
      {{"x\ry\nz"}, "x\ry\nz\r\n"},
      {{"\x1A\0"s}, "\x1A\0\r\n"s},
      {{std::string(5000, '#')}, std::string(5000, '#') + "\r\n"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    open_record_file(files_, "OUT.TXT", FileMode::output, 1);
    for (const Text& line : c.lines) write_line(files_, 1, line);
    close_record_file(files_, 1);
    EXPECT_EQ(read_file(host("OUT.TXT")), c.bytes);
  }
}

TEST_F(Records, NumberLinesAreTheNumberTextAndCrLf) {
  open_record_file(files_, "OUT.TXT", FileMode::output, 1);
  // A number that is not negative has a blank in the place of the sign, each number is followed by
  // a blank, and the zero before a decimal point is left out, so -0.5 becomes "-.5 ".
  write_number_line(files_, 1, 1);
  write_number_line(files_, 1, 0);
  write_number_line(files_, 1, -0.5f);
  close_record_file(files_, 1);
  EXPECT_EQ(read_file(host("OUT.TXT")), " 1 \r\n 0 \r\n-.5 \r\n");
}

TEST_F(Records, OutputReplacesTheOldContentAtTheFirstBufferWriteOrTheClose) {
  write_file(host("OLD.TXT"), std::string(3000, 'o'));
  open_record_file(files_, "OLD.TXT", FileMode::output, 1);
  EXPECT_EQ(read_file(host("OLD.TXT")).size(), 3000u);  // nothing done yet
  close_record_file(files_, 1);
  EXPECT_EQ(read_file(host("OLD.TXT")), "");

  // Filled again because the close above has emptied it. In this half the old bytes must go at the
  // first buffer write: 600 letters and CR LF are 602 bytes, of which 512 reach the file at once
  // and 90 wait for the close.
  write_file(host("OLD.TXT"), std::string(3000, 'o'));
  open_record_file(files_, "OLD.TXT", FileMode::output, 1);
  write_line(files_, 1, std::string(600, 'n'));  // one buffer reaches the file
  EXPECT_EQ(read_file(host("OLD.TXT")), std::string(512, 'n'));
  close_record_file(files_, 1);
  EXPECT_EQ(read_file(host("OLD.TXT")), std::string(600, 'n') + "\r\n");
}

TEST_F(Records, AppendStartsAtACtrlZNearTheEndAndCutsIt) {
  struct Case {
    std::optional<std::string> before;  // none: the file does not exist
    std::string after;
  };
  const std::string far(200, 'x');
  // A Ctrl-Z with 200 bytes after it is too far from the end to count, so it stays and the line
  // goes behind everything. When several are near the end, the cut is made at the first of them,
  // which removes the junk between them too.
  const Case cases[] = {
      {std::nullopt, "B\r\n"},
      {"", "B\r\n"},
      {"A\r\n", "A\r\nB\r\n"},
      {"A\r\n\x1A", "A\r\nB\r\n"},
      {"A\r\n\032JUNK TO CUT\032", "A\r\nB\r\n"},
      {far + "\x1A\x1A", far + "B\r\n"},
      {"\x1A" + far, "\x1A" + far + "B\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    // Each case starts without the file the last one left, which the case that has no file before
    // the open depends on.
    std::filesystem::remove(host("APP.TXT"));
    if (c.before) write_file(host("APP.TXT"), *c.before);
    open_record_file(files_, "APP.TXT", FileMode::append, 1);
    write_line(files_, 1, "B");
    close_record_file(files_, 1);
    EXPECT_EQ(read_file(host("APP.TXT")), c.after);
  }
}

TEST_F(Records, ChannelsAreCheckedBeforeAndDuringUse) {
  write_file(host("IN.TXT"), "A\r\n");
  open_record_file(files_, "IN.TXT", FileMode::input, 1);
  open_record_file(files_, "OUT.TXT", FileMode::output, 2);
  open_record_file(files_, "APP.TXT", FileMode::append, 3);
  struct Case {
    const char* what;
    std::function<void()> action;
    int code;
  };
  // Channels run from 1 to 255. A number outside that range or a closed channel gives 52, and a
  // write or at_end in the wrong direction gives 54, but reading from an output or append channel
  // gives 62. Closing a channel that is not open, even number 999, does nothing and raises
  // nothing.
  const Case cases[] = {
      {"open channel 0", [&] { open_record_file(files_, "X.TXT", FileMode::output, 0); }, 52},
      {"open channel 256", [&] { open_record_file(files_, "X.TXT", FileMode::output, 256); }, 52},
      {"open an open channel", [&] { open_record_file(files_, "X.TXT", FileMode::output, 1); }, 55},
      {"read a closed channel", [&] { read_item(files_, 4); }, 52},
      {"read a number on a closed channel", [&] { read_number_item(files_, 4); }, 52},
      {"read channel 300", [&] { read_item(files_, 300); }, 52},
      {"at_end on a closed channel", [&] { at_end(files_, 0); }, 52},
      {"write a closed channel", [&] { write_line(files_, 4, "X"); }, 52},
      {"at_end on output", [&] { at_end(files_, 2); }, 54},
      {"at_end on append", [&] { at_end(files_, 3); }, 54},
      {"write on input", [&] { write_line(files_, 1, "X"); }, 54},
      {"write a number on input", [&] { write_number_line(files_, 1, 1); }, 54},
      {"read on output", [&] { read_item(files_, 2); }, 62},
      {"read a number on append", [&] { read_number_item(files_, 3); }, 62},
      {"close a closed channel", [&] { close_record_file(files_, 4); }, 0},
      {"close channel 999", [&] { close_record_file(files_, 999); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(raised_code(c.action), c.code) << c.what;
  // The refused calls must leave the three open channels in place. In particular, the 55 for
  // opening channel 1 again must not have replaced or freed its file.
  EXPECT_TRUE(files_.channels[1] != nullptr && files_.channels[2] != nullptr &&
              files_.channels[3] != nullptr);
  EXPECT_FALSE(files_.channels[4] != nullptr || files_.channels[0] != nullptr);
}

TEST_F(Records, TheNameIsCheckedBeforeTheChannel) {
  // Channel 0 alone would raise 52, so the 64 here and the 68 for PIPE: show that the form of the
  // name is judged first. The last line marks the limit of that rule: NODIR is missing, yet 52
  // wins over 76, so the channel is checked before the directory is.
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "A+B", FileMode::input, 0); }), 64);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "", FileMode::input, 1); }), 52);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "PIPE:", FileMode::output, 0); }), 68);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "NODIR\\X", FileMode::input, 0); }), 52);
}

TEST_F(Records, AnAbsoluteNameOnAnotherDriveIsRefusedAsAnInvalidDrive) {
  // The code depends on the mode: 53 for input, 67 for output and 75 for append, the same three
  // that a host out of file descriptors gives in RefusedOpeningsRaiseTheCodeOfTheirCondition.
  // Without the backslash after the drive the name gives 68 instead.
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "D:\\X", FileMode::input, 1); }), 53);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "D:\\X", FileMode::output, 1); }), 67);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "d:\\X", FileMode::append, 1); }), 75);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "D:X", FileMode::input, 1); }), 68);
  EXPECT_EQ(files_.channels[1], nullptr);
}

TEST_F(Records, TheSameFileMayBeOpenForWritingOnlyOnce) {
  write_file(host("YEARLY.ANS"), "A\r\n");
  struct Case {
    Text first;
    FileMode first_mode;
    Text second;
    FileMode second_mode;
    int code;
  };
  // An open for output or append is refused with 55 if the file is already open in any mode, while
  // an open for input is let through even beside an output. The comparison holds across letter
  // case, absolute names and dot parts. No directory sub exists here, so sub\.. has to cancel out
  // in the name itself and not by asking the host.
  const Case cases[] = {
      {"yearly.ans", FileMode::input, "YEARLY.ANS", FileMode::output, 55},
      {"yearly.ans", FileMode::input, "Yearly.Ans", FileMode::input, 0},
      {"yearly.ans", FileMode::input, dos_dir() + "\\YEARLY.ANS", FileMode::append, 55},
      {"YEARLY.ANS", FileMode::output, dos_dir() + "\\sub\\..\\yearly.ans", FileMode::output, 55},
      {"yearly.ans", FileMode::output, "sub\\..\\.\\YEARLY.ANS", FileMode::output, 55},
      {"yearly.ans", FileMode::output, "yearly.ans", FileMode::input, 0},
      {"yearly.ans", FileMode::append, "monthly.ans", FileMode::output, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " then " + c.second);
    open_record_file(files_, c.first, c.first_mode, 1);
    EXPECT_EQ(raised_code([&] { open_record_file(files_, c.second, c.second_mode, 2); }), c.code);
    EXPECT_EQ(files_.channels[2] != nullptr, c.code == 0);
    close_all_files(files_);
  }
}

TEST_F(Records, AReadThatRaises62LeavesTheChannelOpen) {
  write_file(host("ONE.TXT"), "A\r\n");
  open_record_file(files_, "ONE.TXT", FileMode::input, 1);
  read_item(files_, 1);
  EXPECT_EQ(raised_code([&] { read_item(files_, 1); }), 62);
  // The channel still counts as taken after 62, so opening it again raises 55 until it has been
  // closed.
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "ONE.TXT", FileMode::input, 1); }), 55);
  close_record_file(files_, 1);
  EXPECT_EQ(files_.channels[1], nullptr);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "ONE.TXT", FileMode::input, 1); }), 0);
}

TEST_F(Records, MissingFilesAndDirectories) {
  const FileMode modes[] = {FileMode::input, FileMode::output, FileMode::append};
  for (const FileMode mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(raised_code([&] { open_record_file(files_, "NODIR\\X.TXT", mode, 1); }), 76);
    EXPECT_EQ(raised_code([&] { open_record_file(files_, dos_dir() + "\\NODIR\\X.TXT", mode, 1); }),
              76);
    EXPECT_EQ(files_.channels[1], nullptr);
  }
  // With the directory there and just the file missing, input raises 53 rather than 76. The check
  // after it makes sure that the failed open did not create the file.
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "NONE.TXT", FileMode::input, 1); }), 53);
  EXPECT_FALSE(qfn::testing::file_exists(host("NONE.TXT")));
}

TEST_F(Records, ADirectorysNameRefusesAccessInEveryMode) {
  std::filesystem::create_directory(host("SUB"));
  const FileMode modes[] = {FileMode::input, FileMode::output, FileMode::append};
  for (const FileMode mode : modes) {
    EXPECT_EQ(raised_code([&] { open_record_file(files_, "sub", mode, 1); }), 75);
    EXPECT_EQ(files_.channels[1], nullptr);
  }
}

// A FIFO with nobody at the other end would block an open or a read for
// ever; devices never end. Each is refused at once, in every mode.
TEST_F(Records, AFifoOrADeviceRaises68InEveryModeWithoutWaiting) {
  ASSERT_EQ(mkfifo(host("PIPE.TXT").c_str(), 0600), 0);
  testing::make_device_at(host("ZERO.TXT"), testing::Device::zero);
  testing::make_device_at(host("NULL.TXT"), testing::Device::null);
  const FileMode modes[] = {FileMode::input, FileMode::output, FileMode::append};
  for (const char* name : {"PIPE.TXT", "ZERO.TXT", "NULL.TXT"}) {
    for (const FileMode mode : modes) {
      // The limit catches an open that waits for a while and then gives up. steady_clock is used
      // because a change of the system time cannot move it.
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(raised_code([&] { open_record_file(files_, name, mode, 1); }), 68) << name;
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << name;
      EXPECT_EQ(files_.channels[1], nullptr);
    }
    EXPECT_EQ(raised_code([&] { check_writable(files_, name); }), 68) << name;
  }
}

TEST_F(Records, AReadOnlyFileRefusesOutputAndAppend) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  write_file(host("LOCKED.TXT"), "A\r\n");
  chmod(host("LOCKED.TXT").c_str(), 0444);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "LOCKED.TXT", FileMode::output, 1); }), 75);
  EXPECT_EQ(raised_code([&] { open_record_file(files_, "LOCKED.TXT", FileMode::append, 1); }), 75);
  // Output replaces old content, so a refused open must fail before anything is cut.
  EXPECT_EQ(read_file(host("LOCKED.TXT")), "A\r\n");
}

TEST_F(Records, RefusedOpeningsRaiseTheCodeOfTheirCondition) {
  struct Case {
    FileMode mode;
    std::vector<int> answers;  // what the host says to each open
    int code;
  };
  // A second answer is what the host says to the creation tried after -ENOENT. Running out of
  // descriptors has no code of its own but follows the mode: 53, 67 or 75. THERE.TXT really
  // exists, so the failures come from the queued answers and not from the disk.
  const Case cases[] = {
      {FileMode::input, {-EACCES}, 75},
      {FileMode::input, {-EROFS}, 70},
      {FileMode::input, {-EMFILE}, 53},
      {FileMode::input, {-ENOTDIR}, 76},
      {FileMode::input, {-ETXTBSY}, 70},
      {FileMode::input, {-EIO}, 57},
      {FileMode::input, {-ENXIO}, 68},
      {FileMode::output, {-EPERM}, 75},
      {FileMode::output, {-ENFILE}, 67},
      {FileMode::output, {-EBUSY}, 70},
      {FileMode::append, {-EMFILE}, 75},
      {FileMode::append, {-EAGAIN}, 70},
      // The file does not exist, and creating it fails.
      {FileMode::output, {-ENOENT, -ENOSPC}, 67},
      {FileMode::output, {-ENOENT, -EDQUOT}, 67},
      {FileMode::output, {-ENOENT, -EACCES}, 75},
      {FileMode::output, {-ENOENT, -ENOENT}, 53},
      {FileMode::output, {-ENOENT, -EMFILE}, 67},
      {FileMode::append, {-ENOENT, -ENOSPC}, 67},
      {FileMode::append, {-ENOENT, -EROFS}, 70},
      {FileMode::append, {-ENOENT, -EMFILE}, 75},
  };
  write_file(host("THERE.TXT"), "A\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.answers) + " mode " +
                 std::to_string(static_cast<int>(c.mode)));
    // assign replaces the whole queue, so an answer the last case did not use cannot reach this
    // one.
    probe_.open_answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(raised_code([&] { open_record_file(files_, "THERE.TXT", c.mode, 1); }), c.code);
    EXPECT_EQ(files_.channels[1], nullptr);
  }
}

TEST_F(Records, FailedWritesRaiseTheirCodeAndTheCloseStillFreesTheChannel) {
  struct Case {
    int error;
    bool short_write;
    int code;
  };
  // A write that comes back one byte short is treated like a full disk and raises 61, although no
  // errno is given.
  const Case cases[] = {
      {0, true, 61},       {ENOSPC, false, 61}, {EDQUOT, false, 61}, {EFBIG, false, 61},
      {EAGAIN, false, 70}, {EIO, false, 57},    {EBADF, false, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    open_record_file(files_, "FULL.TXT", FileMode::output, 1);
    probe_.write_error = c.error;
    probe_.short_writes = c.short_write;
    // "A" and CR LF are 3 bytes and stay in the buffer, so this call succeeds and the fault first
    // shows in the close. The close raises it and yet frees the channel.
    write_line(files_, 1, "A");
    EXPECT_EQ(raised_code([&] { close_record_file(files_, 1); }), c.code);
    EXPECT_EQ(files_.channels[1], nullptr);

    open_record_file(files_, "FULL.TXT", FileMode::append, 1);
    // 602 bytes overflow the 512-byte buffer, so here write_line itself meets the fault. The
    // channel stays open for the caller to close, and close_all_files then frees it without
    // raising, though the fault is still on.
    EXPECT_EQ(raised_code([&] { write_line(files_, 1, std::string(600, 'x')); }), c.code);
    EXPECT_NE(files_.channels[1], nullptr);
    close_all_files(files_);
    probe_.write_error = 0;
    probe_.short_writes = false;
  }
}

TEST_F(Records, FailedReadsRaiseTheirCodeAndLeaveTheChannelOpen) {
  struct Case {
    int error;
    int code;
  };
  const Case cases[] = {{EIO, 57}, {EAGAIN, 70}, {EISDIR, 75}};
  write_file(host("IN.TXT"), "A\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    open_record_file(files_, "IN.TXT", FileMode::input, 1);
    probe_.read_error = c.error;
    EXPECT_EQ(raised_code([&] { read_item(files_, 1); }), c.code);
    EXPECT_EQ(raised_code([&] { at_end(files_, 1); }), c.code);
    EXPECT_NE(files_.channels[1], nullptr);
    probe_.read_error = 0;
    // The two failures must neither lose the reader's place nor be taken for the end of the file:
    // once the host answers again, the first item is read whole.
    EXPECT_EQ(read_item(files_, 1), "A");
    close_record_file(files_, 1);
  }
}

TEST_F(Records, TheHostIsWrittenOncePer512BytesAndReadOncePer64Kilobytes) {
  // 200 KiB of lines: 400 buffers written, four host blocks read.
  const std::string line(126, 'A');
  // Each line is 126 + 2 = 128 bytes, so 1600 of them are 204800 bytes, or 400 times 512. The last
  // buffer is filled exactly, and the close adds no partial write to the count.
  const int lines = 1600;
  std::string contents;
  for (int i = 0; i < lines; ++i) contents += line + "\r\n";

  open_record_file(files_, "BIG.TXT", FileMode::output, 1);
  for (int i = 0; i < lines; ++i) write_line(files_, 1, line);
  close_record_file(files_, 1);
  EXPECT_EQ(probe_.writes, 400);
  EXPECT_EQ(read_file(host("BIG.TXT")), contents);

  open_record_file(files_, "BIG.TXT", FileMode::input, 1);
  const auto [items, code] = read_until_error<Text>([&] { return read_item(files_, 1); });
  EXPECT_EQ(items, std::vector<Text>(lines, line));
  EXPECT_EQ(code, 62);
  EXPECT_EQ(probe_.reads, 5);  // the last one finds nothing left
}

// A name stored as spelled is found by the call that uses it: the input
// by its open, the output by the walk to where it is written; besides that
// only its other spellings are looked for, and nothing is asked twice.
TEST_F(Records, ANameStoredAsSpelledIsAskedForOnce) {
  write_file(host("yearly.ans"), "A\r\n");
  write_file(host("TRNYRLY.ANS"), "B\r\n");
  open_record_file(files_, "yearly.ans", FileMode::input, 1);
  close_record_file(files_, 1);
  EXPECT_EQ(probe_.opens, 1);
  EXPECT_EQ(probe_.looks, std::vector<std::string>{"lstat YEARLY.ANS"});

  // The open for input has left its own lookups in the list, and the comparison below is for
  // check_writable alone.
  probe_.looks.clear();
  const CheckedOutput checked = check_writable(files_, "TRNYRLY.ANS");
  EXPECT_EQ(probe_.looks, (std::vector<std::string>{"stat_at TRNYRLY.ANS", "lstat trnyrly.ans",
                                                    "access_at TRNYRLY.ANS"}));
  // An assertion and not an expectation, because the next line dereferences the optional. The size
  // of 3 is that of "B\r\n".
  ASSERT_TRUE(checked.place.status);
  EXPECT_EQ(checked.place.status->size, 3);
  EXPECT_EQ(checked.entry.path, "TRNYRLY.ANS");
}

// Stored in another case, the name is still found for both.
TEST_F(Records, ANameStoredInAnotherCaseIsStillFoundForReadingAndWriting) {
  write_file(host("YEARLY.ANS"), "A\r\n");
  write_file(host("trnyrly.ans"), "B\r\n");
  open_record_file(files_, "yearly.ans", FileMode::input, 1);
  EXPECT_EQ(read_item(files_, 1), "A");
  close_record_file(files_, 1);
  const CheckedOutput checked = check_writable(files_, "TRNYRLY.ANS");
  // The result carries the spelling found on the disk, not the one asked for, so that a later
  // write goes to the existing file and does not create a second one in capitals.
  EXPECT_EQ(checked.entry.path, "trnyrly.ans");
  ASSERT_TRUE(checked.place.status);
  EXPECT_EQ(checked.place.name, "trnyrly.ans");
}

TEST_F(Records, ItemsAcrossTheHostBlocksAreReadAsFromOneBuffer) {
  // Lines up to four bytes before the first block's end, then an item cut
  // by a comma, a CR LF split between the blocks, and a Ctrl-Z in the
  // second block, after which nothing is read.
  std::string contents;
  std::vector<Text> expected;
  // Each line takes 1002 bytes. With blocks of 65536 bytes, 65 lines make 65130, and the item of y
  // fills the remaining 402 up to four bytes before the edge. The comma, A, B and CR are then the
  // last bytes of the first block, and the line feed opens the second.
  while (contents.size() + 1002 <= kHostReadSize - 4) {
    expected.push_back(std::string(1000, 'x'));
    contents += expected.back() + "\r\n";
  }
  expected.push_back(std::string(kHostReadSize - 4 - contents.size(), 'y'));
  contents += expected.back() + ",AB\r" + "\nCD\r\n\x1a" + std::string(kHostReadSize, 'z');
  expected.insert(expected.end(), {"AB", "CD"});
  write_file(host("SPLIT.TXT"), contents);

  open_record_file(files_, "SPLIT.TXT", FileMode::input, 1);
  const auto [items, code] = read_until_error<Text>([&] { return read_item(files_, 1); });
  EXPECT_EQ(items, expected);
  EXPECT_EQ(code, 62);
  EXPECT_TRUE(at_end(files_, 1));
  // The z bytes run on into a third block, so a count of 2 shows that the Ctrl-Z in the second
  // stopped the reading.
  EXPECT_EQ(probe_.reads, 2);
}

// The first host read asks for what the file held when it was opened and
// a byte more, never more than a block; the reads after it for blocks.
TEST_F(Records, TheFirstHostReadAsksForNoMoreThanTheFileHolds) {
  // Only a read that returns nothing marks the end. For 79 bytes the first read asks for 80 and
  // gets 79, so a second one, for a whole block, has to find the end. An empty file needs just the
  // read of 1 byte. With ten bytes over a block, the second read brings the ten and the third
  // brings none.
  const struct {
    std::size_t size;
    std::vector<std::size_t> reads;  // asked for, to the end
  } cases[] = {
      {0, {1}},
      {79, {80, kHostReadSize}},
      {kHostReadSize - 1, {kHostReadSize, kHostReadSize}},
      {kHostReadSize + 10, {kHostReadSize, kHostReadSize, kHostReadSize}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    write_file(host("SIZED.TXT"), std::string(c.size, 'x'));
    probe_.read_sizes.clear();
    open_record_file(files_, "SIZED.TXT", FileMode::input, 1);
    while (!at_end(files_, 1)) read_item(files_, 1);
    close_record_file(files_, 1);
    EXPECT_EQ(probe_.read_sizes, c.reads);
  }
}

TEST_F(Records, CloseAllFilesWritesWhatIsBufferedAndFreesEveryChannel) {
  open_record_file(files_, "ONE.TXT", FileMode::output, 1);
  open_record_file(files_, "TWO.TXT", FileMode::output, 255);
  write_line(files_, 1, "1");
  write_line(files_, 255, "255");
  probe_.write_error = ENOSPC;  // the first close fails; the second still happens
  // The failure on channel 1 is swallowed, not raised; an exception here would fail the test. The
  // table can be used again afterwards, as the third file shows.
  close_all_files(files_);
  EXPECT_FALSE(files_.channels[1] != nullptr || files_.channels[255] != nullptr);
  probe_.write_error = 0;
  open_record_file(files_, "THREE.TXT", FileMode::output, 1);
  write_line(files_, 1, "3");
  close_all_files(files_);
  EXPECT_EQ(read_file(host("THREE.TXT")), "3\r\n");
}

// The file a RunError names, or "no error".
std::string failed_file(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.file;
  }
  return "no error";
}

TEST_F(Records, AFailureNamesItsFileAsTheProgramNamedIt) {
  write_file(host("SHORT.TXT"), "A\r\n");
  write_file(host("big.txt"), "1E999\r\n");
  EXPECT_EQ(failed_file([&] { open_record_file(files_, "missing.ans", FileMode::input, 1); }),
            "missing.ans");
  EXPECT_EQ(failed_file([&] { open_record_file(files_, "NODIR\\OUT.TXT", FileMode::output, 1); }),
            "NODIR\\OUT.TXT");
  EXPECT_EQ(failed_file([&] { check_writable(files_, "NODIR\\OUT.TXT"); }), "NODIR\\OUT.TXT");

  // Stored as SHORT.TXT but opened in lower case. The errors below must repeat the spelling of
  // this call, not the one on the disk.
  open_record_file(files_, "short.txt", FileMode::input, 1);
  EXPECT_EQ(read_item(files_, 1), "A");
  EXPECT_EQ(failed_file([&] { read_item(files_, 1); }), "short.txt");
  EXPECT_EQ(failed_file([&] { read_number_item(files_, 1); }), "short.txt");
  EXPECT_EQ(failed_file([&] { write_line(files_, 1, "x"); }), "short.txt");  // 54, not for output
  close_record_file(files_, 1);

  open_record_file(files_, "BIG.TXT", FileMode::input, 2);
  EXPECT_EQ(failed_file([&] { read_number_item(files_, 2); }), "BIG.TXT");  // 6, too big
  close_record_file(files_, 2);

  open_record_file(files_, "FULL.TXT", FileMode::output, 1);
  probe_.write_error = ENOSPC;
  EXPECT_EQ(failed_file([&] { write_line(files_, 1, std::string(600, 'x')); }), "FULL.TXT");
  // After the failed write the channel still takes lines. These 3 bytes fit in the buffer, so
  // nothing is raised until the close tries to write them.
  write_line(files_, 1, "y");
  EXPECT_EQ(failed_file([&] { close_record_file(files_, 1); }), "FULL.TXT");
  probe_.write_error = 0;

  // A channel that is not open has no file to name.
  EXPECT_EQ(failed_file([&] { read_item(files_, 9); }), "");
}

}  // namespace
}  // namespace qfn
