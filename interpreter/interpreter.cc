#include "interpreter/interpreter.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/runerror.h"
#include "common/dos_names.h"

namespace qfn {
namespace {

const Text kUsage = "Usage: qfncmd /C command line";
const Text kParameterCount = "Invalid number of parameters";
const Text kFileNotFound = "File not found";
const Text kDuplicate = "Duplicate file name or file not found";
const Text kAccessDenied = "Access denied";
const Text kBadCommand = "Bad command or file name";

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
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

[[noreturn]] void fail(Runtime& rt, const Text& message) {
  print_line(rt.console, message);
  end_program_after_error(rt);
}

// Replaces the interpreter by the program; returns only if it cannot run.
[[noreturn]] void run_in_place(Runtime& rt, const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const std::optional<std::string> here = find_program_here(words[0]);

  sync_console(rt.console);
  rt.terminal->before_child();
  if (here) {
    ::execv(here->c_str(), argv.data());
  } else {
    ::execvp(words[0].c_str(), argv.data());
  }
  rt.terminal->after_child(rt.console.image, rt.console.full_screen);
  fail(rt, kBadCommand);
}

}  // namespace

std::vector<std::string> split_words(const Text& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

Text rename_entry(const Text& old_name, const Text& new_name) {
  std::string from, to;
  try {
    from = host_entry(old_name).path;
  } catch (const RunError&) {
    return kFileNotFound;
  }
  if (!exists(from)) return kFileNotFound;
  try {
    to = host_entry(beside(old_name, new_name)).path;
  } catch (const RunError&) {
    return kDuplicate;
  }
  if (exists(to)) return kDuplicate;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return errno == EEXIST ? kDuplicate : kAccessDenied;
  }
  return "";
}

std::optional<std::string> find_program_here(const Text& word) {
  HostEntry entry;
  try {
    entry = host_entry(word);
  } catch (const RunError&) {
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (::access(entry.path.c_str(), X_OK) != 0) return std::nullopt;
  return entry.path;
}

namespace {

// The drive-letter form of the working directory, as the prompt shows it.
Text prompt_text() {
  std::string here = std::filesystem::current_path().string();
  for (char& ch : here) ch = ch == '/' ? '\\' : ch;
  return upper_case("C:" + here) + ">";
}

// Without a command: one command per typed line, each run as run_command
// runs one (so a program started from here comes back here), until EXIT.
void interactive_session(Runtime& rt) {
  error_trap(rt, [](Runtime& r) {
    print_line(r.console, kBadCommand);  // a line too long to run
    resume_at(r, interactive_session);
  });
  for (;;) {
    const Text line = trim_left(trim_right(prompt_line(rt.console, prompt_text())));
    if (upper_case(line) == "EXIT") end_program(rt);
    if (!line.empty()) run_command(rt, line);
  }
}

}  // namespace

void interpreter_main(Runtime& rt) {
  if (rt.args.empty()) interactive_session(rt);
  const std::vector<std::string> words = command_words(rt.args);
  if (words.empty()) fail(rt, kUsage);
  const Text verb = upper_case(words[0]);
  if (verb != "RENAME" && verb != "REN") run_in_place(rt, words);
  if (words.size() != 3) fail(rt, kParameterCount);
  const Text message = rename_entry(words[1], words[2]);
  if (!message.empty()) fail(rt, message);
}

}  // namespace qfn
