// Fuzz target text_values: numbers parsed from any text, and number texts read back.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "testing/fuzz_entries.h"
#include "values/number_text.h"
#include "values/runerror.h"
#include "values/text.h"

namespace qfn::fuzz {
namespace {

using testing::require;

constexpr std::size_t kNumberWindow = 255;

// The value, or the error code raised instead.
struct Parsed {
  double value = 0;
  int code = 0;
  bool operator==(const Parsed&) const = default;
};

Parsed parse(const Text& text) {
  try {
    return {parse_number(text), 0};
  } catch (const RunError& error) {
    return {0, code_number(error.code)};
  }
}

// Bytes past the window that starts after the leading blanks (and after a
// based prefix) never take part in the value.
Text cut_to_window(const Text& text) {
  std::size_t at = text.find_first_not_of(" \t\n");
  if (at == Text::npos) return text;
  if (text[at] == '&') {
    ++at;
    if (at < text.size() && std::strchr("HhOo", text[at])) ++at;
  }
  return text.substr(0, at + kNumberWindow);
}

void check_parse(const Text& text) {
  const Parsed parsed = parse(text);
  require(parsed.code == 0 || parsed.code == 6 || parsed.code == 13,
          "parse_number raised " + std::to_string(parsed.code));
  require(std::isfinite(parsed.value), "parse_number gave a value that is not finite");
  require(parse(text) == parsed, "parse_number gave two answers");
  require(parse(cut_to_window(text)) == parsed, "bytes past the 255-byte window changed the value");
  if (parsed.code != 0) return;
  require(std::isfinite(to_single(parsed.value)), "to_single gave a value that is not finite");
  try {
    const int whole = to_integer(parsed.value);
    require(whole >= -32768 && whole <= 32767, "to_integer left the 16-bit range");
    require(std::fabs(whole - parsed.value) <= 0.5, "to_integer is not the nearest integer");
  } catch (const RunError& error) {
    require(error.code == ErrorCode::kOverflow,
            "to_integer raised " + std::to_string(code_number(error.code)));
    require(!(std::fabs(parsed.value) < 32767.5), "to_integer raised 6 for a 16-bit value");
  }
}

// number_text of a finite float is a sign position, digits and a blank, and
// reads back as the same value to 7 significant digits.
void check_number_text(float value) {
  if (!std::isfinite(value)) return;
  const Text text = number_text(value);
  require(text.size() >= 3 && text.size() <= 15,
          "number_text length " + std::to_string(text.size()));
  require(text.front() == (value < 0 ? '-' : ' '), "number_text sign position");
  require(text.back() == ' ', "number_text without its trailing blank");
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    require(std::strchr("0123456789.E+-", text[i]) != nullptr, "number_text holds " + text);
  }
  const Parsed back = parse(text);
  require(back.code == 0, "number_text " + text + " does not read back");
  // Half a unit of the 7th digit, then half a unit of the float it lands on.
  const double tolerance = std::fabs(static_cast<double>(value)) * 6e-7 +
                           static_cast<double>(std::numeric_limits<float>::denorm_min());
  require(std::fabs(to_single(back.value) - static_cast<double>(value)) <= tolerance,
          "number_text " + text + " reads back as another value");
}

}  // namespace

// parse_number over any text; number_text of any float read back.
void text_values(const std::uint8_t* data, std::size_t size) {
  check_parse(Text(reinterpret_cast<const char*>(data), size));
  if (size >= sizeof(float)) {
    float value;
    std::memcpy(&value, data, sizeof value);
    check_number_text(value);
  }
}

const testing::RegisteredFuzzTarget kRegistered{"text_values", text_values};

}  // namespace qfn::fuzz
