// The configuration menu's dialogs, one per item key: the five yes/no
// flags, the save path, the four output names, restoring the defaults and
// leaving. Each opens in the pop-up box over a saved screen and, unless it
// ends the menu, puts that screen back exactly. Settings change in memory
// only; writing them is the caller's business. Raises only what the console
// raises (BreakRequest when the input ends while a dialog waits).
#pragma once

#include "console/screen.h"
#include "truncator/popup_box.h"
#include "truncator/settings.h"
#include "values/text.h"

namespace qfn {

// Everything the menu keeps besides the settings themselves.
struct MenuState {
  SavedRegion saved;  // the screen under the open dialog
  Text answer;        // the last answer at the menu prompt, upper-cased
};

enum class MenuChoice {
  kBackToMenu,    // the screen under the box is back; ask again
  kLeave,         // end without saving; the box is still on screen
  kSaveAndLeave,  // save, then end; the box is still on screen
};

// Runs the dialog that state.answer names ("1" to "10", "R", "Q"). Any
// other answer changes nothing, on screen or in `settings`.
MenuChoice run_dialog(Console& console, Settings& settings, MenuState& state);

}  // namespace qfn
