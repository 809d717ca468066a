// How a number's text is written: sign position, seven significant digits, a blank.
#include "values/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qfn {
namespace {

constexpr int kSignificantDigits = 7;

// Enough fraction digits for printf to write any float's exact decimal
// value (the smallest subnormal has 105 significant digits).
constexpr int kExactDigits = 120;

// The magnitude rounded to 7 significant digits, trailing zeros dropped:
// digits d1..dn and the power of ten of dn.
struct RoundedDigits {
  std::string digits;
  int last_power = 0;
};

RoundedDigits round_to_single_digits(float magnitude) {
  if (magnitude == 0) return {"0", 0};
  char exact[kExactDigits + 16];
  std::snprintf(exact, sizeof exact, "%.*e", kExactDigits, static_cast<double>(magnitude));
  // exact is "d.ddd...e<power>"
  std::string digits(1, exact[0]);
  digits.append(exact + 2, kSignificantDigits - 1);
  const char first_dropped = exact[1 + kSignificantDigits];
  const char* power_text = std::strchr(exact, 'e') + 1;
  int power = std::atoi(power_text);

  if (first_dropped >= '5') {
    int at = kSignificantDigits - 1;
    while (at >= 0 && digits[at] == '9') digits[at--] = '0';
    if (at >= 0) {
      ++digits[at];
    } else {
      digits.insert(digits.begin(), '1');  // 9999999.5 became 10000000
      digits.pop_back();
      ++power;
    }
  }
  const auto last = digits.find_last_not_of('0');
  digits.erase(last + 1);
  return {digits, power - static_cast<int>(digits.size()) + 1};
}

Text digits_form(const RoundedDigits& rounded) {
  const std::string& d = rounded.digits;
  const int n = static_cast<int>(d.size());
  const int e = rounded.last_power;
  if (std::abs(e) <= kSignificantDigits && n + e <= kSignificantDigits) {
    if (e >= 0) return d + std::string(e, '0');
    if (n + e > 0) return d.substr(0, n + e) + "." + d.substr(n + e);
    Text fraction(1, '.');
    fraction.append(static_cast<std::size_t>(-(n + e)), '0');
    return fraction + d;
  }
  const int power = e + n - 1;
  Text form = d.substr(0, 1);
  if (n > 1) {
    form += '.';
    form += d.substr(1);
  }
  form += power < 0 ? "E-" : "E+";
  const int magnitude = std::abs(power);
  if (magnitude < 10) form += '0';
  return form + std::to_string(magnitude);
}

// A sign or a blank in front, a blank behind. Built by appending: GCC 12
// at -O3 warns falsely (-Wrestrict) about a literal joined to a temporary.
Text signed_form(bool negative, const Text& magnitude) {
  Text text(1, negative ? '-' : ' ');
  text += magnitude;
  text += ' ';
  return text;
}

}  // namespace

Text number_text(float value) {
  return signed_form(value < 0, digits_form(round_to_single_digits(std::fabs(value))));
}

Text number_text(int value) {
  const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  return signed_form(value < 0, std::to_string(magnitude));
}

}  // namespace qfn
