// The four statistics files the truncator cuts down, and what it writes
// for each: the settings that enable and name the copy, the default name,
// and the copy's stamp and trailer lines.
#pragma once

#include <array>

#include "truncator/settings.h"
#include "values/text.h"

namespace qfn {

// One of the four statistics files, in the order they are processed.
struct StatsFile {
  const char* source;  // opened as named, relative to the current directory
  float Settings::*enabled_by;
  Text Settings::*output_name;
  const char* default_output_name;  // what restore_defaults and a blank name in the menu give
  const char* stamp_prefix;
  const char* trailer_prefix;
};

// The ANS rows carry colour codes: the stamp line resets the colour, the
// trailer line switches to bold black (dark grey) and nothing after it
// switches back.
inline constexpr std::array<StatsFile, 4> kStatsFiles{{
    {"yearly.ans", &Settings::truncate_yearly_ans, &Settings::yearly_ans_name, "TRNYRLY.ANS",
     "\x1b[0mGenerated on ", "\x1b[1;30mTruncated by Rankshaer "},
    {"yearly.asc", &Settings::truncate_yearly_asc, &Settings::yearly_asc_name, "TRNYRLY.ASC",
     "Generated on ", "Truncated by Rankshaer "},
    {"monthly.ans", &Settings::truncate_monthly_ans, &Settings::monthly_ans_name, "TRNMON.ANS",
     "\x1b[0mGenerated on ", "\x1b[1;30mTruncated by Rankshaer "},
    {"monthly.asc", &Settings::truncate_monthly_asc, &Settings::monthly_asc_name, "TRNMON.ASC",
     "Generated on ", "Truncated by Rankshaer "},
}};

// The default of one of the four output names.
constexpr const char* default_output_name(Text Settings::*output_name) {
  for (const StatsFile& file : kStatsFiles) {
    if (file.output_name == output_name) return file.default_output_name;
  }
  return "";
}

}  // namespace qfn
