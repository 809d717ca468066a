// The screen hand-over: a screen lent to a child program through a file, and read back.
//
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

#include <optional>
#include <string>

#include "platform/host_files.h"
#include "terminal/handover_format.h"

namespace qfn {

// A hand-over file as it was made or first read: its path and which file
// that was. A file put in its place later (a symlink swapped in while the
// child runs, where the temporary directory is shared) is neither read nor
// written. Every hand-over file is opened without following a symlink and
// without blocking, and only a regular file is used: a FIFO, a device or a
// link under the name counts as no file.
struct HandoverFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// The screen in `file`; nullopt when it is missing, another file than the
// one made or first read, unreadable or damaged.
std::optional<HandedScreen> read_handover_file(HostFiles& host, const HandoverFile& file);
// Replaces the contents of `file` (never creates one, never writes another
// file put under its name). False when it could not be written.
bool write_handover_file(HostFiles& host, const HandoverFile& file, const HandedScreen& screen);

// Parent side. Creates a new file exclusively (mode 0600, in $TMPDIR or
// /tmp) holding `screen`; nullopt when no file could be made. Until
// remove_handover_file, the file is also removed when an exit signal ends
// the process (platform/exit_signals.h). One such file at a time.
std::optional<HandoverFile> create_handover_file(HostFiles& host, const HandedScreen& screen);
void remove_handover_file(HostFiles& host, const HandoverFile& file);

// Child side: the screen named by QFN_SCREEN, with the file it came from.
struct HandoverOrigin {
  HandoverFile file;
  HandedScreen screen;
};
std::optional<HandoverOrigin> handed_screen_from_environment(HostFiles& host);

}  // namespace qfn
