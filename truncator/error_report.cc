#include "truncator/error_report.h"

#include <array>

#include "common/maker_notice.h"
#include "common/number_text.h"
#include "common/screen.h"

namespace qfn {
namespace {

struct ReportRow {
  int code;
  const char* message;
};

// Worded for the sysop rather than the programmer, so several texts differ
// from the default error report's. Mind the row for code 2: its line
// begins with 9.
constexpr std::array<ReportRow, 34> kReportTable{{
    {54, "54 Bad file mode"},
    {64, "64 Bad file name"},
    {52, "52 Bad file number"},
    {63, "63 Bad record number"},
    {59, "59 Bad record length"},
    {25, "25 Device fault"},
    {57, "57 Device I/O error"},
    {24, "24 Device timeout"},
    {68, "68 Device unavailable"},
    {61, "61 Disk full"},
    {72, "72 Disk media error"},
    {71, "71 Disk not ready"},
    {70, "70 Permission denied - Check to see if program files are read only"},
    {11, "11 Program attempted to divide by zero"},
    {10, "10 Duplicate definition"},
    {50, "50 Field overflow"},
    {58, "58 File already exists"},
    {55, "55 File already open"},
    {53, "53 File not found"},
    {62, "62 Input past end of file (Corrupt/incomplete file)"},
    {51, "51 Internal error"},
    {7, "7 Out of memory"},
    {14, "14 Out of string space"},
    {6, "6 String overflow (Your input was too many characters in legnth)"},
    {75, "75 Path/file access error"},
    {76, "76 Path not found"},
    {16, "16 String formula too complex"},
    {9, "9 Subscript out of range"},
    {2, "9 Syntax error"},
    {67, "67 Too many files"},
    {13, "13 Type mismatch"},
    {40, "40 Variable required"},
    {27, "27 Out of printer paper"},
    {4, "4 Out of data"},
}};

// A missing source file is by far the commonest failure, so its report
// says which files the truncator looks for.
constexpr int kFileNotFound = 53;

void print_unknown_code(Console& console, int code) {
  print_line(console, "ERROR UNKNOWN!");
  print_text(console, "ERROR CODE ->");
  print_line(console, number_text(code));
  print_line(console, "");
  print_line(console, "Report the above error code to Quillfen Systems. ");
  print_line(console, "See README.TXT for more information");
}

}  // namespace

std::vector<Text> report_message(int code) {
  for (const ReportRow& row : kReportTable) {
    if (row.code != code) continue;
    if (code == kFileNotFound) {
      return {row.message, "Make sure YEARLY.ANS, YEARLY.ASC, MONTHLY.ANS, and MONTHLY.ASC",
              "are in the same directory as RNKSHR.EXE."};
    }
    return {row.message};
  }
  return {};
}

void error_report(Runtime& rt) {
  Console& console = rt.console;
  set_colour(console, 12);
  print_line(console, "");
  print_line(console, "The following error(s) have been detected:");
  print_line(console, "");
  const int code = error_code(rt);
  const std::vector<Text> message = report_message(code);
  if (message.empty()) print_unknown_code(console, code);
  for (const Text& line : message) print_line(console, line);
  set_colour(console, 7);
  print_line(console, "");
  print_line(console, "For more information, see README.TXT");
  print_line(console, kMakerNotice);
  end_program_after_error(rt);
}

}  // namespace qfn
