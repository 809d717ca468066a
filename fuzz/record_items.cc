// Fuzz target record_items: any bytes read as items, numbers and an end that stays the end.
#include <cmath>
#include <limits>
#include <string>

#include "files/dos_names.h"
#include "files/records.h"
#include "testing/fuzz_entries.h"
#include "testing/memory_files.h"
#include "values/runerror.h"

namespace qfn::fuzz {
namespace {

using testing::require;

constexpr int kChannel = 1;
constexpr char kName[] = "FUZZ.TXT";

enum class Read { text, number, end_test };

// The RunError code of `action`, 0 when it returned.
template <typename Action>
int code_of(Action action) {
  try {
    action();
  } catch (const RunError& error) {
    return code_number(error.code);
  }
  return 0;
}

void check_item(const Text& item) {
  require(item.size() <= kMaxTextLength, "an item longer than a text value");
  require(item.find('\0') == Text::npos, "an item kept a NUL byte");
  require(item.find('\x1a') == Text::npos, "an item went past a Ctrl-Z");
}

}  // namespace

// The item reader: text items, number items and end tests in any order.
//
// Input: one byte giving the host's read size, one byte n, n bytes choosing
// the reads in turn, then the file's bytes. After the chosen reads, text
// items are read until the data ends.
void record_items(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  testing::MemoryFiles host;
  host.read_chunk = 1 + data[0] * 2u;
  const std::size_t choices = std::min<std::size_t>(data[1], size - 2);
  const std::uint8_t* choice = data + 2;
  const std::string bytes(reinterpret_cast<const char*>(choice + choices), size - 2 - choices);

  ChannelTable files;
  files.host = &host;
  host.files[host.absolute(host_entry(host, files.listings, kName, NameUse::existing).path)] =
      bytes;
  open_record_file(files, kName, FileMode::input, kChannel);

  bool ended = false;  // at_end said so, or a read met the end
  bool finished = false;
  // Every read that finds an item consumes at least one byte, so the data
  // ends within this many steps.
  for (std::size_t step = 0; !finished && step <= bytes.size() + choices; ++step) {
    const Read read = step < choices ? static_cast<Read>(choice[step] % 3) : Read::text;
    if (read == Read::end_test) {
      bool answer = false;
      require(code_of([&] { answer = at_end(files, kChannel); }) == 0, "at_end raised");
      require(!ended || answer, "at_end turned false again after the end");
      ended = answer;
      continue;
    }
    Text item;
    float number = 0;
    const int code = read == Read::text
                         ? code_of([&] { item = read_item(files, kChannel); })
                         : code_of([&] { number = read_number_item(files, kChannel); });
    if (code == 62) {
      bool answer = false;
      require(code_of([&] { answer = at_end(files, kChannel); }) == 0 && answer,
              "a read met the end but at_end is false");
      finished = step >= choices;
      ended = true;
      continue;
    }
    require(!ended, "a read found an item after the end");
    if (read == Read::text) {
      require(code == 0, "read_item raised " + std::to_string(code));
      check_item(item);
    } else {
      require(code == 0 || code == 6 || code == 13,
              "read_number_item raised " + std::to_string(code));
      require(std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max(),
              "a number item that is not a finite single-precision value");
    }
  }
  require(finished, "the reads never reached the end");

  // One host read per buffer refill, and one more that finds nothing left.
  const std::size_t chunk = std::min<std::size_t>(host.read_chunk, kRecordBufferSize);
  require(static_cast<std::size_t>(host.reads) <= bytes.size() / chunk + 2,
          "the reader asked the host " + std::to_string(host.reads) + " times for " +
              std::to_string(bytes.size()) + " bytes");
  close_record_file(files, kChannel);
  require(host.open_handles() == 0, "closing left a handle open");
}

const testing::RegisteredFuzzTarget kRegistered{"record_items", record_items};

}  // namespace qfn::fuzz
