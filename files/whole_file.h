// Whole-file writes: a file replaced at once, so no reader ever sees half of it.
//
// Writing a file of lines whole or not at all, for the files other programs
// read while they are rewritten (the truncated copies the board shows its
// callers, the settings file). The lines go into a new file beside the real
// one, in its directory so that the rename never crosses file systems; it
// takes the old file's owner (as far as the host lets this user give it),
// permission bits and extended attributes, its data reaches the disk, and
// it is renamed over the old file. A reader sees the old file or the new
// one, never a part of either; an error, a full disk or a signal leaves the
// old file as it was. Exit signals wait while a new file has a name of its
// own and while a file is rewritten in place.
#pragma once

#include <string>
#include <vector>

#include "files/records.h"
#include "values/text.h"

namespace qfn {

// Replaces the file that writing `name` reaches (symlinks followed by the
// owner rule of written_place) with `lines`, each ended by CR LF: the check,
// the new file, its link and its rename all work on the directory
// descriptor the walk ended in, so a link swapped in meanwhile is never
// followed (one put in place of the file is replaced). Raises what
// opening `name` for output would (check_writable) before anything is
// written, 61 for a full disk, otherwise the transfer code of the failing
// call; the error names the file as `name`. Two cases are rewritten in
// place through channel `channel` instead, as output of the record files:
// a file with more than one hard link (a new file would part it from its
// other names), and a file whose directory this user may not write.
//
// The new file is unnamed while it is written where the file system can
// make one, and named just before the rename; elsewhere (a FUSE mount,
// say) it is made under its name, exclusively. The name is "." + the real
// file's name + ".new." + the writer's host name, process id and a random
// part: no 8.3 form, so no board name reaches it, and unique to the
// writer, so two runs (on one machine, or on two nodes mounting the board)
// never write, rename or remove each other's new file. A writer removes
// only its own; where it makes named files, it also removes what other
// writers of the same file left more than an hour before (a file, or an
// empty directory; a directory with entries is told in `files.note`), the
// older ".NAME.new" included. So only SIGKILL (or a power cut) in the
// moment between naming and renaming leaves a new file where unnamed ones
// are made, and never a cut or empty copy under the real name.
void write_whole_file(ChannelTable& files, const Text& name, const std::vector<Text>& lines,
                      int channel);

// A new file written, synced and still unnamed, beside the file it is to
// replace. Dropped unused, it vanishes and leaves the file as it was.
struct WaitingFile {
  Text name;              // as the program named the file, for errors
  std::string full_name;  // the drive-letter full name (DosPath::full_name)
  WrittenPlace place;
  HostFiles* host = nullptr;
  int fd = -1;
  std::string new_name;  // the name it is to be given, its random part still XXXXXX

  WaitingFile() = default;
  WaitingFile(WaitingFile&& other) noexcept;
  WaitingFile& operator=(WaitingFile&& other) noexcept;
  ~WaitingFile();
};

// As write_whole_file, but where the new file is unnamed it is not put in
// place: it joins `waiting`, for put_in_place. A file rewritten in place or
// made under its name is finished here, once those already waiting are in
// place, so the files still go in place in the order they were written.
void write_whole_file_later(ChannelTable& files, const Text& name, const std::vector<Text>& lines,
                            int channel, std::vector<WaitingFile>& waiting);

// Names each waiting file and renames it over its file, in the order they
// were written, with the exit signals held once around all of them;
// `waiting` is empty afterwards. Raises as write_whole_file does for the
// first that fails; the ones after it are dropped and their files left as
// they were.
void put_in_place(std::vector<WaitingFile>& waiting);

}  // namespace qfn
