// Fuzz target settings_load: any rnkshr.cfg loads or is refused; a save is whole or none.
#include <cmath>
#include <string>

#include "files/dos_names.h"
#include "files/records.h"
#include "testing/fuzz_entries.h"
#include "testing/memory_files.h"
#include "truncator/settings.h"
#include "values/runerror.h"

namespace qfn::fuzz {
namespace {

using testing::require;

constexpr Text Settings::*kTexts[] = {
    &Settings::save_path,       &Settings::monthly_ans_name, &Settings::monthly_asc_name,
    &Settings::yearly_ans_name, &Settings::yearly_asc_name,
};
constexpr float Settings::*kFlags[] = {
    &Settings::add_pause,
    &Settings::truncate_monthly_ans,
    &Settings::truncate_monthly_asc,
    &Settings::truncate_yearly_ans,
    &Settings::truncate_yearly_asc,
};

// A text that a save and a load give back unchanged: one item per line.
bool survives_a_save(const Text& text) {
  return text.find_first_of(Text(",\"\r\n\x1a\0", 6)) == Text::npos &&
         (text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' '));
}

// What a load sees of a file: everything before its first Ctrl-Z.
std::string readable_part(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

}  // namespace

// rnkshr.cfg contents through load_settings, and a save onto a disk that
// may fill up.
//
// Input: one byte giving the room left on the disk for the save (255: no
// limit), then the bytes of rnkshr.cfg.
void settings_load(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  testing::MemoryFiles host;
  ChannelTable files;
  files.host = &host;
  const std::string config =
      host.absolute(host_entry(host, files.listings, "rnkshr.cfg", NameUse::existing).path);
  // After any save, failed or not, the board holds rnkshr.cfg alone.
  const auto only_the_settings_file = [&host, &config] {
    return host.files.size() == 1 && host.files.count(config) == 1;
  };
  const std::string old_bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  host.files[config] = old_bytes;

  Settings settings;
  try {
    settings = load_settings(files);
  } catch (const RunError& error) {
    const int code = code_number(error.code);
    require(code == 62 || code == 6 || code == 13, "load_settings raised " + std::to_string(code));
    return;
  }
  require(!files.channels[1], "load_settings left the channel open");
  for (const auto flag : kFlags)
    require(std::isfinite(settings.*flag), "a flag that is not finite");
  for (const auto text : kTexts) {
    require((settings.*text).size() <= kMaxTextLength, "a setting longer than a text value");
  }
  require(upper_case(settings.save_path) != "NP", "the NP marker survived the load");

  if (data[0] != 255) host.space = data[0];
  Settings saved = settings;
  try {
    save_settings(files, saved);
  } catch (const RunError& error) {
    require(error.code == ErrorCode::kDiskFull,
            "a full disk during the save raised " + std::to_string(code_number(error.code)));
    require(readable_part(host.files[config]) == readable_part(old_bytes),
            "a failed save changed rnkshr.cfg");
    require(only_the_settings_file(), "a failed save left its temporary file");
    require(host.open_handles() == 0 && !files.channels[1], "a failed save left a file open");
    return;
  }
  require(only_the_settings_file(), "the save left its temporary file");
  require(host.open_handles() == 0, "the save left a file open");
  const std::string& new_bytes = host.files[config];
  require(new_bytes.size() >= 2 && new_bytes.compare(new_bytes.size() - 2, 2, "\r\n") == 0,
          "rnkshr.cfg does not end with a line end");

  // Texts that are not one item on a line of their own cannot come back
  // as they were (a quote may even swallow the lines after it).
  for (const auto text : kTexts) {
    if (!survives_a_save(settings.*text)) return;
  }
  const Settings again = load_settings(files);
  for (const auto flag : kFlags) {
    require(std::fabs(again.*flag - settings.*flag) <= std::fabs(settings.*flag) * 6e-7f + 1e-38f,
            "a flag changed on its way through the file");
  }
  for (const auto text : kTexts) {
    require(again.*text == settings.*text, "a name changed on its way through the file");
  }
}

const testing::RegisteredFuzzTarget kRegistered{"settings_load", settings_load};

}  // namespace qfn::fuzz
