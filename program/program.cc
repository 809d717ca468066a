// How run_program runs a main step and handles its error trap, endings and commands.
#include "program/program.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "console/screen_handover.h"
#include "files/dos_names.h"
#include "platform/child_process.h"
#include "platform/environment.h"
#include "platform/exit_signals.h"
#include "platform/standard_files.h"
#include "program/board_owner.h"
#include "program/error_log.h"
#include "terminal/cp437.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// Thrown by end_program / resume_at and caught only by run_program.
struct ProgramEnd : Unwinding {
  explicit ProgramEnd(int exit_status) : status(exit_status) {}
  int status;
};
struct Resumption : Unwinding {
  explicit Resumption(Step next) : step(std::move(next)) {}
  Step step;
};

constexpr std::size_t kMaxCommandLength = 124;
// Long enough for keys of the moment that ended the program to arrive, so
// that they are discarded and not taken as the answer to the prompt.
constexpr auto kKeyPromptPause = std::chrono::milliseconds(200);

struct DefaultText {
  ErrorCode code;
  const char* text;
};
constexpr DefaultText kDefaultTexts[] = {
    {ErrorCode::kSyntaxError, "Syntax error"},
    {ErrorCode::kReturnWithoutGosub, "RETURN without GOSUB"},
    {ErrorCode::kOutOfData, "Out of DATA"},
    {ErrorCode::kIllegalFunctionCall, "Illegal function call"},
    {ErrorCode::kOverflow, "Overflow"},
    {ErrorCode::kOutOfMemory, "Out of memory"},
    {ErrorCode::kSubscriptOutOfRange, "Subscript out of range"},
    {ErrorCode::kDuplicateDefinition, "Duplicate definition"},
    {ErrorCode::kDivisionByZero, "Division by zero"},
    {ErrorCode::kTypeMismatch, "Type mismatch"},
    {ErrorCode::kOutOfStringSpace, "Out of string space"},
    {ErrorCode::kStringFormulaTooComplex, "String formula too complex"},
    {ErrorCode::kNoResume, "No RESUME"},
    {ErrorCode::kResumeWithoutError, "RESUME without error"},
    {ErrorCode::kDeviceTimeout, "Device timeout"},
    {ErrorCode::kDeviceFault, "Device fault"},
    {ErrorCode::kOutOfPaper, "Out of paper"},
    {ErrorCode::kCaseElseExpected, "CASE ELSE expected"},
    {ErrorCode::kVariableRequired, "Variable required"},
    {ErrorCode::kFieldOverflow, "FIELD overflow"},
    {ErrorCode::kInternalError, "Internal error"},
    {ErrorCode::kBadFileNameOrNumber, "Bad file name or number"},
    {ErrorCode::kFileNotFound, "File not found"},
    {ErrorCode::kBadFileMode, "Bad file mode"},
    {ErrorCode::kFileAlreadyOpen, "File already open"},
    {ErrorCode::kFieldStatementActive, "FIELD statement active"},
    {ErrorCode::kDeviceIoError, "Device I/O error"},
    {ErrorCode::kFileAlreadyExists, "File already exists"},
    {ErrorCode::kBadRecordLength, "Bad record length"},
    {ErrorCode::kDiskFull, "Disk full"},
    {ErrorCode::kInputPastEnd, "Input past end of file"},
    {ErrorCode::kBadRecordNumber, "Bad record number"},
    {ErrorCode::kBadFileName, "Bad file name"},
    {ErrorCode::kTooManyFiles, "Too many files"},
    {ErrorCode::kDeviceUnavailable, "Device unavailable"},
    {ErrorCode::kCommunicationBufferOverflow, "Communication-buffer overflow"},
    {ErrorCode::kPermissionDenied, "Permission denied"},
    {ErrorCode::kDiskNotReady, "Disk not ready"},
    {ErrorCode::kDiskMediaError, "Disk-media error"},
    {ErrorCode::kAdvancedFeatureUnavailable, "Advanced feature unavailable"},
    {ErrorCode::kRenameAcrossDisks, "Rename across disks"},
    {ErrorCode::kPathFileAccessError, "Path/File access error"},
    {ErrorCode::kPathNotFound, "Path not found"},
};

Text default_text(ErrorCode code) {
  for (const DefaultText& entry : kDefaultTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Unprintable error";
}

Text address_text(std::uint32_t location) {
  char digits[10];
  std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(location >> 16),
                static_cast<unsigned>(location & 0xFFFF));
  return digits;
}

// No error is being handled: what error_code and the others read is
// cleared, and the program's end is an ordinary one after an error.
void forget_handled_error(Runtime& rt) { rt.handled.reset(); }

// The lines a help or version request asks for, if the tail is one.
const std::vector<Text>* asked_about(const Runtime& rt, const ProgramAbout& about) {
  const Text tail = command_tail(rt);
  if (tail == "--HELP" || tail == "-H" || tail == "/?")
    return about.usage.empty() ? nullptr : &about.usage;
  if (tail == "--VERSION") return about.version.empty() ? nullptr : &about.version;
  return nullptr;
}

// Help needs nothing from the terminal: the text goes out at once, from
// the start of the line the cursor is on, without asking where that is.
void answer_about(Runtime& rt, const std::vector<Text>& lines) {
  start_console_without_asking(rt.console, *rt.terminal);
  for (const Text& line : lines) print_line(rt.console, line);
  sync_console(rt.console);
}

void start_program_console(Runtime& rt) {
  if (auto origin = handed_screen_from_environment(*rt.files.host)) {
    if (origin->screen.findings) rt.terminal->take_findings(*origin->screen.findings);
    start_console(rt.console, *rt.terminal, origin->screen.image, origin->screen.full_screen);
    rt.screen_file = origin->file;
    rt.screen_generation = origin->screen.generation;
  } else {
    start_console(rt.console, *rt.terminal);
  }
}

void hand_screen_back(const Runtime& rt) {
  if (rt.screen_file.path.empty()) return;
  write_handover_file(*rt.files.host, rt.screen_file,
                      HandedScreen{rt.console.image, rt.console.full_screen,
                                   rt.screen_generation + 1, rt.terminal->findings()});
}

// The end of an error report, shared by the break ending: files closed,
// then the key prompt on an unredirected console.
void end_after_error(Runtime& rt) {
  rt.console.ending = true;
  close_all_files(rt.files);
  if (!rt.terminal->input_is_terminal() || !rt.terminal->output_is_terminal()) return;
  print_line(rt.console, "");
  print_text(rt.console, "Hit any key to return to system");
  sync_console(rt.console);
  std::this_thread::sleep_for(kKeyPromptPause);
  rt.terminal->discard_typeahead();
  try {
    read_key(rt.console);
  } catch (const BreakRequest&) {
    // Ctrl+C or a closed input is as good as any key here.
  }
  print_line(rt.console, "");
}

void default_error_report(Runtime& rt, const RunError& error) {
  rt.console.ending = true;
  log_error(rt, error_message(code_number(error.code), error.file, error.note));
  print_line(rt.console, "");
  print_line(rt.console, default_text(error.code) + " in line No line number in module " +
                             rt.module_name + " at address " + address_text(error.location));
  end_after_error(rt);
}

void break_ending(Runtime& rt, const BreakRequest& request) {
  rt.console.ending = true;
  // With no terminal (a timed event started the menu) nobody typed Ctrl+C:
  // the log says why the program ended.
  if (request.input_ended) log_error(rt, "*Break*: the input ended while a key was awaited");
  rt.terminal->discard_typeahead();
  print_characters(rt.console, "*Break*");  // right at the cursor, never on a new row
  end_after_error(rt);
}

// The library reports through RunError; an exception of the standard
// library that escapes a step becomes one too, so that it reaches the trap
// or the default error report instead of ending the program by a signal.
void run_step(Runtime& rt, const Step& step) {
  try {
    step(rt);
  } catch (const std::bad_alloc&) {
    raise_error(ErrorCode::kOutOfMemory);
  } catch (const std::exception&) {
    raise_error(ErrorCode::kInternalError);
  }
}

// The main sequence, the handler and the steps resumed at, until the program
// ends; returns the exit status with the ending's output done.
int run_main_sequence(Runtime& rt, Step step) {
  for (;;) {
    try {
      run_step(rt, step);
      if (rt.handled) raise_error(ErrorCode::kNoResume);
      close_all_files(rt.files);
      return 0;
    } catch (const ProgramEnd& end) {
      close_all_files(rt.files);
      return end.status;
    } catch (Resumption& resumption) {
      step = std::move(resumption.step);
    } catch (const RunError& error) {
      // Ctrl+C typed while a call was held up (a network mount that stopped
      // answering) ends the program as at a prompt, whatever the call gave.
      if (take_break_request()) {
        break_ending(rt, BreakRequest{});
        return 130;
      }
      if (rt.handler && !rt.handled) {
        rt.handled = error;
        step = rt.handler;
      } else {
        default_error_report(rt, error);
        return error.exit_status;
      }
    } catch (const BreakRequest& request) {
      break_ending(rt, request);
      return 130;
    }
  }
}

}  // namespace

std::string running_executable(const Runtime& rt) {
  std::string path;
  if (rt.files.host->read_link("/proc/self/exe", path) < 0) return rt.invoked_as;
  return path;
}

std::string command_interpreter(const Runtime& rt) {
  if (auto comspec = environment::variable("COMSPEC")) return *comspec;
  return directory_of(running_executable(rt)) + "/qfncmd";
}

namespace {

// This process's environment, with the hand-over variable naming `file`
// (or not at all when there is no file).
std::vector<std::string> child_environment(const std::optional<HandoverFile>& file) {
  const std::string prefix = std::string(kScreenVariable) + "=";
  std::vector<std::string> env;
  for (std::string& entry : environment::entries()) {
    if (!entry.starts_with(prefix)) env.push_back(std::move(entry));
  }
  if (file) env.push_back(prefix + file->path);
  return env;
}

}  // namespace

Runtime make_runtime(const std::string& program_name, const std::string& module_name, int argc,
                     char** argv, std::unique_ptr<Terminal> (*open_terminal)()) {
  Runtime rt;
  rt.program_name = program_name;
  rt.module_name = module_name;
  for (int i = 1; i < argc; ++i) rt.args.emplace_back(argv[i]);
  if (argc > 0) rt.invoked_as = argv[0];
  rt.terminal = open_terminal();
  rt.error_log = kErrorLogUnasked;
  rt.files.note = [name = program_name, log = kErrorLogUnasked](const Text& line) mutable {
    if (log == kErrorLogUnasked) log = separate_error_output();
    write_log_line(log, name + ": " + line, locale_encoding());
  };
  return rt;
}

int run_program(Runtime& rt, const Step& main, const ProgramAbout& about) {
  rt.handler = nullptr;
  forget_handled_error(rt);
  int status = 1;
  try {
    if (const std::vector<Text>* lines = asked_about(rt, about)) {
      answer_about(rt, *lines);
      rt.terminal->finish();
      return 0;
    }
    start_program_console(rt);
    status = run_main_sequence(rt, [&main](Runtime& r) {
      act_as_board_owner(r);
      main(r);
    });
    sync_console(rt.console);
    hand_screen_back(rt);
  } catch (const BreakRequest&) {
    // Thrown where no step runs to take it (the final update, the hand-over,
    // an error report): nothing is left to report with, but the program did
    // not end as it should have, and the terminal is still given back.
    status = 130;
  } catch (const RunError& error) {
    status = error.exit_status;
  } catch (const Unwinding&) {
    status = 1;
  } catch (const std::exception&) {
    status = 1;
  }
  if (rt.board_dir >= 0) rt.files.host->close(std::exchange(rt.board_dir, -1));
  rt.terminal->finish();
  // Output that never reached standard output (a full disk, a closed
  // pipe) is no normal end, though every file the run wrote is whole.
  if (const int lost = rt.terminal->output_error(); lost != 0) {
    write_log_line(2, rt.program_name + ": standard output: " + std::strerror(lost),
                   locale_encoding());
    if (status == 0) status = 1;
  }
  return status;
}

void error_trap(Runtime& rt, Step handler) { rt.handler = std::move(handler); }

int error_code(const Runtime& rt) { return rt.handled ? code_number(rt.handled->code) : 0; }

const Text& error_file(const Runtime& rt) {
  static const Text kNone;
  return rt.handled ? rt.handled->file : kNone;
}

const std::string& error_note(const Runtime& rt) {
  static const std::string kNone;
  return rt.handled ? rt.handled->note : kNone;
}

void resume_at(Runtime& rt, Step step) {
  if (!rt.handled) raise_error(ErrorCode::kResumeWithoutError);
  forget_handled_error(rt);
  throw Resumption(std::move(step));
}

void end_program(Runtime&) { throw ProgramEnd(0); }

void end_program_after_error(Runtime& rt) {
  throw ProgramEnd(rt.handled ? rt.handled->exit_status : 1);
}

void raise_handled_error(Runtime& rt) {
  if (!rt.handled) raise_error(ErrorCode::kResumeWithoutError);
  // Still handling: the error goes to the default error report, not back to
  // the handler.
  throw RunError(*rt.handled);
}

Text error_message(int code, const Text& file, const std::string& note) {
  return error_message(code, default_text(ErrorCode{code}), file, note);
}

Text error_message(int code, const Text& text, const Text& file, const std::string& note) {
  Text message = "error " + std::to_string(code) + ": " + text;
  if (!file.empty() && !note.empty()) return message + " (" + file + ": " + note + ")";
  if (!file.empty() || !note.empty()) message += " (" + file + note + ")";
  return message;
}

int error_log_of(const Runtime& rt) {
  if (rt.error_log == kErrorLogUnasked) rt.error_log = separate_error_output();
  return rt.error_log;
}

void log_error(const Runtime& rt, const Text& message) {
  write_log_line(error_log_of(rt), rt.program_name + ": " + message, locale_encoding());
}

void tell_operator(Runtime& rt, const Text& line) {
  if (error_log_of(rt) >= 0) {
    log_error(rt, line);
  } else {
    print_line(rt.console, rt.program_name + ": " + line);
  }
}

Text command_tail(const Runtime& rt) {
  Text line;
  for (std::size_t i = 0; i < rt.args.size(); ++i) {
    if (i > 0) line += ' ';
    line += rt.args[i];
  }
  const auto first = line.find_first_not_of(' ');
  return upper_case(first == Text::npos ? Text() : line.substr(first));
}

void run_command(Runtime& rt, const Text& text) {
  if (text.size() > kMaxCommandLength) raise_error(ErrorCode::kIllegalFunctionCall);
  const std::string interpreter = command_interpreter(rt);
  std::vector<std::string> args{interpreter};
  if (!text.empty()) {
    args.emplace_back("/C");
    args.push_back(text);
  }

  hand_over_console(rt.console);
  // Before the hand-over is made: the terminal may find out what it shows
  // on the way (terminal/terminal.h).
  rt.terminal->before_child();
  // Generation 0 is ours; a child of this project writes back 1.
  const std::optional<HandoverFile> file = create_handover_file(
      *rt.files.host,
      HandedScreen{rt.console.image, rt.console.full_screen, 0, rt.terminal->findings()});
  const int failure = run_and_wait(interpreter, args, child_environment(file));
  std::optional<HandedScreen> back;
  if (file) {
    back = read_handover_file(*rt.files.host, *file);
    remove_handover_file(*rt.files.host, *file);
  }
  if (failure != 0) {
    rt.terminal->after_child(rt.console.image, rt.console.full_screen);
    // "Illegal function call" alone would send the operator to the program.
    const std::string named =
        environment::variable("COMSPEC") ? "COMSPEC=" + interpreter : interpreter;
    raise_noted_error(
        failure == ENOMEM ? ErrorCode::kOutOfMemory : ErrorCode::kIllegalFunctionCall,
        "the command interpreter " + named + " cannot be started: " + std::strerror(failure), 1);
  }

  std::optional<ScreenImage> shown;
  bool full_screen = rt.console.full_screen;
  if (back && back->generation != 0) {
    shown = back->image;
    full_screen = back->full_screen;
  }
  rt.terminal->after_child(shown, full_screen);
  resume_console(rt.console, shown, full_screen);
}

}  // namespace qfn
