// Fuzz target colour_display: the reader shows any file as plain text and ends cleanly.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "console/plain_terminal.h"
#include "files/dos_names.h"
#include "program/program.h"
#include "reader/reader_startup.h"
#include "reader/reader_state.h"
#include "terminal/cp437.h"
#include "testing/fuzz_entries.h"
#include "testing/memory_files.h"

namespace qfn::fuzz {
namespace {

using testing::require;

constexpr char kFileName[] = "FUZZ.VLS";
constexpr char kDropFile[] = "BIG.VLS";
constexpr char kInvalid[] = "Invalid Vell File!\n";

// The console's output, kept in memory and read back after each run.
int output_file() {
  static const int fd = memfd_create("vell-output", 0);
  return fd;
}

int no_input() {
  static const int fd = ::open("/dev/null", O_RDONLY);
  return fd;
}

std::string take_output() {
  const int fd = output_file();
  std::string out(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
  if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) out.clear();
  ftruncate(fd, 0);
  lseek(fd, 0, SEEK_SET);
  return out;
}

// What a console without a terminal writes: text and new lines only.
void check_plain(const std::string& out) {
  for (const char c : out) {
    const auto b = static_cast<unsigned char>(c);
    require(b == '\n' || (b >= 32 && b != 127), "control byte " + std::to_string(b) + " written");
  }
}

}  // namespace

// A colour screen file shown by the reader on a console without a terminal.
//
// Input: one byte of options (bit 0 raw CP437 output, bit 1 the file's name
// comes from the drop file, which then holds the bytes; bits 2-7 the host's
// read size), then the bytes of the colour screen file.
void colour_display(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const bool raw = data[0] & 1;
  const bool dropped = data[0] & 2;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  testing::MemoryFiles host;
  host.read_chunk = 1 + (data[0] >> 2) * 8u;
  DirectoryListings listings;
  host.files[host.absolute(
      host_entry(host, listings, dropped ? kDropFile : kFileName, NameUse::existing).path)] = bytes;

  Runtime rt;
  rt.module_name = "VELL_3  ";
  if (!dropped) rt.args = {kFileName};
  rt.files.host = &host;
  rt.terminal = make_plain_terminal(no_input(), output_file(),
                                    raw ? GlyphEncoding::kRawCp437 : GlyphEncoding::kUtf8);
  ReaderState state;
  const int status = run_program(rt, [&state](Runtime& r) { reader_main(r, state); });
  rt.terminal.reset();
  const std::string out = take_output();

  require(status == 0 || status == 1 || (dropped && status == 130),
          "the reader ended with status " + std::to_string(status));
  require(host.open_handles() == 0, "the reader left a file open");
  check_plain(out);
  if (status == 1) {
    require(out.size() >= sizeof kInvalid - 1 &&
                out.compare(out.size() - (sizeof kInvalid - 1), sizeof kInvalid - 1, kInvalid) == 0,
            "a failed display does not end with its message");
  }
  // A byte of the file shows as at most a tab's eight blanks or one glyph
  // of up to three bytes, and a new line; the rest is the reader's own.
  require(out.size() <= 9 * bytes.size() + 1024, "more output than the file can account for");
}

const testing::RegisteredFuzzTarget kRegistered{"colour_display", colour_display};

}  // namespace qfn::fuzz
