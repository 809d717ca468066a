// How the truncator sorts its command line: a switch, a refused word, or a truncation.
#include "truncator/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "values/text.h"

namespace qfn {
namespace {

constexpr std::string_view kUsage = "usage: rnkshr [/C | /CONFIG | --help | --version]";

// The argument as the command tail has it: leading blanks dropped, upper-cased.
std::string as_tail(const std::string& arg) {
  const auto first = arg.find_first_not_of(' ');
  return upper_case(first == std::string::npos ? std::string() : arg.substr(first));
}

bool looks_like_switch(const std::string& arg) {
  const std::string tail = as_tail(arg);
  return !tail.empty() && (tail[0] == '-' || tail[0] == '/');
}

bool is_switch(const std::string& arg) {
  constexpr std::array<std::string_view, 6> kSwitches{"/C", "/CONFIG", "--HELP",
                                                      "-H", "/?",      "--VERSION"};
  return std::ranges::find(kSwitches, as_tail(arg)) != kSwitches.end();
}

}  // namespace

std::optional<std::string> command_line_refusal(const std::vector<std::string>& args) {
  const auto first_switch = std::ranges::find_if(args, looks_like_switch);
  if (first_switch == args.end()) return std::nullopt;
  if (!is_switch(*first_switch)) {
    return "rnkshr: unknown option '" + *first_switch + "'; " + std::string(kUsage);
  }
  if (args.size() > 1) {
    const std::string& other = first_switch == args.begin() ? args[1] : args[0];
    return "rnkshr: '" + *first_switch + "' takes no other argument ('" + other + "'); " +
           std::string(kUsage);
  }
  return std::nullopt;
}

}  // namespace qfn
