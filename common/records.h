// Record files: sequential text files on numbered channels (1-255), read as
// items and written as CR LF lines, each through a 512-byte buffer (one host
// call per 512 bytes and at the close). Names are drive-letter names mapped
// onto the host by platform/dos_names.h. Every failure raises RunError with
// the numbered code of the condition; nothing is reported through results.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "common/text.h"
#include "platform/host_files.h"

namespace qfn {

enum class FileMode { input, output, append };

inline constexpr int kRecordBufferSize = 512;

struct RecordFile {
  int channel = 0;
  FileMode mode = FileMode::input;
  std::string full_name;  // absolute, normalised drive-letter name
  int handle = -1;
  std::array<unsigned char, kRecordBufferSize> buffer{};
  int fill = 0;      // bytes in the buffer
  int position = 0;  // next byte to read (input)
  bool data_available = true;
  bool truncation_pending = false;
};

// The open files of a program, keyed by channel. Owns its RecordFiles; the
// host calls go through `host`, which the table does not own.
struct ChannelTable {
  std::array<std::unique_ptr<RecordFile>, 256> channels;
  HostFiles* host = &posix_files();
};

void open_record_file(ChannelTable& files, const Text& name, FileMode mode, int channel);
Text read_item(ChannelTable& files, int channel);
float read_number_item(ChannelTable& files, int channel);
bool at_end(ChannelTable& files, int channel);
void write_line(ChannelTable& files, int channel, const Text& text);
void write_number_line(ChannelTable& files, int channel, float value);
// Writes what is buffered and closes; a channel that is not open is ignored.
void close_record_file(ChannelTable& files, int channel);
// Closes every open channel, as at the end of the program. Errors while
// closing are swallowed here: the program is ending anyway.
void close_all_files(ChannelTable& files);
bool is_open(const ChannelTable& files, int channel);

}  // namespace qfn
