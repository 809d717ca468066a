// How the truncator's settings are loaded from rnkshr.cfg and saved back whole.
#include "truncator/settings.h"

#include <vector>

#include "files/whole_file.h"
#include "truncator/board_lock.h"
#include "truncator/stats_files.h"
#include "values/number_text.h"

namespace qfn {
namespace {

constexpr int kChannel = 1;
constexpr char kSettingsName[] = "rnkshr.cfg";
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
  const BoardLock lock(*files.host);
  lock.raise_if_busy();
  // In the menu a line on the console would land in the frame: the log alone.
  if (lock.unlocked() && files.note)
    files.note("no locks on the board's file system: this save goes on unlocked");
  std::vector<Text> lines;
  for (const auto flag : kFlags) lines.push_back(number_text(settings.*flag));
  for (const auto text : kTexts) lines.push_back(settings.*text);
  write_whole_file(files, kSettingsName, lines, kChannel);
}

void restore_defaults(Settings& settings) {
  for (const auto flag : kFlags) settings.*flag = 1;
  settings.save_path = kNoPath;
  for (const StatsFile& file : kStatsFiles) settings.*file.output_name = file.default_output_name;
}

// Flags are read as plain numbers, so other values than 0 and 1 occur: 5 and 0.5 count as set, 0
// and -1 do not.
bool is_set(float flag) { return flag > 0; }

}  // namespace qfn
