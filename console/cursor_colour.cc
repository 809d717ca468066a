// The cursor's colour: the question of it, its answer, and what sets it and puts it back.
#include "console/cursor_colour.h"

namespace qfn {
namespace {

constexpr std::string_view kReplyStart = "\x1b]12;";
constexpr std::size_t kLongestColour = 64;

// '?' is not among these, so the query itself, "\x1b]12;?\x07", is not taken for an answer if it
// turns up in the bytes.
bool colour_character(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
         ch == ':' || ch == '/' || ch == '#';
}

std::string osc12(const std::string& colour) { return std::string(kReplyStart) + colour + "\x07"; }

}  // namespace

bool asks_cursor_colour(const TerminalCaps& caps) {
  return caps.cursor_colour_set.empty() && !caps.entry.empty() &&
         caps.colours != ColourDepth::kNone && !caps.shows_cp437;
}

std::optional<CursorColourReply> find_cursor_colour_reply(std::string_view bytes) {
  // A start that leads to no complete answer is passed over, and the search goes on one byte after
  // it.
  for (std::size_t at = bytes.find(kReplyStart); at != std::string_view::npos;
       at = bytes.find(kReplyStart, at + 1)) {
    std::size_t i = at + kReplyStart.size();
    const std::size_t first = i;
    while (i < bytes.size() && i - first <= kLongestColour && colour_character(bytes[i])) ++i;
    // Bytes that stop before the terminator hold no answer yet, even if the colour looks whole.
    if (i == first || i >= bytes.size()) continue;
    const std::string colour(bytes.substr(first, i - first));
    if (bytes[i] == '\x07') return CursorColourReply{at, i + 1, colour};
    if (bytes.substr(i, 2) == "\x1b\\") return CursorColourReply{at, i + 2, colour};
  }
  return std::nullopt;
}

CursorColouring cursor_colouring(const TerminalCaps& caps,
                                 const std::optional<std::string>& answered) {
  // The entry's own strings win over an answer.
  if (!caps.cursor_colour_set.empty())
    return {caps.cursor_colour(kCursorColour), caps.cursor_colour_reset};
  if (answered) return {osc12(kCursorColour), osc12(*answered)};
  return {};
}

}  // namespace qfn
