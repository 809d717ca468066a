// How a RunError is raised with its code and a location the same in every build.
#include "values/runerror.h"

#include <string>
#include <string_view>

namespace qfn {
namespace {

// Only the base name takes part, so that the same failing step shows the
// same address whichever directory the program was built in.
std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  return hash;
}

std::uint32_t location_of(std::source_location where) {
  return fnv1a(std::string(base_name(where.file_name())) + ":" + std::to_string(where.line()));
}

}  // namespace

void raise_error(ErrorCode code, std::source_location where) {
  throw RunError(code, location_of(where));
}

void raise_error(ErrorCode code, const std::string& file, std::source_location where) {
  throw RunError(code, location_of(where), file);
}

void raise_noted_error(ErrorCode code, const std::string& note, int exit_status,
                       std::source_location where) {
  throw RunError(code, location_of(where), {}, note, exit_status);
}

}  // namespace qfn
