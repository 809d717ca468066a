#include "truncator/settings.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_names.h"
#include "common/number_text.h"
#include "common/runerror.h"
#include "platform/exit_signals.h"
#include "truncator/board_lock.h"
#include "truncator/stats_files.h"

namespace qfn {
namespace {

constexpr int kChannel = 1;
constexpr char kSettingsName[] = "rnkshr.cfg";
// The name a save gets, when it needs one, in the directory of the real
// settings file (so the replacing rename never crosses file systems). A
// name that begins with a dot has no 8.3 form, so no board name reaches it.
constexpr char kSaveName[] = "/.rnkshr.cfg.XXXXXX";
constexpr std::string_view kSavePrefix = ".rnkshr.cfg.";
constexpr std::size_t kSaveNameLength = kSavePrefix.size() + 6;
constexpr char kNoPath[] = "NP";

// File order. Load and save both walk these, so they cannot disagree.
constexpr float Settings::*kFlags[] = {
    &Settings::add_pause,
    &Settings::truncate_monthly_ans,
    &Settings::truncate_monthly_asc,
    &Settings::truncate_yearly_ans,
    &Settings::truncate_yearly_asc,
};
constexpr Text Settings::*kTexts[] = {
    &Settings::save_path,       &Settings::monthly_ans_name, &Settings::monthly_asc_name,
    &Settings::yearly_ans_name, &Settings::yearly_asc_name,
};

// The file's bytes, as write_number_line and write_line put them down.
std::string settings_bytes(const Settings& settings) {
  std::string bytes;
  for (const auto flag : kFlags) bytes += number_text(settings.*flag) + "\r\n";
  for (const auto text : kTexts) bytes += settings.*text + "\r\n";
  return bytes;
}

// The save as the record files make it, straight into rnkshr.cfg: for a
// settings file whose directory may not be written.
void write_in_place(ChannelTable& files, const Settings& settings) {
  open_record_file(files, kSettingsName, FileMode::output, kChannel);
  try {
    for (const auto flag : kFlags) write_number_line(files, kChannel, settings.*flag);
    for (const auto text : kTexts) write_line(files, kChannel, settings.*text);
  } catch (const RunError&) {
    try {
      close_record_file(files, kChannel);
    } catch (const RunError&) {
      // Already failing; the first error is the one reported.
    }
    throw;
  }
  close_record_file(files, kChannel);
}

// A new, empty file beside the settings file. Unnamed where the file system
// can make one, so that not even SIGKILL leaves it behind; else under a
// fresh name, created exclusively (never through a symlink).
struct NewFile {
  int fd = -1;
  std::string path;  // empty while the file is unnamed
};

NewFile new_file_beside(HostFiles& host, const std::string& dir) {
  NewFile file;
  file.fd = host.open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (file.fd >= 0 || is_refusal(-file.fd)) return file;
  file.path = dir + kSaveName;
  file.fd = host.create_unique(file.path);
  return file;
}

void write_whole(HostFiles& host, int fd, const std::string& bytes) {
  const ssize_t put = host.write(fd, bytes.data(), bytes.size());
  if (put < 0) raise_error(transfer_code(static_cast<int>(-put)));
  // Fewer bytes than asked: the disk is full, as for the record files.
  if (static_cast<std::size_t>(put) < bytes.size()) raise_error(ErrorCode::kDiskFull);
}

// Fills `file` and puts it in place of `target`: the old file's owner (as
// far as the host lets this user give it) and permission bits, its data on
// the disk before the rename (or a power cut could leave an empty
// rnkshr.cfg), then the rename.
void replace_with(HostFiles& host, NewFile& file, const std::string& target, const std::string& bytes) {
  write_whole(host, file.fd, bytes);
  FileStatus old;
  if (host.stat(target.c_str(), old) == 0) {
    host.fchown(file.fd, old.owner, old.group);  // refused unless permitted; the bits still follow
    host.fchmod(file.fd, old.permissions);
  }
  if (const int synced = host.fsync(file.fd); synced < 0) raise_error(transfer_code(-synced));
  if (file.path.empty()) {
    file.path = directory_of(target) + kSaveName;
    if (const int linked = host.link_unique(file.fd, file.path); linked < 0) {
      file.path.clear();
      raise_error(transfer_code(-linked));
    }
  }
  if (const int renamed = host.rename(file.path.c_str(), target.c_str()); renamed < 0) {
    raise_error(transfer_code(-renamed));
  }
  file.path.clear();
}

bool same_directory(HostFiles& host, const std::string& a, const std::string& b) {
  FileStatus first, second;
  return host.stat(a.c_str(), first) == 0 && host.stat(b.c_str(), second) == 0 &&
         first.device == second.device && first.inode == second.inode;
}

// Only SIGKILL, between giving the new file its name and the rename, can
// leave a save's file behind. The next save in the same board removes it:
// holding the board's lock, no other save of this board is under way. (A
// rnkshr.cfg linked into another directory is left to that board's saves.)
void remove_killed_saves(HostFiles& host, const std::string& dir) {
  std::string board;
  if (host.working_directory(board) < 0 || !same_directory(host, board, dir)) return;
  std::vector<std::string> names;
  if (host.list_directory(dir.c_str(), names) < 0) return;
  for (const std::string& name : names) {
    if (name.size() == kSaveNameLength && name.starts_with(kSavePrefix)) {
      host.unlink((dir + "/" + name).c_str());
    }
  }
}

}  // namespace

Settings load_settings(ChannelTable& files) {
  Settings settings;
  open_record_file(files, kSettingsName, FileMode::input, kChannel);
  for (const auto flag : kFlags) settings.*flag = read_number_item(files, kChannel);
  for (const auto text : kTexts) settings.*text = read_item(files, kChannel);
  close_record_file(files, kChannel);
  if (upper_case(settings.save_path) == kNoPath) settings.save_path.clear();
  return settings;
}

void save_settings(ChannelTable& files, Settings& settings) {
  if (settings.save_path.empty()) settings.save_path = kNoPath;
  HostFiles& host = *files.host;
  const BoardLock lock(host);
  lock.raise_if_busy();
  // A settings file that may not be written fails here, with the code
  // writing it in place would raise, before anything is written.
  check_writable(files, kSettingsName);
  // A symlinked rnkshr.cfg stays a link: its target gets the new settings.
  const std::string target = written_file(host, host_entry(host, files.listings, kSettingsName, NameUse::existing).path);

  // Nothing between creating the new file and the rename may leave it
  // behind.
  const HeldExitSignals whole_save;
  remove_killed_saves(host, directory_of(target));
  NewFile file = new_file_beside(host, directory_of(target));
  if (is_refusal(-file.fd)) {
    write_in_place(files, settings);
    return;
  }
  if (file.fd < 0) raise_error(transfer_code(-file.fd));
  try {
    replace_with(host, file, target, settings_bytes(settings));
  } catch (const RunError&) {
    if (!file.path.empty()) host.unlink(file.path.c_str());
    host.close(file.fd);
    throw;
  }
  host.close(file.fd);
}

void restore_defaults(Settings& settings) {
  for (const auto flag : kFlags) settings.*flag = 1;
  settings.save_path = kNoPath;
  for (const StatsFile& file : kStatsFiles) settings.*file.output_name = file.default_output_name;
}

bool is_set(float flag) { return flag > 0; }

}  // namespace qfn
