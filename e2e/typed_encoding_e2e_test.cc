// Keys typed in the terminal's own encoding: the same name typed on a UTF-8,
// a Latin-1 and a code page 437 terminal is stored as the same code page 437
// bytes, and a character code page 437 has no glyph for rings the bell and
// is not stored.
#include <gtest/gtest.h>

#include <string>

#include "testing/sample_board.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

struct TypedCase {
  const char* name;
  const char* encoding;  // QFN_ENCODING
  const char*
      typed;  // "café£½" in that encoding, with a character without a glyph where it has one
  bool rings;
};

std::ostream& operator<<(std::ostream& out, const TypedCase& c) { return out << c.name; }

class TypedName : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedName, IsStoredInCodePage437) {
  const TypedCase& c = GetParam();
  SampleBoard board;
  ChildSetup setup = board.program("rnkshr", {"/C"});
  setup.terminal = true;
  setup.env["TERM"] = "xterm-256color";
  setup.env["QFN_ENCODING"] = c.encoding;
  Child menu(setup);
  ASSERT_TRUE(menu.wait_for("Quit -> ", 10000)) << menu.output();
  menu.send("7\r");
  ASSERT_TRUE(menu.wait_for("(Blank for default):", 10000)) << menu.output();
  const std::size_t before = menu.output_size();
  menu.send(c.typed);
  menu.wait_quiet(100, 2000);
  EXPECT_EQ(menu.output().substr(before).find('\a') != std::string::npos, c.rings)
      << menu.output().substr(before);
  menu.send("\rQ\ry");
  ASSERT_EQ(menu.wait_exit(10000), 0) << menu.output();
  const std::string settings = read_file(board.file("rnkshr.cfg"));
  EXPECT_NE(settings.find("\r\ncaf\x82\x9c\xab\r\n"), std::string::npos) << settings;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, TypedName,
    ::testing::Values(TypedCase{"Utf8", "utf-8", "caf\xc3\xa9\xc2\xa3\xe2\x82\xac\xc2\xbd", true},
                      TypedCase{"Latin1", "latin1", "caf\xe9\xa3\xa4\xbd", true},
                      TypedCase{"Cp437", "cp437", "caf\x82\x9c\xab", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qfn::testing
