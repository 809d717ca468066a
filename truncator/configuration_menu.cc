// How the configuration menu has its frame painted, takes its keys and ends the program.
#include "truncator/configuration_menu.h"

#include "console/screen.h"
#include "files/dos_names.h"
#include "platform/exit_signals.h"
#include "truncator/menu_dialogs.h"
#include "truncator/menu_form.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// The reader is stored under another name so that it is not taken for a
// program of its own; it gets its name back once it has painted the frame.
constexpr const char* kFrameCommands[] = {
    "rename vs.qfn vell.exe",
    "vell.exe qfnbox.vls",
    "rename vell.exe vs.qfn",
};

// Puts a reader left renamed back under its stored name, as the start's
// last command does: that command may have been cut short (a signal to the
// whole process group ends the interpreter as well) or, after a start that
// was, not have run at all. Only where vs.qfn is missing and vell.exe is
// there, never over another file; a board stored in capitals gets VS.QFN.
// Both names are tried in their plain spellings only, as the rename tries
// a new name, so that a crowded board is not listed for them.
void put_reader_back(ChannelTable& files) {
  HostFiles& host = *files.host;
  try {
    const std::string renamed =
        host_entry(host, files.listings, "vell.exe", NameUse::new_name).path;
    if (!exists(host, renamed) ||
        exists(host, host_entry(host, files.listings, "vs.qfn", NameUse::new_name).path)) {
      return;
    }
    const std::string stored = renamed.substr(0, renamed.find_last_of('/') + 1) +
                               in_stored_case(renamed, "vell.exe", "vs.qfn");
    host.rename_no_replace(renamed.c_str(), stored.c_str());
  } catch (const RunError&) {
    // A working directory that is gone: nothing to put back.
  }
}

// The reader's host path as it is stored, in whatever letter case; empty
// where there is none.
std::string stored_reader(ChannelTable& files) {
  try {
    const std::string path =
        host_entry(*files.host, files.listings, "vs.qfn", NameUse::existing).path;
    return exists(*files.host, path) ? path : std::string();
  } catch (const RunError&) {
    return {};
  }
}

// The commands give a reader stored in mixed case (Vs.Qfn) back as vs.qfn,
// their new name's own spelling: it gets its own spelling back, never over
// another file.
void keep_stored_spelling(ChannelTable& files, const std::string& stored) {
  if (stored.empty() || exists(*files.host, stored)) return;
  const std::string back = stored.substr(0, stored.find_last_of('/') + 1) + "vs.qfn";
  if (exists(*files.host, back)) files.host->rename_no_replace(back.c_str(), stored.c_str());
}

void show_exit_screen(Console& console) {
  clear_screen(console);
  set_colour(console, 7);
  print_line(console, "Thanks for using");
  set_colour(console, 9);
  print_line_at(console, 1, 18, "Quillfen Systems");
  set_colour(console, 7);
  print_line_at(console, 1, 41, "software!");
}

}  // namespace

void configuration_menu(Runtime& rt, Settings& settings) {
  {
    // A hang-up, SIGTERM or SIGINT while the reader paints would end the
    // menu with vs.qfn still renamed; it waits until the name is back.
    const HeldExitSignals until_renamed_back;
    put_reader_back(rt.files);
    const std::string reader = stored_reader(rt.files);
    // Keys typed while the frame is painted are for the menu.
    rt.terminal->keep_keys_across_children(true);
    for (const char* command : kFrameCommands) run_command(rt, command);
    rt.terminal->keep_keys_across_children(false);
    put_reader_back(rt.files);
    keep_stored_spelling(rt.files, reader);
  }
  draw_menu_form(rt.console);
  MenuState state;
  for (;;) {
    state.answer = menu_prompt(rt.console, settings);
    const MenuChoice choice = run_dialog(rt.console, settings, state);
    if (choice == MenuChoice::kBackToMenu) continue;
    if (choice == MenuChoice::kSaveAndLeave) save_settings(rt.files, settings);
    show_exit_screen(rt.console);
    end_program(rt);
  }
}

}  // namespace qfn
