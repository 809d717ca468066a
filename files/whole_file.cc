// How a file is replaced whole: a new file beside it, filled, synced and renamed over it.
#include "files/whole_file.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "files/dos_names.h"
#include "platform/exit_signals.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// A new file is "." + the real file's name + ".new." + the writer's own
// part (writer_mark, then random letters): no 8.3 form, so no board name
// reaches it, and no other writer, on this machine or another one
// mounting the directory, ever opens, renames or removes it.
constexpr char kNewMark[] = ".new";
constexpr char kRandomPart[] = "XXXXXX";
// A new file left by another writer is taken for a leftover only when it
// is older than any run could take, a stalled network mount's included:
// before that it may still be on its way to the rename.
constexpr std::chrono::hours kLeftoverAge{1};

// A descriptor or result that says the user may not.
bool refused(int result) { return result < 0 && is_refusal(-result); }

std::string below_for_note(const WrittenPlace& place, const std::string& name) {
  const std::string dir = directory_of(place.path);
  return dir == "." ? name : dir + "/" + name;
}

// Through the record files, on the place the check found.
void write_in_place(ChannelTable& files, const Text& name, const CheckedOutput& checked,
                    const std::vector<Text>& lines, int channel) {
  open_checked_output(files, name, checked, channel);
  note_other_spellings(files, name, checked.entry);
  try {
    for (const Text& line : lines) write_line(files, channel, line);
  } catch (const RunError&) {
    try {
      close_record_file(files, channel);
    } catch (const RunError&) {
      // Already failing; the first error is the one reported.
    }
    throw;
  }
  close_record_file(files, channel);
}

// The new file, open for writing in the real file's directory `dir`:
// unnamed where the file system can make one, else already under its
// name. Only its own name is ever removed.
struct NewFile {
  HostFiles& host;
  int dir;
  int fd = -1;
  std::string name;  // its own name in `dir` once it has one, else the template
  bool named = false;

  ~NewFile() {
    if (named) host.unlink_at(dir, name.c_str());
    if (fd >= 0) host.close(fd);
  }
};

// Removes what other writers of the file at `place` left in its directory
// long enough ago that none of them can still be writing it: a file, or a
// directory that is empty; a directory that is not is told to the
// operator. Listed at most once a run (DirectoryListings).
void remove_leftovers(ChannelTable& files, const WrittenPlace& place) {
  HostFiles& host = *files.host;
  const std::string own = "." + place.name + kNewMark;
  const auto oldest = std::chrono::system_clock::now() - kLeftoverAge;
  for (const std::string& name :
       directory_listing(host, files.listings, directory_of(place.path)).names) {
    // The writers before these names were unique used `own` alone.
    if (name != own && !name.starts_with(own + ".")) continue;
    FileStatus status;
    if (host.stat_at(place.dir, name.c_str(), status) < 0 ||
        std::chrono::system_clock::from_time_t(status.modified) > oldest) {
      continue;
    }
    if (status.kind != FileKind::directory) {
      host.unlink_at(place.dir, name.c_str());
    } else if (host.remove_directory_at(place.dir, name.c_str()) == -ENOTEMPTY && files.note) {
      files.note(below_for_note(place, name) +
                 ": a directory under a new copy's name, not empty: left as it is");
    }
  }
}

void write_all(HostFiles& host, int fd, const std::string& bytes) {
  const ssize_t put = host.write(fd, bytes.data(), bytes.size());
  if (put < 0) raise_error(transfer_code(static_cast<int>(-put)));
  // Fewer bytes than asked: the disk is full, as for the record files.
  if (static_cast<std::size_t>(put) < bytes.size()) raise_error(ErrorCode::kDiskFull);
}

// What the new file `fd` in `place`'s directory was made with (owner,
// group, bits): asked of the host, except in the working directory after
// the run's first new file there, where every new file gets the same.
bool made_with(ChannelTable& files, const WrittenPlace& place, int fd, FileStatus& made) {
  const bool working = place.dir == kWorkingDirectory;
  if (working && files.new_in_working) {
    made = *files.new_in_working;
    return true;
  }
  if (files.host->fstat(fd, made) < 0) return false;
  if (working) files.new_in_working = made;
  return true;
}

// Fills the new file and brings its data to the disk, with the old file's
// owner, bits and extended attributes: the data before any rename, or a
// power cut could leave an empty file under the real name.
void fill(ChannelTable& files, const NewFile& file, const WrittenPlace& place,
          const std::string& bytes) {
  HostFiles& host = file.host;
  write_all(host, file.fd, bytes);
  if (const std::optional<FileStatus>& old = place.status) {
    // Mostly the new file has them already (this user's file, the usual
    // bits): asked once instead of set twice.
    FileStatus made;
    const bool known = made_with(files, place, file.fd, made);
    const bool owner_differs = !known || made.owner != old->owner || made.group != old->group;
    if (owner_differs) host.fchown(file.fd, old->owner, old->group);  // refused unless permitted
    // A change of owner may drop the set-id bits; the bits follow in any case.
    if (owner_differs || made.permissions != old->permissions)
      host.fchmod(file.fd, old->permissions);
    host.copy_attributes(place.dir, place.name.c_str(), file.fd);
  }
  if (const int synced = host.fsync(file.fd); synced < 0) raise_error(transfer_code(-synced));
}

// Names the new file where it is still unnamed, then renames it over the
// file at `place`.
void rename_over(NewFile& file, const WrittenPlace& place) {
  HostFiles& host = file.host;
  if (!file.named) {
    if (const int linked = host.link_unique(file.fd, place.dir, file.name); linked < 0) {
      raise_error(transfer_code(-linked));
    }
    file.named = true;
  }
  if (const int renamed = host.rename_at(place.dir, file.name.c_str(), place.name.c_str());
      renamed < 0) {
    raise_error(transfer_code(-renamed));
  }
  file.named = false;
}

std::string bytes_of(const std::vector<Text>& lines) {
  std::string bytes;
  for (const Text& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace

WaitingFile::WaitingFile(WaitingFile&& other) noexcept { *this = std::move(other); }

WaitingFile& WaitingFile::operator=(WaitingFile&& other) noexcept {
  if (this != &other) {
    if (host && fd >= 0) host->close(fd);
    name = std::move(other.name);
    full_name = std::move(other.full_name);
    place = std::move(other.place);
    host = other.host;
    fd = std::exchange(other.fd, -1);
    new_name = std::move(other.new_name);
  }
  return *this;
}

WaitingFile::~WaitingFile() {
  if (host && fd >= 0) host->close(fd);
}

void write_whole_file_later(ChannelTable& files, const Text& name, const std::vector<Text>& lines,
                            int channel, std::vector<WaitingFile>& waiting) try {
  CheckedOutput checked = check_writable(files, name);
  WrittenPlace& place = checked.place;
  const auto rewrite_in_place = [&] {
    put_in_place(waiting);
    const HeldExitSignals in_place;
    write_in_place(files, name, checked, lines, channel);
  };
  if (place.status && place.status->links > 1) return rewrite_in_place();
  if (files.writer.empty()) files.writer = writer_mark();
  NewFile file{*files.host, place.dir, -1,
               "." + place.name + kNewMark + "." + files.writer + "." + kRandomPart};
  file.fd = file.host.open_at(place.dir, ".", O_TMPFILE | O_WRONLY, 0666);
  if (refused(file.fd)) return rewrite_in_place();
  if (file.fd < 0) {
    // No unnamed files here: the new file is made under its name, and
    // exit signals wait from then until it is renamed or removed.
    put_in_place(waiting);
    const HeldExitSignals named;
    remove_leftovers(files, place);
    file.fd = file.host.create_unique(place.dir, file.name, 0666);
    file.named = file.fd >= 0;
    if (refused(file.fd)) return write_in_place(files, name, checked, lines, channel);
    if (file.fd < 0) raise_error(transfer_code(-file.fd));
    note_other_spellings(files, name, checked.entry);
    fill(files, file, place, bytes_of(lines));
    return rename_over(file, place);
  }
  note_other_spellings(files, name, checked.entry);
  fill(files, file, place, bytes_of(lines));
  WaitingFile ready;
  ready.name = name;
  ready.full_name = checked.full_name;
  ready.host = files.host;
  ready.fd = std::exchange(file.fd, -1);
  ready.new_name = std::move(file.name);
  ready.place = std::move(place);
  waiting.push_back(std::move(ready));
} catch (RunError& error) {
  if (error.file.empty()) error.file = name;
  throw;
}

void put_in_place(std::vector<WaitingFile>& waiting) {
  if (waiting.empty()) return;
  // Declared first, released last: a file named but not renamed is
  // removed while the signals still wait.
  const HeldExitSignals naming;
  std::vector<WaitingFile> ready = std::move(waiting);
  waiting.clear();
  for (WaitingFile& file : ready) {
    try {
      NewFile named{*file.host, file.place.dir, std::exchange(file.fd, -1),
                    std::move(file.new_name)};
      rename_over(named, file.place);
    } catch (RunError& error) {
      if (error.file.empty()) error.file = file.name;
      throw;
    }
  }
}

void write_whole_file(ChannelTable& files, const Text& name, const std::vector<Text>& lines,
                      int channel) {
  std::vector<WaitingFile> waiting;
  write_whole_file_later(files, name, lines, channel, waiting);
  put_in_place(waiting);
}

}  // namespace qfn
