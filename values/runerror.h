// RunError, the one way a service reports failure: a numbered error code.
//
// The one way a service reports failure: it raises a RunError carrying the
// numbered error code (1-255). What happens to it is decided by the program's
// error trap (program/program.h).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <utility>

namespace qfn {

// The codes the runtime raises. A RunError can carry any code from 1 to 255
// (a program may raise one of its own); these are the ones with a meaning.
enum class ErrorCode : int {
  kSyntaxError = 2,
  kReturnWithoutGosub = 3,
  kOutOfData = 4,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kDuplicateDefinition = 10,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kStringFormulaTooComplex = 16,
  kNoResume = 19,
  kResumeWithoutError = 20,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kCaseElseExpected = 39,
  kVariableRequired = 40,
  kFieldOverflow = 50,
  kInternalError = 51,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kFieldStatementActive = 56,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kCommunicationBufferOverflow = 69,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kAdvancedFeatureUnavailable = 73,
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The base of everything the runtime throws to leave a step: a raised
// error, a break, and program control's own endings and resumptions.
// run_program catches it, so none of them can end the process through
// std::terminate, wherever it is thrown.
struct Unwinding {};

struct RunError : Unwinding {
  RunError(ErrorCode error_code, std::uint32_t place, std::string failed_file = {},
           std::string log_note = {}, int status = 1)
      : code(error_code),
        location(place),
        file(std::move(failed_file)),
        note(std::move(log_note)),
        exit_status(status) {}

  ErrorCode code;
  // Stable identifier of the place that raised the error: the 32-bit FNV-1a
  // hash of "<base name of the source file>:<line>", so it does not depend
  // on where the program was built. The default error report shows it as
  // XXXX:XXXX.
  std::uint32_t location;
  // The file the failing operation worked on, as the program named it;
  // empty when the failure concerns no file. Filled in by the record files.
  std::string file;
  // What the operator's log adds where the code and the file alone would
  // mislead ("the board is busy: ..."); empty otherwise.
  std::string note;
  // The exit status when this error ends the program: 1, or 75 (EX_TEMPFAIL,
  // "try again later") for a failure that a later run may not meet.
  int exit_status;
};

// The operator asked to stop (Ctrl+C at a key or line prompt) or the input
// went away while the program waited for it. Ends the program through the
// break ending; never trapped.
struct BreakRequest : Unwinding {
  explicit BreakRequest(bool ended = false) : input_ended(ended) {}
  bool input_ended;  // no key came because the input is at its end
};

// Throws RunError{code, location of `where`}; the caller's place by default.
[[noreturn]] void raise_error(ErrorCode code,
                              std::source_location where = std::source_location::current());
// The same, for a failure on the file `file`.
[[noreturn]] void raise_error(ErrorCode code, const std::string& file,
                              std::source_location where = std::source_location::current());
// The same, with a note for the log and an exit status of its own.
[[noreturn]] void raise_noted_error(ErrorCode code, const std::string& note, int exit_status,
                                    std::source_location where = std::source_location::current());

constexpr int code_number(ErrorCode code) { return static_cast<int>(code); }

}  // namespace qfn
