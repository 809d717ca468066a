// Drive-letter file names ("C:\SBBS\TEXT\TRNYRLY.ANS", "yearly.ans") as the
// programs give them, checked against the 8.3 name rules and mapped onto the
// Linux file system:
//   - drive C: is the host root; the current drive is C and its current
//     directory is the process's working directory, taken as the host
//     reports it (any length, letters or case);
//   - "\" and "/" both separate parts; an empty part is skipped;
//   - each part of the name is looked up in its host directory: the entry
//     spelled exactly like the part (one stat for the whole name, no
//     listing), else one spelled like it in another letter case (the first
//     in byte order), else the 8.3 alias of a long host name ("SYNCHRON.ET"
//     reaches "synchronet") where exactly one entry has it. Aliases serve
//     directories on the path and files that are read; a file that is
//     written, appended, renamed or run is only found by its own name, so
//     "TRNYRLY.ANS" never lands in "trnyrly.ansi" or an editor's backup
//     "TRNYRLY.ANS~". Each directory is listed at most once per lookup.
//     docs/file_names.md has the rules with examples;
//   - a last part that matches nothing names the entry to create, spelled as
//     the program gave it after the 8.3 adjustments ("ABCDEFGHIJ" is
//     created as "ABCDEFGH.IJ", letter case kept); "NAME." and "NAME" are
//     the same 8.3 name, so an empty extension's "." is dropped.
// Failures raise RunError: 52 empty name; 68 a device name (KYBD:, SCRN:,
// CONS:, COM1:, COM2:, LPT1:-LPT3:, PIPE:), a drive other than C, or a
// working directory the host cannot report; 64 a broken name rule; 76 a
// directory on the path that does not exist.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/host_files.h"

namespace qfn {

// A name checked and made absolute; nothing on the host is looked at yet
// beyond the working directory.
struct DosPath {
  // "C:\DIR\FILE.EXT" with a-z folded to A-Z, so the same file named in
  // another letter case or through a relative path gives the same text:
  // compare full names with ==. Working-directory parts appear in their 8.3
  // form where they have one, as an absolute name would reach them.
  std::string full_name;
  // From the root down: first `host_parts` parts of the working directory,
  // spelled as the host has them, then the name's own parts, 8.3-adjusted
  // with their letter case kept.
  std::vector<std::string> parts;
  std::size_t host_parts = 0;
  // An absolute name on a drive other than C: well formed, but the host has
  // no such drive (opening it is refused as an invalid drive).
  bool other_drive = false;
};

// What a name is looked up for: reading a file, or writing, appending,
// renaming or running one.
enum class NameUse { reading, writing };

struct HostEntry {
  std::string path;           // host path of the existing entry, or of the one to create
  bool is_directory = false;  // the path names an existing directory
};

// Raises 52, 68 or 64 as above: 68 also for a relative name on a drive
// other than C, whose current directory cannot be read. The full name may
// not pass 129 characters;
// the working directory's own parts do not count towards that limit.
DosPath parse_dos_name(HostFiles& host, const Text& name);

// Walks `path` down the host's directories. Raises 76 when a directory on
// the way does not exist (or is not a directory), 68 for another drive.
HostEntry find_host_entry(HostFiles& host, const DosPath& path, NameUse use);

// The file that writing to host path `path` reaches: symlinks are followed
// (operators link the truncated files into a menu directory), but only
// those owned by the user the program runs as; another's link raises 75,
// as does a chain of more than 40 links. Not even the directory owner's
// links: root's run in a board would otherwise write wherever the board's
// account pointed it. A dangling link gives the path its target would be
// created at.
std::string written_file(HostFiles& host, const std::string& path);

// Both steps: the host entry a program's name stands for.
HostEntry host_entry(HostFiles& host, const Text& name, NameUse use);

// The directory that holds host path `path`: "/" for an entry of the root,
// "." for a bare name.
std::string directory_of(const std::string& path);

}  // namespace qfn
