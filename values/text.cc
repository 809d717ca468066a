// How text values are joined, trimmed, cut, parsed as numbers and made from the clock.
#include "values/text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "values/runerror.h"

namespace qfn {

Text concat(const Text& a, const Text& b) {
  if (a.size() + b.size() > kMaxTextLength) raise_error(ErrorCode::kIllegalFunctionCall);
  Text result;
  result.reserve(a.size() + b.size());
  result.append(a).append(b);
  return result;
}

// std::char_traits<char> orders bytes as unsigned char, which is the order
// wanted here, bytes above 127 after the plain ones.

char upper_case(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte;
}

Text upper_case(std::string_view text) {
  Text result(text);
  for (char& byte : result) byte = upper_case(byte);
  return result;
}

Text trim_left(const Text& text) {
  const auto first = text.find_first_not_of(' ');
  return first == Text::npos ? Text() : text.substr(first);
}

Text trim_both(const Text& text) { return trim_left(trim_right(text)); }

Text trim_right(const Text& text) {
  const auto last = text.find_last_not_of(' ');
  return last == Text::npos ? Text() : text.substr(0, last + 1);
}

Text left_part(const Text& text, int n) {
  if (n < 0) raise_error(ErrorCode::kIllegalFunctionCall);
  return text.substr(0, static_cast<std::size_t>(n));
}

Text char_of_code(int code) {
  if (code < 0 || code > 255) raise_error(ErrorCode::kIllegalFunctionCall);
  return Text(1, static_cast<char>(code));
}

Text repeat_char(int count, int code) {
  if (count < 0) raise_error(ErrorCode::kIllegalFunctionCall);
  return Text(static_cast<std::size_t>(count), static_cast<char>(code & 0xFF));
}

namespace {

// A number is read from at most this many bytes.
constexpr std::size_t kNumberWindow = 255;
constexpr std::size_t kMantissaDigits = 18;
constexpr int kExponentLimit = 32767;

// What a type mark has to check about the number in front of it.
struct NumberShape {
  double value = 0;
  bool has_digit = false;
  bool whole_form = true;  // no decimal point and no exponent
};

void check_type_mark(char mark, const NumberShape& shape) {
  if (mark != '%' && mark != '&') return;  // "#" and "!" ask nothing
  const bool fits = mark == '%' ? shape.value >= -32768 && shape.value <= 32767
                                : shape.value >= -2147483648.0 && shape.value <= 2147483647.0;
  if (!shape.has_digit || !shape.whole_form || !fits) raise_error(ErrorCode::kTypeMismatch);
}

int digit_value(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return 99;
}

// `window` starts right after the "&" prefix (and its H or O).
double parse_based(std::string_view window, int base) {
  std::size_t at = 0;
  bool negative = false;
  if (at < window.size() && (window[at] == '+' || window[at] == '-')) {
    negative = window[at] == '-';
    ++at;
  }
  std::uint32_t digits = 0;  // wraps for overlong numbers, which is allowed
  NumberShape shape;
  while (at < window.size() && digit_value(window[at]) < base) {
    digits = digits * static_cast<std::uint32_t>(base) +
             static_cast<std::uint32_t>(digit_value(window[at]));
    shape.has_digit = true;
    ++at;
  }
  if (negative) digits = 0u - digits;
  auto value = static_cast<std::int32_t>(digits);
  const bool wide_mark = at < window.size() && window[at] == '&';
  // Up to 65535 the digits are a 16-bit pattern: &HFFFF is -1.
  if (value >= 0 && value <= 65535 && !wide_mark) value = static_cast<std::int16_t>(value);
  shape.value = value;
  if (at < window.size()) check_type_mark(window[at], shape);
  return shape.value;
}

// Reads a decimal number, skipping the blanks, tabs, line feeds and
// carriage returns that may stand anywhere in it.
struct DecimalCursor {
  std::string_view window;
  std::size_t at = 0;

  // The next byte that counts, or -1 at the end of the window.
  int peek() {
    while (at < window.size() &&
           (window[at] == ' ' || window[at] == '\t' || window[at] == '\n' || window[at] == '\r')) {
      ++at;
    }
    return at < window.size() ? static_cast<unsigned char>(window[at]) : -1;
  }
  bool take(char byte) {
    if (peek() != static_cast<unsigned char>(byte)) return false;
    ++at;
    return true;
  }
  // An optional "+" or "-"; true for "-".
  bool take_sign() {
    if (take('-')) return true;
    take('+');
    return false;
  }
  int take_digit() {
    const int byte = peek();
    if (byte < '0' || byte > '9') return -1;
    ++at;
    return byte - '0';
  }
};

// The value is built as the exact decimal text "<mantissa>e<exponent>" and
// left to strtod, which rounds it correctly to double precision.
double parse_decimal(std::string_view window) {
  DecimalCursor in{window};
  const bool negative = in.take_sign();

  NumberShape shape;
  std::string mantissa;  // significant digits, no leading zeros
  long scale = 0;        // value = mantissa * 10^scale
  bool after_point = false;
  for (;;) {
    if (!after_point && in.take('.')) {
      after_point = true;
      shape.whole_form = false;
      continue;
    }
    const int digit = in.take_digit();
    if (digit < 0) break;
    shape.has_digit = true;
    if (mantissa.empty() && digit == 0) {
      if (after_point) --scale;  // the zeros of .005 shift the digits to come
    } else if (mantissa.size() < kMantissaDigits) {
      mantissa.push_back(static_cast<char>('0' + digit));
      if (after_point) --scale;
    } else if (!after_point) {
      ++scale;  // past the mantissa a digit before the point still counts
    }
  }

  long exponent = 0;
  if (in.take('E') || in.take('e') || in.take('D') || in.take('d')) {
    shape.whole_form = false;
    const bool exponent_negative = in.take_sign();
    for (int digit = in.take_digit(); digit >= 0; digit = in.take_digit()) {
      if (exponent * 10 + digit <= kExponentLimit) exponent = exponent * 10 + digit;
    }
    if (exponent_negative) exponent = -exponent;
  }

  if (!mantissa.empty()) {
    const std::string exact = mantissa + "e" + std::to_string(scale + exponent);
    errno = 0;
    const double magnitude = std::strtod(exact.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(magnitude)) raise_error(ErrorCode::kOverflow);
    shape.value = negative ? -magnitude : magnitude;
  }
  if (const int mark = in.peek(); mark >= 0) check_type_mark(static_cast<char>(mark), shape);
  return shape.value;
}

}  // namespace

double parse_number(const Text& text) {
  const std::string_view all(text);
  std::size_t at = 0;
  while (at < all.size() && (all[at] == ' ' || all[at] == '\t' || all[at] == '\n')) ++at;
  if (at < all.size() && all[at] == '&') {
    ++at;
    int base = 8;
    if (at < all.size() && (all[at] == 'H' || all[at] == 'h')) {
      base = 16;
      ++at;
    } else if (at < all.size() && (all[at] == 'O' || all[at] == 'o')) {
      ++at;
    }
    return parse_based(all.substr(at, kNumberWindow), base);
  }
  return parse_decimal(all.substr(at, kNumberWindow));
}

// Beyond the single-precision range the nearest value is the largest one.
float to_single(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::max();
  if (value < -kLargest) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

int to_integer(double value) {
  // Far outside the range (or not a number): nothing to round.
  if (!(std::fabs(value) < 65536)) raise_error(ErrorCode::kOverflow);
  // Halves go to the even neighbour. Worked out here rather than by the
  // maths library, which the programs then need not load at all; the
  // fraction is exact for magnitudes this small.
  int rounded = static_cast<int>(value);
  const double fraction = value - rounded;
  if (fraction > 0.5 || (fraction == 0.5 && rounded % 2 != 0)) ++rounded;
  if (fraction < -0.5 || (fraction == -0.5 && rounded % 2 != 0)) --rounded;
  if (rounded < -32768 || rounded > 32767) raise_error(ErrorCode::kOverflow);
  return rounded;
}

namespace {

Text two_digits(int value) {
  return Text{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

Text date_text(const LocalTime& now) {
  return two_digits(now.month) + "-" + two_digits(now.day) + "-" + two_digits(now.year / 100) +
         two_digits(now.year % 100);
}

Text time_text(const LocalTime& now) {
  int hour = now.hour;
  int minute = now.minute;
  int second = now.second + (now.hundredths >= 50 ? 1 : 0);
  if (second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      ++hour;  // not wrapped: the last half second of the day reads 24:00:00
    }
  }
  return two_digits(hour) + ":" + two_digits(minute) + ":" + two_digits(second);
}

Text date_text() { return date_text(read_clock()); }
Text time_text() { return time_text(read_clock()); }

}  // namespace qfn
