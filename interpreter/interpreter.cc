// How the command interpreter qfncmd renames a file and runs a program in its place.
#include "interpreter/interpreter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "files/dos_names.h"
#include "platform/child_process.h"
#include "platform/exit_signals.h"
#include "values/maker_notice.h"
#include "values/runerror.h"

namespace qfn {
namespace {

const Text kUsage = "Usage: qfncmd /C command line";
const Text kParameterCount = "Invalid number of parameters";
const Text kFileNotFound = "File not found";
const Text kDuplicate = "Duplicate file name or file not found";
const Text kAccessDenied = "Access denied";
const Text kBadCommand = "Bad command or file name";
const Text kRenameFailed = "Rename failed: ";

}  // namespace

const ProgramAbout kInterpreterAbout = {
    {
        "Usage: qfncmd [/C COMMAND]",
        "The command interpreter the truncator runs its commands through:",
        "  /C RENAME OLD NEW   rename a file (also REN), never over another",
        "  /C PROGRAM ARGS...  run a program from the current directory or PATH",
        "  (nothing)           read commands from the user until EXIT",
        "  --help, -h, /?      show this text",
        "  --version           show the version",
        "",
        "See qfncmd(1).",
    },
    {"qfncmd 1.0, the command interpreter of Rankshear", kMakerNotice},
};

namespace {

bool separates_words(char ch) { return ch == ' ' || ch == '\t'; }

// What the console shows for a rename the host refused with `error`: only
// a refusal is "Access denied"; a failing disk or mount says what failed.
Text rename_failure(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return kDuplicate;
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    default:
      return kRenameFailed + std::strerror(error);
  }
}

// NEW as a name on its own goes into OLD's directory.
Text beside(const Text& old_name, const Text& new_name) {
  if (new_name.find_first_of("\\/:") != Text::npos) return new_name;
  const auto end_of_directory = old_name.find_last_of("\\/:");
  if (end_of_directory == Text::npos) return new_name;
  return old_name.substr(0, end_of_directory + 1) + new_name;
}

std::vector<std::string> command_words(const std::vector<std::string>& args) {
  if (args.empty() || upper_case(args[0]) != "/C") return {};
  Text line;
  for (std::size_t i = 1; i < args.size(); ++i) line += args[i] + " ";
  return split_words(line);
}

Text joined(const std::vector<std::string>& words) {
  Text line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// The log line names the command that failed; the console shows the
// message alone.
[[noreturn]] void fail(Runtime& rt, const Text& message, const std::vector<std::string>& words) {
  log_error(rt, words.empty() ? message : message + " (" + joined(words) + ")");
  print_line(rt.console, message);
  end_program_after_error(rt);
}

// The existing entry `name` stands for, the log told which one where
// others differ from it in letter case alone.
HostEntry found_entry(ChannelTable& files, const Text& name) {
  HostEntry entry = host_entry(*files.host, files.listings, name, NameUse::existing);
  note_other_spellings(files, name, entry);
  return entry;
}

// Replaces the interpreter by the program; returns only if it cannot run.
[[noreturn]] void run_in_place(Runtime& rt, const std::vector<std::string>& words) {
  const std::optional<std::string> here = find_program_here(rt.files, words[0]);

  sync_console(rt.console);
  rt.terminal->before_child();
  replace_process(here ? *here : words[0], words, !here);
  rt.terminal->after_child(rt.console.image, rt.console.full_screen);
  fail(rt, kBadCommand, words);
}

}  // namespace

std::vector<std::string> split_words(const Text& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && separates_words(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !separates_words(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

Text rename_entry(ChannelTable& files, const Text& old_name, const Text& new_name) {
  HostFiles& host = *files.host;
  std::string from, to;
  try {
    from = found_entry(files, old_name).path;
  } catch (const RunError& error) {
    if (error.code == ErrorCode::kDeviceUnavailable) throw;
    return kFileNotFound;
  }
  if (!exists(host, from)) return kFileNotFound;
  try {
    to = host_entry(host, files.listings,
                    beside(old_name, in_stored_case(from, old_name, new_name)), NameUse::new_name)
             .path;
  } catch (const RunError& error) {
    if (error.code == ErrorCode::kDeviceUnavailable) throw;
    return kDuplicate;
  }
  if (exists(host, to)) return kDuplicate;
  if (const int renamed = host.rename_no_replace(from.c_str(), to.c_str()); renamed < 0) {
    return rename_failure(-renamed);
  }
  return "";
}

std::optional<std::string> find_program_here(ChannelTable& files, const Text& word) {
  HostFiles& host = *files.host;
  HostEntry entry;
  try {
    entry = found_entry(files, word);
  } catch (const RunError&) {
    return std::nullopt;
  }
  FileStatus status;
  if (host.stat(entry.path.c_str(), status) != 0 || status.kind != FileKind::regular)
    return std::nullopt;
  if (host.access(entry.path.c_str(), X_OK) != 0) return std::nullopt;
  return entry.path;
}

namespace {

// The drive-letter form of the working directory, as the prompt shows it.
// A working directory the host cannot report (removed meanwhile) raises 68,
// as it does for a relative name.
Text prompt_text(HostFiles& host) {
  std::string here;
  if (host.working_directory(here) < 0) raise_error(ErrorCode::kDeviceUnavailable);
  for (char& ch : here) ch = ch == '/' ? '\\' : ch;
  return upper_case("C:" + here) + ">";
}

// Without a command: one command per typed line, each run as run_command
// runs one (so a program started from here comes back here), until EXIT.
[[noreturn]] void interactive_session(Runtime& rt) {
  // Only a line too long to run is the user's to retry; anything else (the
  // working directory gone) would come back at every prompt, so it ends
  // the session through the default error report.
  error_trap(rt, [](Runtime& r) {
    if (error_code(r) != code_number(ErrorCode::kIllegalFunctionCall)) raise_handled_error(r);
    log_error(r, kBadCommand);
    print_line(r.console, kBadCommand);
    resume_at(r, interactive_session);
  });
  for (;;) {
    const Text line = trim_both(prompt_line(rt.console, prompt_text(*rt.files.host)));
    if (upper_case(line) == "EXIT") end_program(rt);
    if (!line.empty()) run_command(rt, line);
  }
}

}  // namespace

void interpreter_main(Runtime& rt) {
  if (rt.args.empty()) interactive_session(rt);
  const std::vector<std::string> words = command_words(rt.args);
  if (words.empty()) fail(rt, kUsage, words);
  const Text verb = upper_case(words[0]);
  if (verb != "RENAME" && verb != "REN") run_in_place(rt, words);
  if (words.size() != 3) fail(rt, kParameterCount, words);
  // A signal now waits until the file has its new name and the interpreter
  // is done: the menu's start renames the reader back through here.
  const HeldExitSignals until_renamed;
  const Text message = rename_entry(rt.files, words[1], words[2]);
  if (!message.empty()) fail(rt, message, words);
}

}  // namespace qfn
