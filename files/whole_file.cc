#include "files/whole_file.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>

#include "files/dos_names.h"
#include "values/runerror.h"
#include "platform/exit_signals.h"

namespace qfn {
namespace {

constexpr char kNewSuffix[] = ".new";

// A descriptor or result that says the user may not.
bool refused(int result) { return result < 0 && is_refusal(-result); }

void write_in_place(ChannelTable& files, const Text& name, const std::vector<Text>& lines, int channel) {
  open_record_file(files, name, FileMode::output, channel);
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

// The new file, open for writing: unnamed where the file system can make
// one, else already under its name.
struct NewFile {
  HostFiles& host;
  int fd = -1;
  std::string name;  // where it goes before the rename
  bool named = false;

  ~NewFile() {
    if (named) host.unlink(name.c_str());
    if (fd >= 0) host.close(fd);
  }
};

// Opens `file` in `dir`; a refusal (a directory this user may not write)
// comes back as the descriptor, any other failure is raised.
int open_new_file(NewFile& file, const std::string& dir) {
  file.fd = file.host.open(dir.c_str(), O_TMPFILE | O_WRONLY, 0666);
  if (file.fd >= 0 || refused(file.fd)) return file.fd;
  file.host.unlink(file.name.c_str());
  file.fd = file.host.open(file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  file.named = file.fd >= 0;
  if (file.fd < 0 && !refused(file.fd)) raise_error(transfer_code(-file.fd));
  return file.fd;
}

void write_all(HostFiles& host, int fd, const std::string& bytes) {
  const ssize_t put = host.write(fd, bytes.data(), bytes.size());
  if (put < 0) raise_error(transfer_code(static_cast<int>(-put)));
  // Fewer bytes than asked: the disk is full, as for the record files.
  if (static_cast<std::size_t>(put) < bytes.size()) raise_error(ErrorCode::kDiskFull);
}

// Fills the new file and puts it in place of `target` (described by `old`
// when it exists): its data on the disk before the rename, or a power cut
// could leave an empty file under the real name.
void replace_with(NewFile& file, const std::string& target, const std::optional<FileStatus>& old,
                  const std::string& bytes) {
  HostFiles& host = file.host;
  write_all(host, file.fd, bytes);
  if (old) {
    host.fchown(file.fd, old->owner, old->group);  // refused unless permitted; the bits still follow
    host.fchmod(file.fd, old->permissions);
    host.copy_attributes(target.c_str(), file.fd);
  }
  if (const int synced = host.fsync(file.fd); synced < 0) raise_error(transfer_code(-synced));
  if (!file.named) {
    host.unlink(file.name.c_str());
    if (const int linked = host.link_open_file(file.fd, file.name.c_str()); linked < 0) {
      raise_error(transfer_code(-linked));
    }
    file.named = true;
  }
  if (const int renamed = host.rename(file.name.c_str(), target.c_str()); renamed < 0) {
    raise_error(transfer_code(-renamed));
  }
  file.named = false;
}

}  // namespace

void write_whole_file(ChannelTable& files, const Text& name, const std::vector<Text>& lines,
                      int channel) try {
  const HostEntry entry = check_writable(files, name);
  HostFiles& host = *files.host;
  const std::string target = written_file(host, entry.path);
  std::optional<FileStatus> old;
  if (FileStatus status; host.stat(target.c_str(), status) == 0) old = status;

  const HeldExitSignals whole_file;
  // Written in place through the record files, which name other spellings
  // themselves.
  if (old && old->links > 1) return write_in_place(files, name, lines, channel);
  const std::string dir = directory_of(target);
  NewFile file{host, -1, dir + "/." + base_name(target) + kNewSuffix};
  if (refused(open_new_file(file, dir))) return write_in_place(files, name, lines, channel);
  note_other_spellings(files, name, entry);
  std::string bytes;
  for (const Text& line : lines) bytes += line + "\r\n";
  replace_with(file, target, old, bytes);
} catch (RunError& error) {
  if (error.file.empty()) error.file = name;
  throw;
}

}  // namespace qfn
