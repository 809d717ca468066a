// How the SGR sequences of a pen change are worked out in the terminal's capabilities.
#include "terminal/pen_change.h"

#include <vector>

#include "terminal/terminal_codes.h"

namespace qfn {
namespace {

// The PC numbers colours blue 1, green 2, red 4; terminfo (as SGR) numbers
// them red 1, green 2, blue 4.
int terminfo_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }
// The attributes of the terminal's pen as SGR can set them.
struct SgrState {
  int foreground = -1;  // terminfo colour; -1 the terminal's own
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

SgrState sgr_state(const RenderTarget& target, std::uint8_t attr, PenColours colours) {
  const TerminalCaps& caps = target.caps;
  SgrState state;
  const int fg = foreground_of(attr);
  const int bg = background_of(attr);
  const bool defaults = colours == PenColours::kTerminalDefaults;
  if (caps.colours == ColourDepth::kNone) {
    // Light grey behind dark text is the inverse bar of a monochrome screen.
    state.reverse = !caps.sgr_reverse.empty() && bg == 7 && fg != 7 && fg != 15;
    state.bold = !caps.sgr_bold.empty() && fg >= 8;
  } else {
    if (!(defaults && fg == 7)) {
      if (target.bright_by_bold()) {
        state.foreground = terminfo_colour(fg & 7);
        state.bold = fg >= 8 && !caps.sgr_bold.empty();
      } else {
        state.foreground = terminfo_colour(fg & 7) + (fg & 8);
      }
    }
    if (!((defaults || target.black_is_own_background()) && bg == 0))
      state.background = terminfo_colour(bg);
  }
  state.blink = blinks(attr) && !caps.sgr_blink.empty();
  return state;
}

// Collects SGR sequences, joined into one where the terminal's are plain.
class SgrOut {
 public:
  explicit SgrOut(bool join) : join_(join) {}
  void add(const std::string& sequence) {
    if (sequence.empty()) return;
    if (!join_) {
      plain_ += sequence;
      return;
    }
    const std::optional<std::vector<int>> fields = sgr_fields(sequence);
    fields_.insert(fields_.end(), fields->begin(), fields->end());
  }
  void add_field(int field) { fields_.push_back(field); }
  void append_to(std::string& out) const {
    out += plain_;
    if (!fields_.empty()) out += codes::sgr(fields_.data(), fields_.size());
  }
  bool join() const { return join_; }

 private:
  bool join_;
  std::string plain_;
  std::vector<int> fields_;
};

std::string pen_change(const RenderTarget& target, std::optional<std::uint8_t> from,
                       std::uint8_t to, PenColours colours) {
  std::string out;
  const TerminalCaps& caps = target.caps;
  const SgrState want = sgr_state(target, to, colours);
  SgrState have = from ? sgr_state(target, *from, colours) : SgrState{};
  const std::optional<std::vector<int>> defaults = sgr_fields(caps.sgr_default_colours);
  const bool join = caps.sgr_joins();
  // The terminal's own colours back one at a time only where the entry's
  // way back is "39;49", two fields that can go separately.
  const bool separate_defaults = join && defaults && defaults->size() == 2;
  const bool to_default = (have.foreground != -1 && want.foreground == -1) ||
                          (have.background != -1 && want.background == -1);
  // SGR has no capability for turning one attribute off: a reset does it.
  const bool reset = !from || (have.bold && !want.bold) || (have.blink && !want.blink) ||
                     (have.reverse && !want.reverse) ||
                     (to_default && caps.sgr_default_colours.empty());
  SgrOut sgr(join);
  if (reset) {
    sgr.add(caps.sgr_reset);
    have = SgrState{};
  } else if (to_default && separate_defaults) {
    if (have.foreground != -1 && want.foreground == -1) sgr.add_field((*defaults)[0]);
    if (have.background != -1 && want.background == -1) sgr.add_field((*defaults)[1]);
    if (want.foreground == -1) have.foreground = -1;
    if (want.background == -1) have.background = -1;
  } else if (to_default) {
    sgr.add(caps.sgr_default_colours);
    have.foreground = have.background = -1;
  }
  if (want.foreground != have.foreground) sgr.add(caps.foreground(want.foreground));
  if (want.background != have.background) sgr.add(caps.background(want.background));
  if (want.bold && !have.bold) sgr.add(caps.sgr_bold);
  if (want.blink && !have.blink) sgr.add(caps.sgr_blink);
  if (want.reverse && !have.reverse) sgr.add(caps.sgr_reverse);
  sgr.append_to(out);
  return out;
}

}  // namespace

void append_pen_change(std::string& out, const RenderTarget& target,
                       std::optional<std::uint8_t> from, std::uint8_t to, PenColours colours) {
  if (from == to) return;
  // Besides the capabilities, only the encoding's bright-by-bold choice
  // tells one target's pen changes from another's.
  const int key =
      (((from ? *from + 1 : 0) * 256 + to) * 2 + (colours == PenColours::kTerminalDefaults)) * 2 +
      target.bright_by_bold();
  SequenceCache& kept = target.caps.pen_changes;
  if (const auto change = kept.find(key)) {
    out += *change;
  } else {
    out += kept.keep(key, pen_change(target, from, to, colours));
  }
}

bool erase_gives(const RenderTarget& how, std::optional<std::uint8_t> pen, Cell want) {
  const SgrState state = sgr_state(how, with_background(pen.value_or(7), background_of(want.attr)),
                                   PenColours::kExact);
  if (state.reverse) return false;
  return how.caps.erase_in_pen_colour || state.background == -1;
}

}  // namespace qfn
