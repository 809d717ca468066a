// How a case's text is spelled as a test name.
#include "testing/case_name.h"

#include <cstdio>

namespace qfn::testing {
namespace {

// Turns text into a test name one byte at a time. ASCII letters and digits pass through; any other
// byte is looked up in a table of spelled names, where a null result sends it on to a hex form.
const char* character_name(char c) {
  switch (c) {
    case ' ':
      return "_";
    case '\t':
      return "Tab";
    case '"':
      return "Quote";
    case ',':
      return "Comma";
    case '.':
      return "Dot";
    case '-':
      return "Minus";
    case ':':
      return "Colon";
    case '\\':
      return "Backslash";
    case '/':
      return "Slash";
    default:
      return nullptr;
  }
}

}  // namespace

std::string case_name(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z')) {
      name += c;
    } else if (const char* spelled = character_name(c)) {
      name += spelled;
    } else {
      char hex[4];
      // The byte must be unsigned here: 0xC3 gives "xC3", which with its terminator fills the four
      // chars exactly, while a sign-extended value would be cut to "xFF".
      std::snprintf(hex, sizeof hex, "x%02X", byte);
      name += hex;
    }
  }
  return name;
}

}  // namespace qfn::testing
