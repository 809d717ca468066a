// How record files read items and write CR LF lines through their 512-byte buffers.
#include "files/records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "files/dos_names.h"
#include "platform/exit_signals.h"
#include "values/number_text.h"
#include "values/runerror.h"

namespace qfn {
namespace {

constexpr int kMaxChannel = 255;
constexpr int kEndOfFile = 26;  // Ctrl-Z
constexpr int kEnd = -1;        // what peek gives once the data has ended
constexpr off_t kAppendTail = 128;
// Far beyond the 32,767 bytes an item keeps: a file that goes on this long
// without ending an item (a sparse or runaway file) is not a record file,
// and reading it to its end could take hours.
constexpr std::size_t kMaxItemBytes = std::size_t{1} << 20;

// Conditions that mean the same whatever the operation: locks and busy
// files, and the failures of the hardware below the file system.
// (EWOULDBLOCK is EAGAIN on Linux.)
std::optional<ErrorCode> device_code(int error) {
  switch (error) {
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
    case EROFS:  // a write-protected disk
      return ErrorCode::kPermissionDenied;
    case ENXIO:
    case ENODEV:
      return ErrorCode::kDeviceUnavailable;
    case ENOMEDIUM:
      return ErrorCode::kDiskNotReady;
    case EMEDIUMTYPE:
      return ErrorCode::kDiskMediaError;
    case EIO:
    // A network mount that lost its server, or a handle the server forgot.
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ESTALE:
      return ErrorCode::kDeviceIoError;
    default:
      return std::nullopt;
  }
}

bool is_bad_path(int error) { return error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP; }

// Opening a file that exists (or, for input, may not).
ErrorCode open_code(int error, FileMode mode) {
  if (const auto code = device_code(error)) return *code;
  if (is_bad_path(error)) return ErrorCode::kPathNotFound;
  if (is_refusal(error) || error == EISDIR) return ErrorCode::kPathFileAccessError;
  if (mode == FileMode::input)
    return ErrorCode::kFileNotFound;  // not found, no handle left, anything else
  return mode == FileMode::output ? ErrorCode::kTooManyFiles : ErrorCode::kPathFileAccessError;
}

// A drive the host does not have, like any other refusal of the system.
ErrorCode invalid_drive_code(FileMode mode) {
  if (mode == FileMode::input) return ErrorCode::kFileNotFound;
  return mode == FileMode::output ? ErrorCode::kTooManyFiles : ErrorCode::kPathFileAccessError;
}

// Creating a file that does not exist yet, for output or append.
ErrorCode creation_code(int error, FileMode mode) {
  if (const auto code = device_code(error)) return *code;
  if (is_bad_path(error)) return ErrorCode::kPathNotFound;
  if (error == ENOSPC || error == EDQUOT) return ErrorCode::kTooManyFiles;  // the directory is full
  if (is_refusal(error) || error == EISDIR) return ErrorCode::kPathFileAccessError;
  if (error == ENOENT) return ErrorCode::kFileNotFound;
  return mode == FileMode::output ? ErrorCode::kTooManyFiles : ErrorCode::kPathFileAccessError;
}

// A FIFO, a socket or a device under a record file's name would block the
// program or never end; each is opened without blocking, then refused.
// Returns the file's size.
off_t require_regular_file(HostFiles& host, int fd) {
  FileStatus status;
  if (host.fstat(fd, status) == 0 && status.kind == FileKind::regular) return status.size;
  host.close(fd);
  raise_error(ErrorCode::kDeviceUnavailable);
}

// What the first host read of an input of `size` bytes asks for: no more
// than it holds and a byte to see its end, so a short file costs no 64 KiB
// block.
std::size_t first_read_of(off_t size) {
  return static_cast<std::size_t>(std::clamp<off_t>(size + 1, 1, kHostReadSize));
}

// Opens the file at `place` with `access`: -ENOENT when it does not exist.
int open_written_file(HostFiles& host, const WrittenPlace& place, int access) {
  // A link put under the name since the walk looked is not followed.
  const int fd = host.open_at(place.dir, place.name.c_str(), access | O_NONBLOCK, 0666);
  if (fd == -ELOOP) raise_error(ErrorCode::kPathFileAccessError);
  return fd;
}

// Opens the file at `place` for output or append, creating it if missing.
int open_for_writing(HostFiles& host, const WrittenPlace& place, FileMode mode) {
  const int access = mode == FileMode::output ? O_WRONLY : O_RDWR;
  int fd = place.status ? open_written_file(host, place, access) : -ENOENT;
  if (fd == -ENOENT) {
    fd = open_written_file(host, place, access | O_CREAT);
    if (fd < 0) raise_error(creation_code(-fd, mode));
  } else if (fd < 0) {
    raise_error(open_code(-fd, mode));
  }
  require_regular_file(host, fd);
  return fd;
}

// Input named as the file is stored, the usual case: opened at once, the
// open answering the look-up's question too. -1 when that open fails for
// any reason; the full look-up then goes its way and reports what it finds.
// The other spellings are told before the kind of file is judged, as they
// are after a look-up. `size` is the file's size.
int open_input_as_spelled(ChannelTable& files, const Text& name, const DosPath& path, off_t& size) {
  if (path.parts.size() <= path.host_parts) return -1;
  HostFiles& host = *files.host;
  HostEntry entry;
  entry.path = spelled_host_path(path);
  const int fd = host.open(entry.path.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) {
    // Not there as spelled (nor reached so): the look-up decides. There but
    // refused: what the open after a look-up raises.
    FileStatus status;
    if (fd == -ENOENT || host.stat(entry.path.c_str(), status) < 0) return -1;
    entry.other_spellings = spellings_beside(host, files.listings, entry.path);
    note_other_spellings(files, name, entry);
    if (status.kind == FileKind::directory) raise_error(ErrorCode::kPathFileAccessError);
    raise_error(open_code(-fd, FileMode::input));
  }
  try {
    entry.other_spellings = spellings_beside(host, files.listings, entry.path);
    note_other_spellings(files, name, entry);
  } catch (...) {
    host.close(fd);
    throw;
  }
  FileStatus status;
  const bool examined = host.fstat(fd, status) == 0;
  size = status.size;
  if (examined && status.kind == FileKind::regular) return fd;
  host.close(fd);
  // Linux opens a directory for reading; the look-up refuses it.
  if (examined && status.kind == FileKind::directory) raise_error(ErrorCode::kPathFileAccessError);
  raise_error(ErrorCode::kDeviceUnavailable);
}

// `size` is an input's size.
int open_on_host(HostFiles& host, const HostEntry& entry, FileMode mode, off_t& size) {
  if (mode == FileMode::input) {
    if (entry.is_directory)
      raise_error(ErrorCode::kPathFileAccessError);  // Linux would open it for reading
    const int fd = host.open(entry.path.c_str(), O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) raise_error(open_code(-fd, mode));
    size = require_regular_file(host, fd);
    return fd;
  }
  return open_for_writing(host, written_place(host, entry.path), mode);
}

// Leaves the handle where appended lines go: at the first Ctrl-Z among the
// last 128 bytes, which is cut off together with whatever follows it (bytes
// after it could otherwise surface behind lines shorter than them), or else
// at the end. Returns the error code when something failed.
std::optional<ErrorCode> position_for_append(HostFiles& host, int fd) {
  const off_t size = host.seek(fd, 0, SEEK_END);
  if (size < 0) return transfer_code(static_cast<int>(-size));
  if (size == 0) return std::nullopt;
  const off_t start = std::max<off_t>(size - kAppendTail, 0);
  if (const off_t at = host.seek(fd, start, SEEK_SET); at < 0) {
    return transfer_code(static_cast<int>(-at));
  }
  unsigned char tail[kAppendTail];
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(size - start)) {
    const ssize_t n = host.read(fd, tail + got, static_cast<std::size_t>(size - start) - got);
    if (n < 0) return transfer_code(static_cast<int>(-n));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const unsigned char* end_mark = std::find(tail, tail + got, kEndOfFile);
  if (end_mark == tail + got) return std::nullopt;
  const off_t cut = start + (end_mark - tail);
  if (const int r = host.truncate(fd, cut); r < 0) return transfer_code(-r);
  if (const off_t at = host.seek(fd, cut, SEEK_SET); at < 0) {
    return transfer_code(static_cast<int>(-at));
  }
  return std::nullopt;
}

// Writes the buffer out, first doing a pending truncation. The buffered
// bytes are gone afterwards even when the write fails: a second attempt
// after a short write would duplicate what did reach the file.
std::optional<ErrorCode> flush_buffer(HostFiles& host, RecordFile& file) {
  const std::size_t count = static_cast<std::size_t>(file.fill);
  file.fill = 0;
  if (file.truncation_pending) {
    if (const int r = host.truncate(file.handle, 0); r < 0) return transfer_code(-r);
    file.truncation_pending = false;
  }
  if (count == 0) return std::nullopt;
  const ssize_t written = host.write(file.handle, file.buffer.data(), count);
  if (written < 0) return transfer_code(static_cast<int>(-written));
  if (static_cast<std::size_t>(written) < count) return ErrorCode::kDiskFull;
  return std::nullopt;
}

void put_bytes(HostFiles& host, RecordFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t take =
        std::min(bytes.size(), static_cast<std::size_t>(kRecordBufferSize - file.fill));
    std::memcpy(file.buffer.data() + file.fill, bytes.data(), take);
    file.fill += static_cast<int>(take);
    bytes.remove_prefix(take);
    if (file.fill == kRecordBufferSize) {
      if (const auto code = flush_buffer(host, file)) raise_error(*code);
    }
  }
}

RecordFile* find_open(const ChannelTable& files, int channel) {
  if (channel < 1 || channel > kMaxChannel) return nullptr;
  return files.channels[static_cast<std::size_t>(channel)].get();
}

// A failure that concerns a file says which one.
void name_failure(RunError& error, const Text& name) {
  if (error.file.empty()) error.file = name;
}

void name_failure(RunError& error, const ChannelTable& files, int channel) {
  if (const RecordFile* file = find_open(files, channel)) name_failure(error, file->name);
}

RecordFile& open_file(const ChannelTable& files, int channel) {
  RecordFile* file = find_open(files, channel);
  if (!file) raise_error(ErrorCode::kBadFileNameOrNumber);
  return *file;
}

RecordFile& writable_file(const ChannelTable& files, int channel) {
  RecordFile& file = open_file(files, channel);
  if (file.mode == FileMode::input) raise_error(ErrorCode::kBadFileMode);
  return file;
}

// The bytes of an input channel, one at a time, looking ahead one byte.
// One source reads one item: more than kMaxItemBytes consumed raises 6.
struct ByteSource {
  HostFiles& host;
  RecordFile& file;
  std::size_t consumed = 0;

  // The next byte, not consumed, or kEnd once the data has ended: no byte
  // left, or a Ctrl-Z next (which is never consumed, nor anything after it).
  int peek() {
    if (!file.data_available) return kEnd;
    if (file.position == file.fill) {
      // A file that never ends (a device) is no reason to ignore Ctrl+C.
      if (take_break_request()) throw BreakRequest{};
      const std::size_t n = refill_buffer();
      file.fill = static_cast<int>(n);
      file.position = 0;
      if (n == 0) file.data_available = false;
    }
    if (file.data_available && file.buffer[static_cast<std::size_t>(file.position)] == kEndOfFile) {
      file.data_available = false;
    }
    return file.data_available ? file.buffer[static_cast<std::size_t>(file.position)] : kEnd;
  }
  void skip() {
    if (++consumed > kMaxItemBytes) raise_error(ErrorCode::kOverflow);
    ++file.position;
  }

  // Consumes the bytes of the buffer up to the first of `stops` or the
  // buffer's end, collected into `item` (as collect does, byte by byte);
  // the stop itself is left for peek.
  void take_run(Text& item, const std::array<bool, 256>& stops) {
    const unsigned char* bytes = file.buffer.data();
    const std::size_t from = static_cast<std::size_t>(file.position);
    std::size_t end = from;
    while (end < static_cast<std::size_t>(file.fill) && !stops[bytes[end]]) ++end;
    const std::size_t allowed = kMaxItemBytes - consumed;
    const std::size_t count = std::min(end - from, allowed);
    if (item.size() < kMaxTextLength) {
      item.append(reinterpret_cast<const char*>(bytes) + from,
                  std::min(count, kMaxTextLength - item.size()));
    }
    consumed += count;
    file.position += static_cast<int>(count);
    if (end - from > allowed) raise_error(ErrorCode::kOverflow);
  }

  // The next 512 bytes (fewer at the end) from the host block, read anew
  // when it is used up; 0 at the end of the file.
  std::size_t refill_buffer() {
    if (file.host_position == file.host_fill) {
      file.host_block.resize(std::exchange(file.host_read, kHostReadSize));
      const ssize_t n = host.read(file.handle, file.host_block.data(), file.host_block.size());
      if (n < 0) raise_error(transfer_code(static_cast<int>(-n)));
      file.host_fill = static_cast<std::size_t>(n);
      file.host_position = 0;
    }
    const std::size_t take =
        std::min<std::size_t>(kRecordBufferSize, file.host_fill - file.host_position);
    std::memcpy(file.buffer.data(), file.host_block.data() + file.host_position, take);
    file.host_position += take;
    return take;
  }
};

ByteSource input_source(ChannelTable& files, int channel) {
  RecordFile& file = open_file(files, channel);
  if (file.mode != FileMode::input) raise_error(ErrorCode::kInputPastEnd);
  return ByteSource{*files.host, file};
}

// Items longer than a text value may be are cut; the rest of the item is
// still read, so the next item starts where it would have.
void collect(Text& bytes, int c) {
  if (bytes.size() < kMaxTextLength) bytes += static_cast<char>(c);
}

void skip_blanks(ByteSource& in) {
  while (in.peek() == ' ') in.skip();
}

void skip_line_feed(ByteSource& in) {
  if (in.peek() == '\n') in.skip();
}

// What may follow a closing quote, or the blank that ends a number item.
void finish_item(ByteSource& in) {
  skip_blanks(in);
  const int c = in.peek();
  if (c == ',') {
    in.skip();
  } else if (c == '\r') {
    in.skip();
    skip_line_feed(in);
  }
}

// The bytes an item's runs stop at: the data's end (Ctrl-Z), a dropped NUL
// and, for each kind of item, what ends it or needs a look.
constexpr std::array<bool, 256> stop_bytes(std::initializer_list<unsigned char> more) {
  std::array<bool, 256> stops{};
  stops[kEndOfFile] = true;
  stops[0] = true;
  for (const unsigned char c : more) stops[c] = true;
  return stops;
}
constexpr std::array<bool, 256> kQuotedStops = stop_bytes({'"'});
constexpr std::array<bool, 256> kUnquotedStops = stop_bytes({'\r', ',', '\n'});

Text quoted_item(ByteSource& in) {
  Text item;
  for (;;) {
    in.take_run(item, kQuotedStops);
    const int c = in.peek();
    if (c == kEnd) break;
    in.skip();
    if (c == '"') {
      finish_item(in);
      break;
    }
    if (c != 0) collect(item, c);
  }
  return item;
}

Text unquoted_bytes(ByteSource& in) {
  Text bytes;
  for (;;) {
    in.take_run(bytes, kUnquotedStops);
    const int c = in.peek();
    if (c == kEnd) break;
    in.skip();
    if (c == '\r') {
      skip_line_feed(in);
      break;
    }
    if (c == ',') break;
    if (c == '\n') {
      if (in.peek() == '\r') in.skip();
    } else if (c != 0) {
      collect(bytes, c);
    }
  }
  return bytes;
}

// Leading blanks and tabs dropped; a quoted item without its quotes, an
// unquoted one without its trailing blanks.
Text cleaned_item(Text bytes) {
  const std::size_t first = bytes.find_first_not_of(" \t");
  if (first == Text::npos) return Text();
  if (bytes[first] == '"') {
    const std::size_t closing = bytes.find('"', first + 1);
    if (closing != Text::npos) bytes.resize(closing);
    bytes.erase(0, first + 1);
    return bytes;
  }
  bytes.resize(bytes.find_last_not_of(' ') + 1);
  bytes.erase(0, first);
  return bytes;
}

Text number_item_bytes(ByteSource& in) {
  Text bytes;
  for (int c = in.peek(); c != kEnd; c = in.peek()) {
    in.skip();
    if (c == '\r') {
      skip_line_feed(in);
      break;
    }
    if (c == ',') break;
    if (c == ' ') {
      finish_item(in);
      break;
    }
    if (c == 0) continue;
    collect(bytes, c);
    if (c == '\n' && in.peek() == '\r') in.skip();
  }
  return bytes;
}

}  // namespace

bool is_refusal(int error) { return error == EACCES || error == EPERM; }

ErrorCode transfer_code(int error) {
  if (const auto code = device_code(error)) return *code;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return ErrorCode::kDiskFull;
  return ErrorCode::kPathFileAccessError;
}

namespace {

// An output stored as named, the usual case: the walk to the place the
// write goes to looks at every part and at the file itself, so it answers
// the look-up too. False (nothing kept) when it finds no file there or
// stops on the way; the full look-up then goes its way and decides.
bool place_as_spelled(ChannelTable& files, const DosPath& path, CheckedOutput& checked) {
  if (path.parts.size() <= path.host_parts) return false;
  HostFiles& host = *files.host;
  const std::string spelled = spelled_host_path(path);
  try {
    WrittenPlace place = written_place(host, spelled);
    if (!place.status) return false;
    checked.entry.path = spelled;
    checked.entry.is_directory = place.status->kind == FileKind::directory;
    checked.entry.other_spellings = spellings_beside(host, files.listings, spelled);
    checked.place = std::move(place);
    return true;
  } catch (const RunError&) {
    return false;
  }
}

// A file in the working directory owned by whom the file system makes the
// run's new files there belong to, its owner write bit set, may be
// written by its bits alone: an ACL never narrows the owner's, and a file
// server that takes root for nobody makes the new files nobody's. What the
// bits cannot tell (a read-only mount, an immutable file) the new file or
// its rename then reports with the same code.
bool writable_by_its_bits(const ChannelTable& files, const WrittenPlace& place) {
  const std::optional<FileStatus>& made = files.new_in_working;
  return place.dir == kWorkingDirectory && made && place.status->owner == made->owner &&
         (place.status->permissions & S_IWUSR) != 0;
}

}  // namespace

CheckedOutput check_writable(ChannelTable& files, const Text& name) try {
  const DosPath path = parse_dos_name(*files.host, files.listings, name);
  for (const auto& open : files.channels) {
    if (open && open->full_name == path.full_name) raise_error(ErrorCode::kFileAlreadyOpen);
  }
  if (path.other_drive) raise_error(invalid_drive_code(FileMode::output));
  HostFiles& host = *files.host;
  CheckedOutput checked;
  checked.full_name = path.full_name;
  if (!place_as_spelled(files, path, checked)) {
    checked.entry = find_host_entry(host, files.listings, path, NameUse::existing);
    checked.place = written_place(host, checked.entry.path);
  }
  if (!checked.place.status) return checked;  // opening for output would create it
  // What the walk found there answers all but the permission, asked as
  // opening would ask it where the bits leave it open.
  const FileKind kind = checked.place.status->kind;
  if (kind == FileKind::directory) raise_error(ErrorCode::kPathFileAccessError);
  if (kind != FileKind::regular) raise_error(ErrorCode::kDeviceUnavailable);
  if (writable_by_its_bits(files, checked.place)) return checked;
  const int allowed = host.access_at(checked.place.dir, checked.place.name.c_str(), W_OK);
  if (allowed == -ENOENT) {
    checked.place.status.reset();
  } else if (allowed < 0) {
    raise_error(open_code(-allowed, FileMode::output));
  }
  return checked;
} catch (RunError& error) {
  name_failure(error, name);
  throw;
}

void open_checked_output(ChannelTable& files, const Text& name, const CheckedOutput& checked,
                         int channel) try {
  if (channel < 1 || channel > kMaxChannel) raise_error(ErrorCode::kBadFileNameOrNumber);
  if (find_open(files, channel)) raise_error(ErrorCode::kFileAlreadyOpen);
  auto file = std::make_unique<RecordFile>();
  file->handle = open_for_writing(*files.host, checked.place, FileMode::output);
  file->channel = channel;
  file->mode = FileMode::output;
  file->full_name = checked.full_name;
  file->name = name;
  file->data_available = false;
  file->truncation_pending = true;
  files.channels[static_cast<std::size_t>(channel)] = std::move(file);
} catch (RunError& error) {
  name_failure(error, name);
  throw;
}

void note_other_spellings(const ChannelTable& files, const Text& name, const HostEntry& entry) {
  if (const Text note = spelling_note(name, entry); !note.empty() && files.note) files.note(note);
}

void open_record_file(ChannelTable& files, const Text& name, FileMode mode, int channel) try {
  const DosPath path = parse_dos_name(*files.host, files.listings, name);
  if (channel < 1 || channel > kMaxChannel) raise_error(ErrorCode::kBadFileNameOrNumber);
  if (find_open(files, channel)) raise_error(ErrorCode::kFileAlreadyOpen);
  if (mode != FileMode::input) {
    for (const auto& open : files.channels) {
      if (open && open->full_name == path.full_name) raise_error(ErrorCode::kFileAlreadyOpen);
    }
  }
  if (path.other_drive) raise_error(invalid_drive_code(mode));
  auto file = std::make_unique<RecordFile>();
  HostFiles& host = *files.host;
  off_t size = kHostReadSize;
  file->handle = mode == FileMode::input ? open_input_as_spelled(files, name, path, size) : -1;
  if (file->handle < 0) {
    const HostEntry entry = find_host_entry(host, files.listings, path, NameUse::existing);
    // Appending follows the output that named it already.
    if (mode != FileMode::append) note_other_spellings(files, name, entry);
    file->handle = open_on_host(host, entry, mode, size);
  }
  if (mode == FileMode::append) {
    if (const auto code = position_for_append(host, file->handle)) {
      host.close(file->handle);
      raise_error(*code);
    }
  }
  if (mode == FileMode::input) {
    file->host_block = std::move(files.spare_block);
    file->host_read = first_read_of(size);
  }
  file->channel = channel;
  file->mode = mode;
  file->full_name = path.full_name;
  file->name = name;
  file->data_available = mode == FileMode::input;
  file->truncation_pending = mode == FileMode::output;
  files.channels[static_cast<std::size_t>(channel)] = std::move(file);
} catch (RunError& error) {
  name_failure(error, name);
  throw;
}

Text read_item(ChannelTable& files, int channel) try {
  ByteSource in = input_source(files, channel);
  skip_blanks(in);
  const int first = in.peek();
  if (first == kEnd) raise_error(ErrorCode::kInputPastEnd);
  if (first == '"') {
    in.skip();
    return quoted_item(in);
  }
  return cleaned_item(unquoted_bytes(in));
} catch (RunError& error) {
  name_failure(error, files, channel);
  throw;
}

float read_number_item(ChannelTable& files, int channel) try {
  ByteSource in = input_source(files, channel);
  skip_blanks(in);
  if (in.peek() == kEnd) raise_error(ErrorCode::kInputPastEnd);
  const double value = parse_number(number_item_bytes(in));
  if (std::fabs(value) > std::numeric_limits<float>::max()) raise_error(ErrorCode::kOverflow);
  return to_single(value);
} catch (RunError& error) {
  name_failure(error, files, channel);
  throw;
}

bool at_end(ChannelTable& files, int channel) try {
  RecordFile& file = open_file(files, channel);
  if (file.mode != FileMode::input) raise_error(ErrorCode::kBadFileMode);
  return ByteSource{*files.host, file}.peek() == kEnd;
} catch (RunError& error) {
  name_failure(error, files, channel);
  throw;
}

void write_line(ChannelTable& files, int channel, const Text& text) try {
  RecordFile& file = writable_file(files, channel);
  put_bytes(*files.host, file, text);
  put_bytes(*files.host, file, "\r\n");
} catch (RunError& error) {
  name_failure(error, files, channel);
  throw;
}

void write_number_line(ChannelTable& files, int channel, float value) {
  write_line(files, channel, number_text(value));
}

void close_record_file(ChannelTable& files, int channel) {
  if (!find_open(files, channel)) return;
  const std::unique_ptr<RecordFile> file =
      std::move(files.channels[static_cast<std::size_t>(channel)]);
  std::optional<ErrorCode> code;
  if (file->mode != FileMode::input) code = flush_buffer(*files.host, *file);
  const int closed = files.host->close(file->handle);
  if (file->host_block.capacity() > files.spare_block.capacity())
    files.spare_block = std::move(file->host_block);
  if (!code && closed < 0) code = transfer_code(-closed);
  if (code) raise_error(*code, file->name);
}

void close_all_files(ChannelTable& files) {
  for (int channel = 1; channel <= kMaxChannel; ++channel) {
    try {
      close_record_file(files, channel);
    } catch (const RunError&) {
      // The program is ending; there is nobody left to tell.
    }
  }
}

}  // namespace qfn
