// Tests of the typed-line editor: editing keys, a full line, Tab, Enter and the item taken.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "terminal/terminal.h"
#include "testing/case_name.h"

namespace qfn {
namespace {

// Keys from a readable script: plain bytes, plus named keys.
std::vector<int> keys(std::initializer_list<std::variant<const char*, int>> parts) {
  std::vector<int> out;
  for (const auto& part : parts) {
    if (const auto* typed = std::get_if<const char*>(&part)) {
      for (const char* p = *typed; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    } else {
      out.push_back(std::get<int>(part));
    }
  }
  return out;
}

LineEdit run_keys(const std::vector<int>& script, int* bells = nullptr) {
  LineEdit edit;
  for (int key : script) {
    if (edit_line(edit, key) == EditResult::kBell && bells) ++*bells;
  }
  return edit;
}

struct EditCase {
  const char* name;
  std::vector<int> script;
  const char* text;
  std::size_t cursor;
};
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name << ": keys " << ::testing::PrintToString(c.script) << " leave "
      << ::testing::PrintToString(std::string(c.text)) << ", cursor " << c.cursor;
}

class EditKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditKeys, LeaveTextAndCursor) {
  const EditCase& c = GetParam();
  const LineEdit edit = run_keys(c.script);
  EXPECT_EQ(edit.text, c.text);
  EXPECT_EQ(edit.cursor, c.cursor);
}

INSTANTIATE_TEST_SUITE_P(
    LineEditor, EditKeys,
    ::testing::Values(
        EditCase{"Typing", keys({"abc"}), "abc", 3},
        EditCase{"OverwriteReplaces", keys({"abc", kKeyHome, "X"}), "Xbc", 1},
        EditCase{"InsertPushesRight", keys({"abc", kKeyHome, kKeyInsert, "XY"}), "XYabc", 2},
        EditCase{"InsertTwiceIsOverwrite", keys({"abc", kKeyHome, kKeyInsert, kKeyInsert, "X"}),
                 "Xbc", 1},
        EditCase{"MovingEndsInsert", keys({"abc", kKeyHome, kKeyInsert, kKeyRight, "X"}), "aXc", 2},
        EditCase{"EscapeEndsInsert", keys({"ab", kKeyInsert, kKeyEscape, "xy", kKeyHome, "Z"}),
                 "Zy", 1},
        EditCase{"CtrlEndEndsInsert",
                 keys({"abc", kKeyLeft, kKeyInsert, kKeyCtrlEnd, kKeyHome, "Z"}), "Zb", 1},
        EditCase{"BackspaceDeletesLeft", keys({"abc", kKeyLeft, kKeyBackspace}), "ac", 1},
        EditCase{"BackspaceAtStartDoesNothing", keys({"abc", kKeyHome, kKeyBackspace}), "abc", 0},
        EditCase{"DeleteDeletesUnderCursor", keys({"abc", kKeyHome, kKeyDelete}), "bc", 0},
        EditCase{"DeleteAtEndDoesNothing", keys({"abc", kKeyDelete}), "abc", 3},
        EditCase{"LeftStopsAtStart", keys({"ab", kKeyLeft, kKeyLeft, kKeyLeft}), "ab", 0},
        EditCase{"RightAtEndAddsSpace", keys({"ab", kKeyRight, "c"}), "ab c", 4},
        EditCase{"RightInsideMoves", keys({"ab", kKeyHome, kKeyRight}), "ab", 1},
        EditCase{"HomeAndEnd", keys({"abc", kKeyHome, kKeyEnd}), "abc", 3},
        EditCase{"CtrlEndErasesToEnd",
                 keys({"abcdef", kKeyHome, kKeyRight, kKeyRight, kKeyCtrlEnd}), "ab", 2},
        EditCase{"EscapeErasesLine", keys({"abc", kKeyLeft, kKeyEscape}), "", 0},
        EditCase{"CtrlLeftToWordStart", keys({"one two  three", kKeyCtrlLeft}), "one two  three",
                 9},
        EditCase{"CtrlLeftSkipsBlanks", keys({"one two  three", kKeyCtrlLeft, kKeyCtrlLeft}),
                 "one two  three", 4},
        EditCase{"CtrlLeftToStart", keys({"one two", kKeyCtrlLeft, kKeyCtrlLeft, kKeyCtrlLeft}),
                 "one two", 0},
        EditCase{"CtrlRightToNextWord",
                 keys({"one two  three", kKeyHome, kKeyCtrlRight, kKeyCtrlRight}), "one two  three",
                 9},
        EditCase{"CtrlRightToEnd", keys({"one two", kKeyHome, kKeyCtrlRight, kKeyCtrlRight}),
                 "one two", 7},
        EditCase{"TabToNextMultipleOfEight", keys({"ab", kKeyTab, "c"}), "ab      c", 9},
        EditCase{"TabAtMultipleWritesFullStop", keys({"abcdefgh", kKeyTab}), "abcdefgh        ",
                 16},
        EditCase{"TabOverwrites", keys({"abcdefghij", kKeyHome, kKeyRight, kKeyTab}), "a       ij",
                 8},
        EditCase{"KeysWithoutFunctionIgnored",
                 keys({"ab", kKeyUp, kKeyDown, kKeyPageUp, kKeyFunction, 1, 3, 0}), "ab", 2},
        EditCase{"HighBytesAreCharacters", keys({"\xc4\xff"}), "\xc4\xff", 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LineEditor, EnterFinishesInOverwriteMode) {
  LineEdit edit = run_keys(keys({"ab", kKeyInsert}));
  EXPECT_EQ(edit_line(edit, kKeyEnter), EditResult::kEntered);
  EXPECT_FALSE(edit.insert_mode);
  EXPECT_EQ(edit.text, "ab");
}

struct LimitCase {
  const char* name;
  std::vector<int> after_full;
  int bells;
  std::size_t length;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name << ": keys " << ::testing::PrintToString(c.after_full) << " on a full line ring "
      << c.bells << " time(s), leave " << c.length << " characters";
}

class FullLine : public ::testing::TestWithParam<LimitCase> {};

// A line of 255 characters takes no more; replacing one is still allowed.
TEST_P(FullLine, RingsInsteadOfGrowing) {
  const LimitCase& c = GetParam();
  std::vector<int> script(kMaxTypedLength, 'a');
  script.insert(script.end(), c.after_full.begin(), c.after_full.end());
  int bells = 0;
  const LineEdit edit = run_keys(script, &bells);
  EXPECT_EQ(bells, c.bells);
  EXPECT_EQ(edit.text.size(), c.length);
}

INSTANTIATE_TEST_SUITE_P(
    LineEditor, FullLine,
    ::testing::Values(LimitCase{"TypingAtEnd", keys({"bc"}), 2, 255},
                      LimitCase{"RightAtEnd", keys({kKeyRight}), 1, 255},
                      LimitCase{"TabAtEnd", keys({kKeyTab}), 1, 255},
                      LimitCase{"Inserting", keys({kKeyHome, kKeyInsert, "b"}), 1, 255},
                      LimitCase{"Overwriting", keys({kKeyHome, "b"}), 0, 255},
                      LimitCase{"AfterBackspace", keys({kKeyBackspace, "bc"}), 1, 255}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A Tab whose blanks do not all fit only sounds the bell.
TEST(LineEditor, TabNearTheLimitAddsAllItsBlanksOrNone) {
  const std::string a247(247, 'a'), a248(248, 'a'), a250(250, 'a'), a255(255, 'a');
  const struct {
    const char* name;
    std::vector<int> keys;
    int bells;
    std::size_t length;
  } cases[] = {
      {"at 250 characters", keys({a250.c_str(), kKeyTab}), 1, 250},
      {"at 248 characters", keys({a248.c_str(), kKeyTab}), 1, 248},
      {"at 247 characters", keys({a247.c_str(), kKeyTab}), 0, 248},
      {"overwriting a full line", keys({a255.c_str(), kKeyHome, kKeyTab}), 0, 255},
      {"overwriting into the end", keys({a250.c_str(), kKeyLeft, kKeyTab}), 1, 250},
      {"inserting into a full line", keys({a255.c_str(), kKeyHome, kKeyInsert, kKeyTab}), 1, 255},
  };
  for (const auto& c : cases) {
    int bells = 0;
    const LineEdit edit = run_keys(c.keys, &bells);
    EXPECT_EQ(bells, c.bells) << c.name;
    EXPECT_EQ(edit.text.size(), c.length) << c.name;
  }
}

TEST(LineEditor, LineFeedFinishesTheLineAsEnterDoes) {
  LineEdit edit = run_keys(keys({"ab", kKeyInsert}));
  EXPECT_EQ(edit_line(edit, kKeyLineFeed), EditResult::kEntered);
  EXPECT_FALSE(edit.insert_mode);
  EXPECT_EQ(edit.text, "ab");
}

TEST(LineEditor, ACharacterWithoutAGlyphRingsAndIsNotStored) {
  int bells = 0;
  const LineEdit edit =
      run_keys(keys({"ab", kKeyNoGlyph, "c", kKeyLeft, kKeyInsert, kKeyNoGlyph}), &bells);
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(edit.text, "abc");
  EXPECT_EQ(edit.cursor, 2u);
}

struct ItemCase {
  const char* line;
  std::optional<Text> item;
};
void PrintTo(const ItemCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.line)) << " gives "
      << ::testing::PrintToString(c.item);
}

class TypedItem : public ::testing::TestWithParam<ItemCase> {};

TEST_P(TypedItem, TakesTheOneItem) {
  EXPECT_EQ(typed_item(GetParam().line), GetParam().item) << '[' << GetParam().line << ']';
}

INSTANTIATE_TEST_SUITE_P(
    LineEditor, TypedItem,
    ::testing::Values(ItemCase{"", Text()}, ItemCase{"    ", Text()}, ItemCase{"abc", Text("abc")},
                      ItemCase{"  a b  ", Text("a b")}, ItemCase{"\"a, b\"", Text("a, b")},
                      ItemCase{"  \" x \"  ", Text(" x ")}, ItemCase{"\"open", Text("open")},
                      ItemCase{"\"\"", Text()}, ItemCase{"a\"b", Text("a\"b")},
                      ItemCase{"1,2", std::nullopt}, ItemCase{"1 ,", std::nullopt},
                      ItemCase{",", std::nullopt}, ItemCase{"\"ab\" x", std::nullopt},
                      ItemCase{"\"ab\",", std::nullopt}, ItemCase{"\tab", Text("\tab")}),
    [](const auto& param_info) { return testing::case_name(param_info.param.line); });

}  // namespace
}  // namespace qfn
