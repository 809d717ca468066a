// How the reader finds its file name and hands it to the display stage, and its error trap.
#include "reader/reader_startup.h"

#include "console/screen.h"
#include "files/records.h"
#include "reader/colour_file.h"
#include "values/maker_notice.h"

namespace qfn {
namespace {

const char* const kUsageBlock[] = {
    "Vellscope 3.0",
    kMakerNotice,
    "USAGE: vell vellfile.vls",
    "",
    "See README.TXT for more information",
    "",
    "No drop file or command line parems found...interactive mode enabled",
};

}  // namespace

const ProgramAbout kReaderAbout = {
    {
        "Usage: vell [FILE.VLS]",
        "Shows a colour screen file: the one named, else the one the first item of",
        "BIG.VLS in the current directory names, else one it asks for.",
        "",
        "  --help, -h, /?  show this text",
        "  --version       show the version",
        "",
        "See vell(1) and README.TXT.",
    },
    {"Vellscope 3.0", kMakerNotice},
};

namespace {

// Reached only through the error trap, once the drop file has failed.
[[noreturn]] void ask_for_name(Runtime& rt, ReaderState& state) {
  print_line(rt.console, "");
  print_line(rt.console, "Enter the path and filename to the .VLS file to be");
  state.file_name = prompt_line(rt.console, "dislpayed: ");
  display_colour_file(rt, state, state.file_name);
}

}  // namespace

void reader_main(Runtime& rt, ReaderState& state) {
  error_trap(rt, [&state](Runtime& r) { reader_error_trap(r, state); });
  state.file_name = command_tail(rt);
  if (state.file_name.empty()) {
    state.stage = ReaderStage::finding_name;
    open_record_file(rt.files, "BIG.VLS", FileMode::input, kReaderChannel);
    state.file_name = read_item(rt.files, kReaderChannel);
    close_record_file(rt.files, kReaderChannel);
  }
  display_colour_file(rt, state, state.file_name);
}

void reader_error_trap(Runtime& rt, ReaderState& state) {
  switch (state.stage) {
    case ReaderStage::finding_name:
      // The drop file may have failed while open; the typed name needs the
      // channel.
      close_record_file(rt.files, kReaderChannel);
      for (const char* line : kUsageBlock) print_line(rt.console, line);
      resume_at(rt, [&state](Runtime& r) { ask_for_name(r, state); });
    case ReaderStage::display:
      // Whatever failed, the file shown is the one that is not valid.
      log_error(rt, error_message(error_code(rt),
                                  error_file(rt).empty() ? state.file_name : error_file(rt),
                                  error_note(rt)));
      set_colour(rt.console, 12);
      print_line(rt.console, "Invalid Vell File!");
      set_colour(rt.console, 7);
      end_program_after_error(rt);
    case ReaderStage::start:
      // Nothing to mend this early: the handler runs off its end, which the
      // runtime reports as "No RESUME".
      break;
  }
}

}  // namespace qfn
