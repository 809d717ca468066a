// The shared screen hand-over: a program that runs another program of this
// project lends it its screen through a small file, and reads back what the
// other program left on it.
//
// The parent writes its screen into a fresh file and names it in the child's
// environment as QFN_SCREEN. A program that starts with QFN_SCREEN naming a
// valid file starts its console on that screen and, however it ends, writes
// its final screen back into the same file with the generation one higher.
// The parent tells by the generation whether the child wrote back: a foreign
// program leaves the file as it was. The byte layout is in
// docs/screen_handover.md. Damaged files (size, magic, ranges) read as none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace qfn {

inline constexpr char kScreenVariable[] = "QFN_SCREEN";

struct HandedScreen {
  ScreenImage image;
  bool full_screen = false;
  std::uint32_t generation = 0;
  std::optional<TerminalFindings> findings;  // what the terminal was found to do
  bool operator==(const HandedScreen&) const = default;
};

inline constexpr std::size_t kHandoverFileSize = 16 + 2 * kScreenRows * kScreenColumns;

std::string encode_screen(const HandedScreen& screen);
// nullopt unless `bytes` is exactly one well-formed screen.
std::optional<HandedScreen> decode_screen(std::string_view bytes);

// Reads the file at `path`; nullopt when it is missing, unreadable or damaged.
std::optional<HandedScreen> read_handover_file(const std::string& path);
// Replaces the contents of the existing file at `path` (never creates one).
// False when it could not be written.
bool write_handover_file(const std::string& path, const HandedScreen& screen);

// Parent side. Creates a new file (mode 0600, in $TMPDIR or /tmp) holding
// `screen` and returns its path; nullopt when no file could be made. Until
// remove_handover_file, the file is also removed when an exit signal ends
// the process (platform/exit_signals.h). One such file at a time.
std::optional<std::string> create_handover_file(const HandedScreen& screen);
void remove_handover_file(const std::string& path);

// Child side: the screen named by QFN_SCREEN, with the file's path.
struct HandoverOrigin {
  std::string path;
  HandedScreen screen;
};
std::optional<HandoverOrigin> handed_screen_from_environment();

}  // namespace qfn
