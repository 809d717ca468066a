// What the reader's start-up, its display stage and its error trap share for
// the whole run. The program owns one ReaderState and hands it to each.
#pragma once

#include "values/text.h"

namespace qfn {

// Which stage runs decides what the error trap makes of a failure. The
// marker only moves forward.
enum class ReaderStage {
  start,         // before the drop file is looked at
  finding_name,  // reading the drop file, or asking the user
  display,       // showing the file
};

// The reader only ever has one file open, always on this channel.
inline constexpr int kReaderChannel = 1;

struct ReaderState {
  Text file_name;
  ReaderStage stage = ReaderStage::start;
};

}  // namespace qfn
