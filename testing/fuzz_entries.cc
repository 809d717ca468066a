#include "testing/fuzz_entries.h"

namespace qfn::testing {

void require(bool holds, const std::string& what) {
  if (!holds) throw FuzzViolation{what};
}

}  // namespace qfn::testing
