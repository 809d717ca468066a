// Tests of program control: the trap, resume, the reports, endings, log lines, run_command.
#include "program/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "console/screen_handover.h"
#include "testing/fake_terminal.h"
#include "testing/test_support.h"
#include "values/runerror.h"

namespace qfn {
namespace {

using testing::FakeTerminal;
using testing::ScratchDir;

// The report shows a location as its high and low 16 bits in hex with a colon between, so this one
// reads 1A2B:3C4D, the address report_line expects.
constexpr std::uint32_t kPlace = 0x1A2B3C4D;

// The report as the 80-column screen lays it out.
std::string report_line(const std::string& text) {
  const std::string line = text + " in line No line number in module TESTPROG at address 1A2B:3C4D";
  // The report opens with an empty print_line, which ends whatever row the cursor is on; this
  // newline stands for it.
  std::string shown = "\n";
  // The fixed part of the line is 63 characters. "File not found" makes it 77 and fits one row,
  // while "Illegal function call" makes it 84 and is cut after 80, leaving "3C4D" on a second row.
  for (std::size_t at = 0; at < line.size(); at += kScreenColumns) {
    shown += line.substr(at, kScreenColumns) + "\n";
  }
  return shown;
}
// The first newline is the empty line printed before the prompt, the last one ends the prompt's
// row after the key is read or the input turns out to be closed.
const std::string kKeyPrompt = "\nHit any key to return to system\n";

// Runs steps on a runtime whose terminal is a fake that records what is shown and asked. The
// runtime owns the fake; `terminal` only borrows it and stays valid while rt.terminal is not
// replaced. error_log keeps its default of -1, so reports write no log line here unless a derived
// fixture sets a descriptor.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // With this variable set in the environment of the test run, start_program_console could start
    // from a handed-over screen and not from the fake's own.
    unsetenv(kScreenVariable);
    auto fake = std::make_unique<FakeTerminal>();
    terminal = fake.get();
    rt.terminal = std::move(fake);
    rt.module_name = "TESTPROG";
  }
  // The key prompt needs both sides to be terminals; end_after_error returns before it when either
  // is not.
  void unredirected() { terminal->input_terminal = terminal->output_terminal = true; }
  // May be called several times in one test: run_program drops the trap and the handled error of
  // the run before, but what the fake terminal has recorded adds up until a test clears it.
  int run(const Step& main) { return run_program(rt, main); }

  Runtime rt;
  FakeTerminal* terminal;
  std::vector<std::string> trace;
};

// Takes a plain number so that codes without a text of their own, such as 8 or 255, can be raised
// too.
[[noreturn]] void fail_with(int code) { throw RunError(ErrorCode{code}, kPlace); }

TEST_F(ProgramTest, MainThatReturnsEndsNormally) {
  EXPECT_EQ(run([](Runtime& r) { print_text(r.console, "done"); }), 0);
  EXPECT_EQ(terminal->flowed, "done");
  EXPECT_EQ(terminal->finishes, 1);
  EXPECT_EQ(terminal->image.at(1, 1).ch, 'd');  // synced before the end
}

TEST_F(ProgramTest, EndProgramAndEndAfterErrorGiveTheirStatusesWithoutReport) {
  // Both sides are made terminals so that an ending that wrongly went through end_after_error
  // would show the prompt and read a key.
  unredirected();
  EXPECT_EQ(run([](Runtime& r) { end_program(r); }), 0);
  EXPECT_EQ(run([](Runtime& r) { end_program_after_error(r); }), 1);
  EXPECT_EQ(terminal->flowed, "");
  EXPECT_EQ(terminal->keys_read, 0u);
}

// The "x" leaves the cursor in mid-row, so the report's opening newline ends that row before the
// message starts.
TEST_F(ProgramTest, ErrorBeforeTheTrapIsInstalledGoesToTheDefaultReport) {
  const int status = run([](Runtime& r) {
    print_text(r.console, "x");
    fail_with(53);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(terminal->flowed, "x" + report_line("File not found"));
}

TEST_F(ProgramTest, TrappedErrorRunsTheHandlerWithItsCode) {
  const int status = run([this](Runtime& r) {
    error_trap(r, [this](Runtime& h) {
      trace.push_back("handler " + std::to_string(error_code(h)) + (h.handled ? " handling" : ""));
      // end_program throws a ProgramEnd with status 0, so a handler that ends this way hides the
      // error from the exit status; end_program_after_error is the one that keeps it.
      end_program(h);
    });
    fail_with(62);
    trace.push_back("not reached");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(trace, std::vector<std::string>{"handler 62 handling"});
  EXPECT_EQ(terminal->flowed, "");
}

// Error 53 starts the handler, and resume_at clears the handled error before it unwinds, so the
// resumed step reads code 0. The trap itself stays installed: error 55 finds a handler and no
// error being handled, and runs the same handler a second time.
TEST_F(ProgramTest, ResumeClearsTheErrorAndTheTrapCatchesAgain) {
  const int status = run([this](Runtime& r) {
    error_trap(r, [this](Runtime& h) {
      trace.push_back("handler " + std::to_string(error_code(h)));
      if (error_code(h) == 55) end_program(h);
      resume_at(h, [this](Runtime& s) {
        trace.push_back("resumed " + std::to_string(error_code(s)) +
                        (s.handled ? " handling" : ""));
        fail_with(55);
      });
    });
    fail_with(53);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"handler 53", "resumed 0", "handler 55"}));
}

// A handler that returns leaves rt.handled set, and run_main_sequence takes that as error 19. As
// an error is still being handled, the trap is passed over and the default report is made.
TEST_F(ProgramTest, HandlerThatRunsOffItsEndReportsNoResume) {
  const int status = run([](Runtime& r) {
    error_trap(r, [](Runtime&) {});
    fail_with(53);
  });
  EXPECT_EQ(status, 1);
  // Only the start is compared, because this error is raised by the runtime and does not carry
  // kPlace as its address.
  EXPECT_EQ(terminal->flowed.substr(0, 11), "\nNo RESUME ");
}

// The second error finds rt.handled set and goes straight to the default report, which names code
// 5 and not the 53 that started the handler. Without that check a failing handler would start
// itself again without end.
TEST_F(ProgramTest, ErrorInsideTheHandlerIsNotTrappedAgain) {
  const int status = run([this](Runtime& r) {
    error_trap(r, [this](Runtime&) {
      trace.push_back("handler");
      fail_with(5);
    });
    fail_with(53);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(trace, std::vector<std::string>{"handler"});
  EXPECT_EQ(terminal->flowed, report_line("Illegal function call"));
}

TEST_F(ProgramTest, ResumeOutsideAHandlerRaises20) {
  EXPECT_EQ(run([](Runtime& r) { resume_at(r, [](Runtime&) {}); }), 1);
  EXPECT_EQ(terminal->flowed.substr(0, 22), "\nRESUME without error ");

  // Raised while no handler runs, error 20 is trapped like any other, so an installed handler sees
  // it.
  int trapped = 0;
  run([&trapped](Runtime& r) {
    error_trap(r, [&trapped](Runtime& h) {
      trapped = error_code(h);
      end_program(h);
    });
    resume_at(r, [](Runtime&) {});
  });
  EXPECT_EQ(trapped, 20);
}

// run_step turns std::bad_alloc into a RunError, which is why the trap can see it. It must be
// caught ahead of std::exception, its base class, or it would come out as error 51.
TEST_F(ProgramTest, LackOfMemoryIsError7) {
  int trapped = 0;
  run([&trapped](Runtime& r) {
    error_trap(r, [&trapped](Runtime& h) {
      trapped = error_code(h);
      end_program(h);
    });
    throw std::bad_alloc();
  });
  EXPECT_EQ(trapped, 7);
  // The trap of the first run is gone, since run_program clears the handler at its start, so this
  // run ends in the default report.
  EXPECT_EQ(run([](Runtime&) { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(terminal->flowed.substr(0, 15), "\nOut of memory ");
}

TEST_F(ProgramTest, AStandardExceptionIsError51AndNeverEscapes) {
  int trapped = 0;
  run([&trapped](Runtime& r) {
    error_trap(r, [&trapped](Runtime& h) {
      trapped = error_code(h);
      end_program(h);
    });
    throw std::out_of_range("position");
  });
  EXPECT_EQ(trapped, 51);
  EXPECT_EQ(run([](Runtime&) { throw std::runtime_error("lost"); }), 1);
  EXPECT_EQ(terminal->flowed.substr(0, 16), "\nInternal error ");
  // One finish for each of the two runs, whether the error was trapped or reported.
  EXPECT_EQ(terminal->finishes, 2);
}

TEST_F(ProgramTest, DefaultReportNamesTheCodeOrUnprintableError) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {2, "Syntax error"},
      {14, "Out of string space"},
      {52, "Bad file name or number"},
      {69, "Communication-buffer overflow"},
      {76, "Path not found"},
      {1, "Unprintable error"},
      {8, "Unprintable error"},
      {77, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& c : cases) {
    // The fake adds to `flowed` from run to run, so it is emptied before each report is compared.
    // Code 69 has the longest text here: 29 characters and the fixed 63 make 92, shown as rows of
    // 80 and 12.
    terminal->flowed.clear();
    EXPECT_EQ(run([&c](Runtime&) { fail_with(c.code); }), 1);
    EXPECT_EQ(terminal->flowed, report_line(c.text)) << c.code;
  }
}

// Each half is padded to four digits: 0x00ABCDEF has the high half 00AB and the low half CDEF. The
// line is 77 characters long, so the address is not split between two rows and can be searched for
// in one piece.
TEST_F(ProgramTest, DefaultReportShowsTheLocationInUpperCaseHex) {
  run([](Runtime&) { throw RunError(ErrorCode::kFileNotFound, 0x00ABCDEF); });
  EXPECT_NE(terminal->flowed.find(" at address 00AB:CDEF\n"), std::string::npos);
}

TEST_F(ProgramTest, KeyPromptOnlyWhenNeitherSideIsRedirected) {
  const struct {
    bool input, output, prompt;
  } cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    terminal->flowed.clear();
    // The counters and keys outlive a run, so each case starts them afresh; otherwise the prompted
    // first case would show up in the redirected ones.
    terminal->discards = 0;
    terminal->keys = {'k'};
    terminal->keys_read = 0;
    terminal->input_terminal = c.input;
    terminal->output_terminal = c.output;
    EXPECT_EQ(run([](Runtime&) { fail_with(53); }), 1);
    EXPECT_EQ(terminal->flowed, report_line("File not found") + (c.prompt ? kKeyPrompt : ""));
    EXPECT_EQ(terminal->keys_read, c.prompt ? 1u : 0u);
    // The one discard is made just before the key is read, after the pause, so that typing from
    // before the prompt is not taken as the answer.
    EXPECT_EQ(terminal->discards, c.prompt ? 1 : 0);
  }
}

// The read then raises a BreakRequest, which end_after_error takes as the awaited key. The status
// stays 1 and does not turn into the 130 of a break, and the prompt's row is still ended.
TEST_F(ProgramTest, KeyPromptEndsWhenInputIsGone) {
  unredirected();  // no scripted keys: the input is at its end
  EXPECT_EQ(run([](Runtime&) { fail_with(53); }), 1);
  EXPECT_EQ(terminal->flowed, report_line("File not found") + kKeyPrompt);
}

TEST_F(ProgramTest, BreakEndingSkipsTheHandler) {
  const auto main = [this](Runtime& r) {
    // The trap is installed only to show that it is not used: a BreakRequest is caught apart from
    // RunError and leads to break_ending without a look at the handler.
    error_trap(r, [this](Runtime&) { trace.push_back("handler"); });
    print_text(r.console, "abc");
    throw BreakRequest{};
  };
  EXPECT_EQ(run(main), 130);
  EXPECT_EQ(terminal->flowed, "abc*Break*");
  EXPECT_TRUE(trace.empty());
  // break_ending discards the typeahead even without a terminal; the second discard belongs to the
  // prompt, which is not shown here.
  EXPECT_EQ(terminal->discards, 1);

  terminal->flowed.clear();
  unredirected();
  terminal->keys = {'k'};
  EXPECT_EQ(run(main), 130);
  EXPECT_EQ(terminal->flowed, "abc*Break*" + kKeyPrompt);
  // The count runs on from the first run: 1 there and 2 more here.
  EXPECT_EQ(terminal->discards, 3);  // at the break and before the key
}

// After 76 characters four columns are left in the row, so "*Bre" fills columns 77 to 80 and "ak*"
// goes on in the next row.
TEST_F(ProgramTest, BreakIsWrittenRightAtTheCursorEvenAtTheEndOfARow) {
  const auto main = [](Runtime& r) {
    print_text(r.console, std::string(76, 'a'));
    throw BreakRequest{};
  };
  EXPECT_EQ(run(main), 130);
  EXPECT_EQ(terminal->flowed, std::string(76, 'a') + "*Bre\nak*");
}

// Every ending closes the files (writing what is buffered) and finishes the
// terminal.
TEST_F(ProgramTest, EveryEndingClosesFilesAndFinishesTheTerminal) {
  ScratchDir dir;
  // The steps open their files by bare name, so the working directory must be the scratch
  // directory for the whole loop.
  const struct InDirectory {
    explicit InDirectory(const std::string& path) { std::filesystem::current_path(path); }
    ~InDirectory() { std::filesystem::current_path(previous); }
    // Initialised before the constructor's body changes the directory, so it holds the old one.
    // in_dir is declared after dir and therefore destroyed first, which takes the process out of
    // the scratch directory before dir goes.
    std::filesystem::path previous = std::filesystem::current_path();
  } in_dir(dir.path());
  const Step endings[] = {
      [](Runtime&) {},
      [](Runtime& r) { end_program(r); },
      [](Runtime& r) { end_program_after_error(r); },
      [](Runtime&) { fail_with(53); },
      [](Runtime&) { throw BreakRequest{}; },
  };
  int n = 0;
  for (const Step& ending : endings) {
    const std::string name = "OUT" + std::to_string(++n) + ".TXT";
    run([&](Runtime& r) {
      // Channel 1 is used in each round on the same runtime, and the step never closes it. Closing
      // the file and writing out the buffered line is left to the ending.
      open_record_file(r.files, name, FileMode::output, 1);
      write_line(r.files, 1, "kept");
      ending(r);
    });
    EXPECT_EQ(rt.files.channels[1], nullptr) << n;
    EXPECT_EQ(testing::read_file(dir.file(name)), "kept\r\n") << n;
    EXPECT_EQ(terminal->finishes, n);
  }
}

// Blanks are dropped from the joined line and not from each argument: two empty arguments before
// "menu.vls" join to two leading blanks, which go. The trailing blank of "/C " stays, a tab does
// not count as a blank, and bytes above 7F such as 84 and E1 keep their value because only a-z are
// upper-cased.
TEST_F(ProgramTest, CommandTailJoinsDropsLeadingBlanksAndUpperCases) {
  const struct {
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      {{}, ""},
      {{"  /config"}, "/CONFIG"},
      {{"/C "}, "/C "},
      {{"a", "b.vls", "x"}, "A B.VLS X"},
      {{"", "", "menu.vls"}, "MENU.VLS"},
      {{"\tTab"}, "\tTAB"},
      {{"\x84z\xE1"}, "\x84Z\xE1"},
      {{"   "}, ""},
  };
  for (const auto& c : cases) {
    rt.args = c.args;
    EXPECT_EQ(command_tail(rt), c.tail);
  }
}

// Reads what a program wrote to its error log (a pipe) once it has ended.
class ErrorLogTest : public ProgramTest {
 protected:
  ErrorLogTest() {
    EXPECT_EQ(pipe(log_pipe), 0);
    rt.program_name = "testprog";
    // Setting the descriptor directly keeps error_log_of from asking the host where standard error
    // goes, so the log lines land in the pipe whatever the test run's own output is.
    rt.error_log = log_pipe[1];
  }
  // Only the read end is closed here, as logged() has already closed the write end.
  ~ErrorLogTest() override { close(log_pipe[0]); }
  // To be called once, after the last run of a test: it closes the descriptor that rt.error_log
  // still names, so a later log line would have nowhere to go.
  std::string logged() {
    // The read loop ends at end of file, which a pipe reports only when no write end is open any
    // more.
    close(log_pipe[1]);
    std::string bytes;
    char buffer[512];
    for (ssize_t n; (n = read(log_pipe[0], buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  int log_pipe[2] = {-1, -1};
};

TEST_F(ErrorLogTest, DefaultReportAddsOneLineWithCodeTextAndFile) {
  EXPECT_EQ(run([](Runtime&) { throw RunError(ErrorCode::kFileNotFound, kPlace, "yearly.ans"); }),
            1);
  EXPECT_EQ(terminal->flowed, report_line("File not found"));  // the report itself unchanged
  EXPECT_EQ(logged(), "testprog: error 53: File not found (yearly.ans)\n");
}

TEST_F(ErrorLogTest, HandlerSeesTheFileOfTheErrorUntilItResumes) {
  std::vector<std::string> seen;
  const int status = run([&seen](Runtime& r) {
    error_trap(r, [&seen](Runtime& h) {
      seen.push_back(error_file(h));
      // The third entry comes from the second error. The list grows by "monthly.asc" in the
      // handler, by an empty name in the resumed step, where nothing is handled, and by another
      // for error 5, which concerns no file.
      if (seen.size() == 3) end_program(h);
      resume_at(h, [&seen](Runtime& again) {
        seen.push_back(error_file(again));
        fail_with(5);
      });
    });
    throw RunError(ErrorCode::kInputPastEnd, kPlace, "monthly.asc");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"monthly.asc", "", ""}));
  EXPECT_EQ(logged(), "");  // a handler that reports nothing logs nothing
}

// raise_handled_error throws a copy while rt.handled is still set, so run_main_sequence sends it
// to the default report and not back to this handler. The line is logged once, although the error
// is thrown twice.
TEST_F(ErrorLogTest, AHandlerReRaisesTheHandledErrorWholeToTheDefaultReport) {
  const int status = run([](Runtime& r) {
    error_trap(r, [](Runtime& h) { raise_handled_error(h); });
    // The last argument is the exit status, which here happens to equal the error's code; the
    // first decides the 75 in the log line, the last the 75 that run returns.
    raise_noted_error(ErrorCode::kPathFileAccessError, "the board is busy", 75);
  });
  EXPECT_EQ(status, 75);
  EXPECT_EQ(logged(), "testprog: error 75: Path/File access error (the board is busy)\n");
}

TEST_F(ErrorLogTest, NormalEndsAndTheBreakEndingLogNothing) {
  EXPECT_EQ(run([](Runtime& r) { print_line(r.console, "fine"); }), 0);
  EXPECT_EQ(run([](Runtime& r) { end_program_after_error(r); }), 1);
  // A default BreakRequest stands for a typed Ctrl+C, which needs no explanation in the log.
  EXPECT_EQ(run([](Runtime&) { throw BreakRequest{}; }), 130);
  EXPECT_EQ(logged(), "");
}

// The brackets hold the file, the note, or both with a colon between, and are left out when both
// are empty. Code 200 is not in the table of default texts and gets the common fallback.
TEST(ErrorMessage, NamesTheCodeItsDefaultTextAndTheFileAndNoteWhenKnown) {
  EXPECT_EQ(error_message(53, "C:\\SBBS\\TEXT\\TRNYRLY.ANS", ""),
            "error 53: File not found (C:\\SBBS\\TEXT\\TRNYRLY.ANS)");
  EXPECT_EQ(error_message(62, "", ""), "error 62: Input past end of file");
  EXPECT_EQ(error_message(200, "x", ""), "error 200: Unprintable error (x)");
  EXPECT_EQ(error_message(70, "", "the board is busy"),
            "error 70: Permission denied (the board is busy)");
  EXPECT_EQ(error_message(75, "x", "why"), "error 75: Path/File access error (x: why)");
}

TEST_F(ErrorLogTest, AnErrorWithItsOwnStatusEndsWithItThroughEitherReport) {
  const auto busy = [] { raise_noted_error(ErrorCode::kPermissionDenied, "busy", 75); };
  EXPECT_EQ(run([&](Runtime&) { busy(); }), 75);
  EXPECT_EQ(run([&](Runtime& r) {
              // end_program_after_error takes its status from the handled error and would give 1
              // if none were being handled.
              error_trap(r, [](Runtime& h) { end_program_after_error(h); });
              busy();
            }),
            75);
  // Two runs but one line: only the first went through the default report, and the second run's
  // handler ended without logging.
  EXPECT_EQ(logged(), "testprog: error 70: Permission denied (busy)\n");
}

TEST_F(ErrorLogTest, ABreakEndingForWantOfInputSaysSoInTheLog) {
  EXPECT_EQ(run([](Runtime&) { throw BreakRequest{true}; }), 130);
  EXPECT_EQ(logged(), "testprog: *Break*: the input ended while a key was awaited\n");
}

TEST_F(ProgramTest, HelpAndVersionAnswerOnlyTheWholeTail) {
  const ProgramAbout about{{"usage 1", "usage 2"}, {"version 1"}};
  // A start in mid-screen makes the cursor's place something a program would have to ask for,
  // which the help and version answers must not do.
  terminal->start = CursorPosition{5, 30};
  const struct {
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {{"--help"}, "usage 1\nusage 2\n"},
      {{"-h"}, "usage 1\nusage 2\n"},
      {{"/?"}, "usage 1\nusage 2\n"},
      {{"--Help"}, "usage 1\nusage 2\n"},  // the tail is upper-cased, as for /C
      {{"  --version"}, "version 1\n"},
      {{}, "went on\n"},
      {{"--help", ""}, "went on\n"},  // a trailing blank is part of the tail
      {{"--help", "x"}, "went on\n"},
      {{"-h", "-h"}, "went on\n"},
      {{"--versions"}, "went on\n"},
      {{"-?"}, "went on\n"},
      {{"/h"}, "went on\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    terminal->flowed.clear();
    terminal->positions_asked = 0;
    rt.args = c.args;
    // The main step prints its own line, so `flowed` tells whether it ran or was replaced by the
    // answer.
    const int status = run_program(
        rt, [](Runtime& r) { print_line(r.console, "went on"); }, about);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(terminal->flowed, c.shown);
    // Help asks the terminal nothing; a program that goes on asks where the
    // cursor is.
    EXPECT_EQ(terminal->positions_asked, c.shown == std::string("went on\n") ? 1 : 0);
  }
}

// run_command through a stand-in interpreter (a shell script given as
// COMSPEC) that records what it was started with.
class RunCommandTest : public ProgramTest {
 protected:
  RunCommandTest() {
    // These tests call run_command directly, without run_program around it, so the console has to
    // be started here.
    start_console(rt.console, *terminal);
    // The script writes the number of its arguments and then each on a line of its own, which
    // shows whether a text with blanks arrived as one argument. The second file keeps the
    // hand-over path the child was given.
    set_interpreter("printf '%s\\n' \"$#\" \"$@\" > " + dir.file("args") + "\n" +
                    "printf '%s' \"$QFN_SCREEN\" > " + dir.file("screen") + "\n");
  }
  // The variable belongs to the whole process and would otherwise steer tests that run later.
  ~RunCommandTest() override { unsetenv("COMSPEC"); }
  void set_interpreter(const std::string& body) {
    testing::write_file(dir.file("interp"), "#!/bin/sh\n" + body);
    // The script can be started as a program only with the execute bit set.
    chmod(dir.file("interp").c_str(), 0700);
    setenv("COMSPEC", dir.file("interp").c_str(), 1);
  }
  std::string args() { return testing::read_file(dir.file("args")); }
  // Gives the code of the error run_command raised, or 0 when it returned normally; other
  // exceptions pass through.
  int raised(const Text& text) {
    try {
      run_command(rt, text);
    } catch (const RunError& e) {
      return code_number(e.code);
    }
    return 0;
  }

  ScratchDir dir;
};

// The longest text allowed is 124 characters, so that case must still start the interpreter. An
// empty text adds neither "/C" nor an empty argument, and the script counts 0.
TEST_F(RunCommandTest, TextGoesAfterSlashCAsOneArgument) {
  const std::string longest(124, 'x');
  const struct {
    std::string text;
    std::string args;
  } cases[] = {
      {"rename vs.qfn vell.exe", "2\n/C\nrename vs.qfn vell.exe\n"},
      {"  two  blanks ", "2\n/C\n  two  blanks \n"},
      {"", "0\n"},
      {longest, "2\n/C\n" + longest + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raised(c.text), 0);
    EXPECT_EQ(args(), c.args);
  }
}

TEST_F(RunCommandTest, OverlongTextRaises5WithoutStartingAnything) {
  EXPECT_EQ(raised(std::string(125, 'x')), 5);
  EXPECT_FALSE(testing::file_exists(dir.file("args")));
  // The length is checked before the console is handed over and the terminal is told of a child,
  // so a refused text leaves both as they were.
  EXPECT_EQ(terminal->children, 0);
}

// One file does not exist and the other exists but is no program. The note has the "COMSPEC="
// prefix only when the variable chose the interpreter, so the operator is sent to the setting and
// not to the program.
TEST_F(RunCommandTest, InterpreterThatCannotStartRaises5NamingCOMSPEC) {
  testing::write_file(dir.file("plain"), "not a program");
  for (const std::string name : {"missing", "plain"}) {
    setenv("COMSPEC", dir.file(name).c_str(), 1);
    try {
      run_command(rt, "dir");
      ADD_FAILURE() << name << " started";
    } catch (const RunError& e) {
      EXPECT_EQ(code_number(e.code), 5) << name;
      EXPECT_NE(e.note.find("COMSPEC=" + dir.file(name) + " cannot be started"), std::string::npos)
          << e.note;
    }
  }
}

TEST_F(RunCommandTest, FailingCommandRaisesNothing) {
  // The status 3 is the command's own; run_command looks only at whether the interpreter could be
  // started.
  set_interpreter("exit 3\n");
  EXPECT_EQ(raised("rename nothing other"), 0);
}

TEST_F(RunCommandTest, ForeignChildMakesEveryCellOfTheModelUnknown) {
  print_text(rt.console, "PARENT");
  // An inherited value, as if this program were itself a child. child_environment must drop it and
  // put its own in, or the child would write to the screen file of the grandparent.
  setenv(kScreenVariable, "/grandparent/screen", 1);
  EXPECT_EQ(raised("dir"), 0);
  unsetenv(kScreenVariable);
  const std::string handed = testing::read_file(dir.file("screen"));
  EXPECT_NE(handed, "/grandparent/screen");
  EXPECT_EQ(handed.find(std::filesystem::temp_directory_path().string()), 0u);
  // The hand-over file is removed once the child has ended, so only its path, kept by the script,
  // is left to look at.
  EXPECT_FALSE(testing::file_exists(handed));
  // The script leaves the file alone, so its generation is still 0 and run_command has no screen
  // to go on with. The whole model becomes unknown, "PARENT" included, and its cells read as
  // blanks in colour 7.
  EXPECT_TRUE(rt.console.image.flat().unknown.all());
  EXPECT_EQ(cell_char(rt.console, 1, 1), 32);
  EXPECT_EQ(cell_colour(rt.console, 1, 1), 7);
  EXPECT_EQ(terminal->children, 1);
  EXPECT_FALSE(terminal->child_screen);
}

TEST_F(RunCommandTest, ChildThatWritesBackIsWhatTheParentReads) {
  HandedScreen drawn;
  drawn.image.at(10, 20) = Cell{'C', 0x4E};
  drawn.image.row = 10;
  drawn.image.column = 21;
  // Any generation other than 0 tells the parent that the child wrote its screen back.
  drawn.generation = 1;
  testing::write_file(dir.file("drawn"), encode_screen(drawn));
  // The interpreter only copies the prepared screen over the file it was handed, as a child that
  // draws and writes back would leave it.
  set_interpreter("cat " + dir.file("drawn") + " > \"$QFN_SCREEN\"\n");
  print_text(rt.console, "PARENT");
  EXPECT_EQ(raised("paint"), 0);
  EXPECT_EQ(cell_char(rt.console, 10, 20), 'C');
  EXPECT_EQ(cell_colour(rt.console, 10, 20), 0x4E);
  // The child's image replaces the model and is not merged into it, so the P of "PARENT" is gone.
  EXPECT_EQ(cell_char(rt.console, 1, 1), ' ');
  EXPECT_EQ(terminal->child_screen, drawn.image);
  print_text(rt.console, "!");
  // Output goes on at the cursor the child left, row 10 and column 21, one past its C.
  EXPECT_EQ(cell_char(rt.console, 10, 21), '!');
}

// A terminal whose final update is cut short by whatever the runtime throws.
template <typename Thrown>
struct InterruptedAtTheEnd : FakeTerminal {
  explicit InterruptedAtTheEnd(Thrown thrown) : what(std::move(thrown)) {}
  void sync(const ScreenImage& shown, int scroll_count, bool cursor_shown) override {
    // The update is recorded first and the exception follows, so it reaches run_program from its
    // final sync_console, where no step runs and no trap applies.
    FakeTerminal::sync(shown, scroll_count, cursor_shown);
    throw what;
  }
  Thrown what;
};

TEST(ProgramBoundary, WhatTheRuntimeThrowsOutsideAStepEndsTheProgramWithItsStatus) {
  struct Case {
    const char* name;
    // A function for each case, because the runtime takes ownership of its terminal and a
    // unique_ptr cannot be copied out of the constant table.
    std::function<std::unique_ptr<FakeTerminal>()> terminal;
    int status;
  };
  const Case cases[] = {
      {"break", [] { return std::make_unique<InterruptedAtTheEnd<BreakRequest>>(BreakRequest()); },
       130},
      {"noted error",
       [] {
         return std::make_unique<InterruptedAtTheEnd<RunError>>(
             RunError(ErrorCode::kPathFileAccessError, kPlace, {}, "busy", 75));
       },
       75},
      {"plain error",
       [] {
         return std::make_unique<InterruptedAtTheEnd<RunError>>(
             RunError(ErrorCode::kDeviceIoError, kPlace));
       },
       1},
  };
  for (const Case& c : cases) {
    // This test does without the ProgramTest fixture and has to clear the variable itself.
    unsetenv(kScreenVariable);
    Runtime rt;
    auto terminal = c.terminal();
    // Taken before the move, so that the fake can still be looked at after the run.
    FakeTerminal* seen = terminal.get();
    rt.terminal = std::move(terminal);
    EXPECT_EQ(run_program(rt, [](Runtime& r) { print_text(r.console, "x"); }), c.status) << c.name;
    // The exception skips the hand-back of the screen, but finish stands after the catch clauses
    // and is still reached, once.
    EXPECT_EQ(seen->finishes, 1) << c.name;
  }
}

}  // namespace
}  // namespace qfn
