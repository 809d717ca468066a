// How the truncator's error report words each code for the sysop and ends the program.
#include "truncator/error_report.h"

#include <array>

#include "console/screen.h"
#include "program/error_log.h"
#include "values/maker_notice.h"
#include "values/number_text.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// The number that is shown belongs to the message text and is not derived from code, so a change
// to one does not reach the other.
struct ReportRow {
  ErrorCode code;
  const char* message;
};

// Worded for the sysop rather than the programmer, so several texts differ
// from the default error report's. Mind the row for code 2: its line
// begins with 9.
constexpr std::array<ReportRow, 34> kReportTable{{
    {ErrorCode::kBadFileMode, "54 Bad file mode"},
    {ErrorCode::kBadFileName, "64 Bad file name"},
    {ErrorCode::kBadFileNameOrNumber, "52 Bad file number"},
    {ErrorCode::kBadRecordNumber, "63 Bad record number"},
    {ErrorCode::kBadRecordLength, "59 Bad record length"},
    {ErrorCode::kDeviceFault, "25 Device fault"},
    {ErrorCode::kDeviceIoError, "57 Device I/O error"},
    {ErrorCode::kDeviceTimeout, "24 Device timeout"},
    {ErrorCode::kDeviceUnavailable, "68 Device unavailable"},
    {ErrorCode::kDiskFull, "61 Disk full"},
    {ErrorCode::kDiskMediaError, "72 Disk media error"},
    {ErrorCode::kDiskNotReady, "71 Disk not ready"},
    {ErrorCode::kPermissionDenied,
     "70 Permission denied - Check to see if program files are read only"},
    {ErrorCode::kDivisionByZero, "11 Program attempted to divide by zero"},
    {ErrorCode::kDuplicateDefinition, "10 Duplicate definition"},
    {ErrorCode::kFieldOverflow, "50 Field overflow"},
    {ErrorCode::kFileAlreadyExists, "58 File already exists"},
    {ErrorCode::kFileAlreadyOpen, "55 File already open"},
    {ErrorCode::kFileNotFound, "53 File not found"},
    {ErrorCode::kInputPastEnd, "62 Input past end of file (Corrupt/incomplete file)"},
    {ErrorCode::kInternalError, "51 Internal error"},
    {ErrorCode::kOutOfMemory, "7 Out of memory"},
    {ErrorCode::kOutOfStringSpace, "14 Out of string space"},
    {ErrorCode::kOverflow, "6 String overflow (Your input was too many characters in legnth)"},
    {ErrorCode::kPathFileAccessError, "75 Path/file access error"},
    {ErrorCode::kPathNotFound, "76 Path not found"},
    {ErrorCode::kStringFormulaTooComplex, "16 String formula too complex"},
    {ErrorCode::kSubscriptOutOfRange, "9 Subscript out of range"},
    {ErrorCode::kSyntaxError, "9 Syntax error"},
    {ErrorCode::kTooManyFiles, "67 Too many files"},
    {ErrorCode::kTypeMismatch, "13 Type mismatch"},
    {ErrorCode::kVariableRequired, "40 Variable required"},
    {ErrorCode::kOutOfPaper, "27 Out of printer paper"},
    {ErrorCode::kOutOfData, "4 Out of data"},
}};

void print_unknown_code(Console& console, int code) {
  print_line(console, "ERROR UNKNOWN!");
  // No line end here, so that the number follows on the same line: code 5 shows as "ERROR CODE ->
  // 5 ", with number_text supplying the blanks around it.
  print_text(console, "ERROR CODE ->");
  print_line(console, number_text(code));
  print_line(console, "");
  print_line(console, "Report the above error code to Quillfen Systems. ");
  print_line(console, "See README.TXT for more information");
}

}  // namespace

std::vector<Text> report_message(int code) {
  for (const ReportRow& row : kReportTable) {
    if (code_number(row.code) != code) continue;
    // A missing source file is by far the commonest failure, so its report
    // says which files the truncator looks for.
    if (row.code == ErrorCode::kFileNotFound) {
      return {row.message, "Make sure YEARLY.ANS, YEARLY.ASC, MONTHLY.ANS, and MONTHLY.ASC",
              "are in the same directory as RNKSHR.EXE."};
    }
    return {row.message};
  }
  // Reached for a number without a row, such as 5 or 255.
  return {};
}

Text report_log_line(int code, const Text& file, const std::string& note, const LocalTime& at) {
  const std::vector<Text> message = report_message(code);
  Text text = message.empty() ? Text("ERROR UNKNOWN!")
                              : message.front().substr(message.front().find(' ') + 1);
  return error_message(code, text, file, note) + " at " + log_time_text(at);
}

void error_report(Runtime& rt) {
  log_error(rt, report_log_line(error_code(rt), error_file(rt), error_note(rt), read_clock()));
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
