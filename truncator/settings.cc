#include "truncator/settings.h"

#include <fcntl.h>

#include <cerrno>

#include "common/dos_names.h"
#include "common/runerror.h"
#include "platform/exit_signals.h"
#include "truncator/stats_files.h"

namespace qfn {
namespace {

constexpr int kChannel = 1;
constexpr char kSettingsName[] = "rnkshr.cfg";
// Where a save is written before it replaces the settings file. A name in
// the same directory, so the replacing rename never crosses file systems.
constexpr char kSaveName[] = "RNKSHR.$$$";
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

void write_settings(ChannelTable& files, const Settings& settings) {
  open_record_file(files, kSaveName, FileMode::output, kChannel);
  for (const auto flag : kFlags) write_number_line(files, kChannel, settings.*flag);
  for (const auto text : kTexts) write_line(files, kChannel, settings.*text);
  close_record_file(files, kChannel);
}

// The new file takes the old one's permission bits (the umask may differ
// from the one the sysop's file was made under), and its data must be on
// the disk before the rename makes it the settings file, or a power cut
// could leave an empty rnkshr.cfg behind.
void finish_new_file(HostFiles& host, const std::string& path, const std::string& old_path) {
  const int fd = host.open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) raise_error(ErrorCode::kPathFileAccessError);
  FileStatus old;
  if (host.stat(old_path.c_str(), old) == 0) host.fchmod(fd, old.permissions);
  const int synced = host.fsync(fd);
  host.close(fd);
  if (synced == -ENOSPC || synced == -EDQUOT) raise_error(ErrorCode::kDiskFull);  // space allocated late
  if (synced == -EIO) raise_error(ErrorCode::kDeviceIoError);
  if (synced < 0) raise_error(ErrorCode::kPathFileAccessError);
}

// After a failed save: the channel closed without writing more, the
// unfinished file gone.
void discard_save(ChannelTable& files, const std::string& save_path) {
  try {
    close_record_file(files, kChannel);
  } catch (const RunError&) {
    // Already failing; the first error is the one reported.
  }
  files.host->unlink(save_path.c_str());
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
  // A read-only settings file fails here, with the code writing it in place
  // would raise, before anything is written.
  check_writable(files, kSettingsName);

  const std::string target = host_entry(*files.host, kSettingsName).path;
  const std::string save = host_entry(*files.host, kSaveName).path;
  // A hang-up in the middle would leave the temporary file behind.
  const HeldExitSignals whole_save;
  try {
    write_settings(files, settings);
    finish_new_file(*files.host, save, target);
    if (files.host->rename(save.c_str(), target.c_str()) < 0) raise_error(ErrorCode::kPathFileAccessError);
  } catch (const RunError&) {
    discard_save(files, save);
    throw;
  }
}

void restore_defaults(Settings& settings) {
  for (const auto flag : kFlags) settings.*flag = 1;
  settings.save_path = kNoPath;
  for (const StatsFile& file : kStatsFiles) settings.*file.output_name = file.default_output_name;
}

bool is_set(float flag) { return flag > 0; }

}  // namespace qfn
