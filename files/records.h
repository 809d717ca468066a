// Record files: text files on numbered channels, read as items and written as CR LF lines.
//
// Record files: sequential text files on numbered channels (1-255), read as
// items and written as CR LF lines, each through a 512-byte buffer: one host
// write per 512 bytes and at the close; input comes from the host in blocks
// of 64 KiB, handed to the buffer 512 bytes at a time. Names are drive-letter names mapped
// onto the host by files/dos_names.h. Every failure raises RunError with
// the numbered code of the condition; nothing is reported through results.
// A RunError raised on a file names it (RunError::file), as the program
// named it when opening.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/dos_names.h"
#include "platform/host_files.h"
#include "values/runerror.h"
#include "values/text.h"

namespace qfn {

enum class FileMode { input, output, append };

inline constexpr int kRecordBufferSize = 512;
// What one host read of an input channel asks for: a long file costs a
// read per 64 KiB, not per 512 bytes.
inline constexpr int kHostReadSize = 64 * 1024;

struct RecordFile {
  int channel = 0;
  FileMode mode = FileMode::input;
  std::string full_name;  // absolute, normalised drive-letter name
  Text name;              // as the program named it, for the operator's log
  int handle = -1;
  std::array<unsigned char, kRecordBufferSize> buffer{};
  int fill = 0;      // bytes in the buffer
  int position = 0;  // next byte to read (input)
  // Input: the last host read, of which `buffer` holds the part being read.
  std::vector<unsigned char> host_block;
  std::size_t host_fill = 0;
  std::size_t host_position = 0;          // the first byte not yet in `buffer`
  std::size_t host_read = kHostReadSize;  // what the next host read asks for
  bool data_available = true;
  bool truncation_pending = false;
};

// The open files of a program, keyed by channel. Owns its RecordFiles; the
// host calls go through `host`, which the table does not own.
struct ChannelTable {
  std::array<std::unique_ptr<RecordFile>, 256> channels;
  HostFiles* host = &posix_files();
  DirectoryListings listings;  // what the run's name lookups listed
  std::string writer;          // writer_mark, asked at the first whole-file write
  // What a new file made in the working directory gets (owner, group,
  // bits), as the run's first whole-file write there found it: the same
  // for every one, so the later ones are not asked.
  std::optional<FileStatus> new_in_working;
  // The host block of the input channel closed last, kept for the next one:
  // a run that reads file after file asks for its memory once.
  std::vector<unsigned char> spare_block;
  // Tells the operator's log what is worth knowing but no error (a file
  // found among others that differ from it in letter case alone); unset:
  // nowhere.
  std::function<void(const Text&)> note;
};

// Checks the name (52, 64, 68), then the channel (52 outside 1-255, 55 when
// open), then, for output and append, that no channel holds the same full
// name (55); then opens through the host (76 missing directory, 53 missing
// file for input, 75 refused access, 70 locked or busy, 68 a FIFO, socket
// or device, and so on; see docs/record_items.md). A file is found by its
// own name in any letter case (files/dos_names.h); where others differ
// from it in letter case alone, input and output name the one used in
// `note`. Output and append follow symlinks along the whole path by the
// owner rule of written_place (75 otherwise), each directory opened from
// the one before. Output and append create a missing file. Output
// empties the file at its first buffer write or its close; append writes
// from the first Ctrl-Z among the last 128 bytes, cutting it and what
// follows, or from the end. A failed opening leaves the channel closed.
void open_record_file(ChannelTable& files, const Text& name, FileMode mode, int channel);
// Tells `files.note` which entry `name` was found as, where others differ
// from it in letter case alone (spelling_note); nothing otherwise.
void note_other_spellings(const ChannelTable& files, const Text& name, const HostEntry& entry);
// What check_writable found: the entry, and the place a write goes to (its
// directory open, the file as it was found there), so that the write needs
// no second look-up of any name.
struct CheckedOutput {
  std::string full_name;
  HostEntry entry;
  WrittenPlace place;
};
// Raises what opening `name` for output would raise (name, path, access,
// another's symlink, a file that is not a regular one), without creating,
// emptying or otherwise changing the file.
CheckedOutput check_writable(ChannelTable& files, const Text& name);
// Opens the file `checked` found for output on `channel`, as
// open_record_file would, but without looking up any name again.
void open_checked_output(ChannelTable& files, const Text& name, const CheckedOutput& checked,
                         int channel);
// Whether errno `error` says the user may not (EACCES, EPERM).
bool is_refusal(int error);
// The code a failed read, write, sync, close or rename of a file raises
// (`error` an errno): 61 for a full disk, 70 locked or write-protected,
// 75 for most others.
ErrorCode transfer_code(int error);
// The next item (docs/record_items.md). 52 for a channel not open, 62 for
// one not open for input or when the data ends before an item begins. An
// item longer than a text value is cut at 32767 bytes; the rest of it is
// read and dropped; one that takes more than 1 MiB (1,048,576 bytes, its
// leading blanks and the bytes that end it counted) raises 6 at that byte.
// A read that raises leaves the channel open.
Text read_item(ChannelTable& files, int channel);
// As read_item, converted with parse_number (which may raise 6 or 13);
// a magnitude beyond single precision raises 6.
float read_number_item(ChannelTable& files, int channel);
// No byte left, or a Ctrl-Z next; consumes nothing. 52, or 54 when the
// channel is not open for input.
bool at_end(ChannelTable& files, int channel);
// The text's bytes, unchanged and unbroken, then CR LF. 52, or 54 for an
// input channel; 61 when the disk is full. A buffer that fails to reach the
// file is dropped; the channel stays open.
void write_line(ChannelTable& files, int channel, const Text& text);
void write_number_line(ChannelTable& files, int channel, float value);
// Writes what is buffered and closes; a channel that is not open is ignored.
// The channel is free afterwards even when the last write or the close
// fails: the failure is raised once the handle is closed.
void close_record_file(ChannelTable& files, int channel);
// Closes every open channel, as at the end of the program. Errors while
// closing are swallowed here: the program is ending anyway.
void close_all_files(ChannelTable& files);

}  // namespace qfn
