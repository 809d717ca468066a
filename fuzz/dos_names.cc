// Fuzz target dos_names: any name refused with its code, or a well-formed full name.
#include "files/dos_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testing/fuzz_entries.h"
#include "testing/memory_files.h"
#include "values/runerror.h"
#include "values/text.h"

namespace qfn::fuzz {
namespace {

using testing::require;

constexpr std::size_t kMaxFullName = 129;

bool is_drive(const Text& name) { return name.size() >= 2 && name[1] == ':'; }

bool is_absolute(const Text& name) {
  const std::size_t at = is_drive(name) ? 2 : 0;
  return at < name.size() && (name[at] == '\\' || name[at] == '/');
}

std::vector<std::string> parts_of(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
    if (end > start) parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool starts_with_parts(const std::vector<std::string>& parts,
                       const std::vector<std::string>& start) {
  return !start.empty() && start.size() <= parts.size() &&
         std::equal(start.begin(), start.end(), parts.begin());
}

// The name's own last part, before "." and ".." are worked out.
std::string given_last_part(const Text& name) {
  const std::size_t end = name.find_last_not_of("\\/");
  if (end == Text::npos) return "";
  const std::size_t separator = name.find_last_of("\\/", end);
  const std::size_t start = separator == Text::npos ? 0 : separator + 1;
  return name.substr(start, end - start + 1);
}

// One part of a name as it will be created: the 8.3 form. Wildcards are
// refused in the part the name ends with.
void check_own_part(const std::string& part, bool last) {
  require(!part.empty() && part[0] != '.', "a part that is empty or begins with a dot: " + part);
  const std::size_t dot = part.find('.');
  require(part.find('.', dot == std::string::npos ? part.size() : dot + 1) == std::string::npos,
          "two dots in one part: " + part);
  require((dot == std::string::npos ? part.size() : dot) <= 8,
          "a base name past 8 characters: " + part);
  require(dot == std::string::npos || part.size() - dot - 1 <= 3,
          "an extension past 3 characters: " + part);
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte >= 32 && !std::strchr("\"+,:;<=>[]|\\/", byte),
            "a forbidden character kept: " + part);
    require(!last || (c != '*' && c != '?'), "a wildcard in the last part: " + part);
  }
}

}  // namespace

// The drive-letter name rules.
void dos_names(const std::uint8_t* data, std::size_t size) {
  const Text name(reinterpret_cast<const char*>(data), size);
  // Names are checked against a fixed working directory, not wherever the
  // fuzzer happens to run.
  testing::MemoryFiles host;
  DosPath path;
  try {
    path = parse_dos_name(host, name);
  } catch (const RunError& error) {
    const int code = code_number(error.code);
    require(code == 52 || code == 64 || code == 68,
            "parse_dos_name raised " + std::to_string(code));
    require(code != 52 || name.empty(), "52 for a name that is not empty");
    return;
  }
  const std::string& full = path.full_name;
  // Only an absolute name may stand on a drive other than C.
  require(full.size() >= 3 && full[1] == ':' && full[2] == '\\' &&
              (full[0] == 'C') == !path.other_drive,
          "a full name on the wrong drive: " + full);
  require(full.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos,
          "small letters in a full name: " + full);
  require(path.host_parts <= path.parts.size(), "more working-directory parts than parts");
  const std::string last = given_last_part(name);
  const bool ends_in_a_part = last != "." && last != "..";
  for (std::size_t i = path.host_parts; i < path.parts.size(); ++i) {
    check_own_part(path.parts[i], ends_in_a_part && i + 1 == path.parts.size());
  }

  if (!is_absolute(name)) return;
  // An absolute name takes working-directory parts only where it spells the
  // working directory out, as it is spelled, from its start; those parts
  // keep their long form and do not count towards the 129 characters.
  const std::vector<std::string> working = parts_of(host.cwd);
  require(path.host_parts == 0 ||
              starts_with_parts(parts_of(name.substr(is_drive(name) ? 2 : 0)), working),
          "an absolute name took working-directory parts it does not spell out");
  require(path.host_parts <= working.size() &&
              std::equal(path.parts.begin(),
                         path.parts.begin() + static_cast<std::ptrdiff_t>(path.host_parts),
                         working.begin()),
          "an absolute name took other parts than the working directory's");
  std::size_t own_start = 2;
  for (std::size_t i = 0; i < path.host_parts; ++i) {
    own_start = std::min(full.find('\\', own_start + 1), full.size());
  }
  require(full.size() - own_start + 2 <= kMaxFullName, "a full name past 129 characters: " + full);
  // The full name is itself a name that reaches the same file, unless a
  // wildcard in a directory part ("\A*\.") has come to stand last, or it is
  // too long to be given unless the working directory is spelled as it is.
  if (full.find_first_of("*?") != std::string::npos || full.size() > kMaxFullName) return;
  const DosPath again = parse_dos_name(host, full);
  require(again.full_name == full, "the full name " + full + " reads as " + again.full_name);
  require(again.parts.size() == path.parts.size(), "the full name has other parts");
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    require(upper_case(again.parts[i]) == upper_case(path.parts[i]),
            "the full name has other parts");
  }
}

const testing::RegisteredFuzzTarget kRegistered{"dos_names", dos_names};

}  // namespace qfn::fuzz
