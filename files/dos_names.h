// Drive-letter file names: checked against the 8.3 rules and mapped onto the Linux files.
//
// Drive-letter file names ("C:\SBBS\TEXT\TRNYRLY.ANS", "yearly.ans") as the
// programs give them, checked against the 8.3 name rules and mapped onto the
// Linux file system:
//   - drive C: is the host root; the current drive is C and its current
//     directory is the process's working directory (any length, letters or
//     case). A name within it is looked up from the working directory
//     itself, as a relative host path, never through the path the host
//     reports for it, which serves full names and messages alone;
//   - "\" and "/" both separate parts; an empty part inside a name is
//     skipped, an empty last part ("MENU\") raises 64;
//   - each part of the name is looked up in its host directory by its own
//     name, letter case aside: the whole name as spelled with one stat,
//     else part by part, each tried as spelled, in upper case and in lower
//     case (one stat each), and only then in the directory's listing, for
//     any other mixing of letter case (the first in byte order). A
//     directory on the path may also be reached through the 8.3 alias of
//     a long host name ("SYNCHRON.ET" reaches "synchronet") where exactly
//     one entry has it and none has the part's own name; a file never is,
//     so "yearly.ans" never reads "yearly.ans~" or "yearly.ans_2024". A run
//     lists each directory at most once (DirectoryListings).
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
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "values/text.h"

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
  // The first `host_parts` parts are the whole working directory: the rest
  // is looked up from it (kWorkingDirectory), never through their names,
  // which another account may have swapped since the program started.
  bool from_working = false;
  // An absolute name on a drive other than C: well formed, but the host has
  // no such drive (opening it is refused as an invalid drive).
  bool other_drive = false;
};

// What the host directories listed during a run held, so that the run
// lists each directory at most once however many names it looks up there.
// A file the run creates meanwhile is still found: every name is tried in
// its plain spellings before a listing is looked at.
struct DirectoryListings {
  struct Listing {
    int result = 0;  // list_directory's answer: 0, or -errno
    std::vector<std::string> names;
  };
  std::map<std::string, Listing> held;  // by host directory path
  // The working directory as the host reported it when a name first
  // needed it, for full names and messages; no name is looked up by it.
  std::string working;
  int working_result = 1;  // 1: not asked yet; else working_directory's answer
};

// Host directory `dir` as the run first listed it: listed now if it was not.
const DirectoryListings::Listing& directory_listing(HostFiles& host, DirectoryListings& listings,
                                                    const std::string& dir);

// What a name is looked up for. A file that is opened (read, written,
// appended, run or renamed) is looked for in any letter case. The new name
// of a rename is only tried in its plain spellings (as spelled, upper and
// lower case), never in a listing: the rename never replaces an entry
// anyway, and the menu's start then lists no directory however crowded.
enum class NameUse { existing, new_name };

struct HostEntry {
  // Host path of the existing entry, or of the one to create: relative
  // (from the working directory) for a name within it, else absolute.
  std::string path;
  bool is_directory = false;  // the path names an existing directory
  // Other entries of the file's directory whose names differ from the one
  // used in letter case alone, as far as the lookup saw them (the plain
  // spellings, or the whole directory where it was listed).
  std::vector<std::string> other_spellings;
};

// Raises 52, 68 or 64 as above: 68 also for a relative name on a drive
// other than C, whose current directory cannot be read; 64 also for a name
// whose last part is empty ("MENU\"). The full name may not pass 129
// characters; the working directory's own parts do not count towards that
// limit. The working directory is asked once per `listings`.
DosPath parse_dos_name(HostFiles& host, DirectoryListings& listings, const Text& name);
DosPath parse_dos_name(HostFiles& host, const Text& name);

// Walks `path` down the host's directories. Raises 76 when a directory on
// the way does not exist (or is not a directory), 68 for another drive.
HostEntry find_host_entry(HostFiles& host, DirectoryListings& listings, const DosPath& path,
                          NameUse use);

// The host path `path` names when every part is taken as spelled (relative
// from the working directory where the name lies in it): what the look-up
// tries first, and where a name found so is.
std::string spelled_host_path(const DosPath& path);
// The other entries beside the one at host path `path` whose names differ
// from its own in letter case alone, as find_host_entry gives them
// (HostEntry::other_spellings) for an entry it found there.
std::vector<std::string> spellings_beside(HostFiles& host, const DirectoryListings& listings,
                                          const std::string& path);

// The operator's note on a file found among others that differ from it in
// letter case alone: "yearly.asc: using YEARLY.ASC, not yearly.asc (the same
// name in another letter case)"; empty when there are none.
Text spelling_note(const Text& name, const HostEntry& entry);

// The place that writing to host path `path` reaches: the directory that
// holds the file, open, and the file's own name in it, which is no
// symlink. The path is walked one part at a time, each directory opened
// from the one before without following a link, so nothing swapped in on
// the way later changes where the write goes: every call on the place
// works from `dir`. Symlinks on the path are followed (operators link the
// truncated files into a menu directory, or a board directory elsewhere),
// but only those made by the user the program runs as or by root; any
// other account's link, the directory owner's included, raises 75, as does
// a path that passes through more than 40 links. Root's run in a board
// would otherwise write wherever the board's account pointed it. A
// directory on the way that does not exist raises 76; a last part that
// does not exist (or a dangling link's target) is the file to create.
struct WrittenPlace {
  HostFiles* host = nullptr;
  int dir = kWorkingDirectory;       // closed with the place unless the working directory
  std::string name;                  // the file's name in `dir`
  std::string path;                  // the same for messages and listings
  std::optional<FileStatus> status;  // the file as the walk found it; none when missing

  WrittenPlace() = default;
  WrittenPlace(WrittenPlace&& other) noexcept;
  WrittenPlace& operator=(WrittenPlace&& other) noexcept;
  ~WrittenPlace();
};
WrittenPlace written_place(HostFiles& host, const std::string& path);

// Both steps: the host entry a program's name stands for.
HostEntry host_entry(HostFiles& host, DirectoryListings& listings, const Text& name, NameUse use);

// The directory that holds host path `path`: "/" for an entry of the root,
// "." for a bare name.
std::string directory_of(const std::string& path);
// The last part of host path `path`.
std::string base_name(const std::string& path);
// Whether anything is under host path `path`, a dangling symlink too.
bool exists(HostFiles& host, const std::string& path);
// A board that stores its names in one letter case keeps it: where the
// old name was found stored (`stored_path`) in another case than it was
// typed in (`old_name`), the new name's own part takes that case. So
// "rename vs.qfn vell.exe" over VS.QFN makes VELL.EXE, and "rename
// vell.exe vs.qfn" gives VS.QFN back.
Text in_stored_case(const std::string& stored_path, const Text& old_name, const Text& new_name);

}  // namespace qfn
