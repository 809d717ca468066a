// How the fuzz targets are listed and a broken property is raised.
#include "testing/fuzz_entries.h"

namespace qfn::testing {
namespace {

std::vector<FuzzTarget>& targets() {
  // Made on first use, because registrations in other files may run before this file's own statics
  // exist.
  static std::vector<FuzzTarget> list;
  return list;
}

}  // namespace

const std::vector<FuzzTarget>& fuzz_targets() { return targets(); }

RegisteredFuzzTarget::RegisteredFuzzTarget(const char* name, FuzzEntry entry) {
  targets().push_back({name, entry});
}

void require(bool holds, const std::string& what) {
  if (!holds) throw FuzzViolation{what};
}

void require(bool holds, const char* what) {
  if (!holds) throw FuzzViolation{what};
}

}  // namespace qfn::testing
