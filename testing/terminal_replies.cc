// What a terminal sends back, as the tests spell it.
#include "testing/terminal_replies.h"

#include "terminal/terminal_codes.h"

namespace qfn::testing {

std::string position_report(int row, int column) {
  return std::string(codes::kCsi) + std::to_string(row) + ';' + std::to_string(column) +
         codes::kPositionReportFinal;
}

std::string cursor_down(int rows) {
  std::string out(codes::kCsi);
  if (rows != 1) out += std::to_string(rows);
  return out + 'B';
}

}  // namespace qfn::testing
