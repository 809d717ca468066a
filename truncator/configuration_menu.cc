#include "truncator/configuration_menu.h"

#include "common/screen.h"
#include "platform/exit_signals.h"
#include "truncator/menu_dialogs.h"
#include "truncator/menu_form.h"

namespace qfn {
namespace {

// The reader is stored under another name so that it is not taken for a
// program of its own; it gets its name back once it has painted the frame.
constexpr const char* kFrameCommands[] = {
    "rename vs.qfn vell.exe",
    "vell.exe qfnbox.vls",
    "rename vell.exe vs.qfn",
};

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
    // A hang-up or SIGTERM while the reader paints would end the menu with
    // vs.qfn still renamed; it waits until the name is given back.
    const HeldExitSignals until_renamed_back;
    for (const char* command : kFrameCommands) run_command(rt, command);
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
