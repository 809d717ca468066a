// How the terminal is asked where its cursor is, probed, and its late answer dropped.
#include "console/position_question.h"

#include <algorithm>
#include <string>

#include "console/cursor_colour.h"
#include "platform/clock.h"
#include "terminal/cp437.h"
#include "terminal/terminal_codes.h"

namespace qfn {
namespace {

// How long the question waits for its answer (longer where the answer
// decides what the terminal is sent), and until when a later one is still
// looked for.
constexpr int kAnswerWaitMs = 150;
constexpr int kDecidingAnswerWaitMs = 1000;
constexpr int kLateAnswerMs = 1000;

// The probe's glyph is U+28FF: its UTF-8 form has no byte an 8-bit terminal
// takes as a C1 control (every frame glyph's has one: 0x90 in the double
// line would open a device control string).
constexpr char32_t kProbeGlyph = U'\u28FF';
constexpr int kProbeCells = 4;  // the most the glyph covers: 3 bytes shown as 3 cells and a repeat

// The probe's bytes: the position query, the glyph (repeated once when
// `repeat`) and the second query, the cursor saved and put back around the
// glyph, or its cells erased after it, as `place` says; on the alternate
// screen the glyph and the query alone, from the row's first column.
std::string probe_text(const TerminalCaps& caps, bool repeat, ProbePlace place) {
  std::string glyph;
  append_utf8(glyph, kProbeGlyph);
  if (repeat) glyph += caps.repeat_last(1);
  if (place == ProbePlace::kOffScreen) {
    return caps.alternate_screen_on + caps.carriage_return + glyph + caps.position_query +
           caps.alternate_screen_off;
  }
  std::string text =
      caps.position_query + caps.save_cursor + glyph + caps.position_query + caps.restore_cursor;
  if (place == ProbePlace::kErased) {
    const std::string erase = caps.erase_characters(kProbeCells);
    text += erase.empty() ? caps.save_cursor + std::string(kProbeCells, ' ') + caps.restore_cursor
                          : erase;
  }
  return text;
}

// The probe for an entry that cannot save the cursor: the glyph (repeated
// once when `repeat`) and the second query where the first answer put the
// cursor, which is then moved back there (its cells erased after it when
// `place` says so).
std::string probe_after_answer(const TerminalCaps& caps, bool repeat, ProbePlace place, int row,
                               int column) {
  std::string text;
  append_utf8(text, kProbeGlyph);
  if (repeat) text += caps.repeat_last(1);
  text += caps.position_query + caps.move_to(row, column);
  if (place == ProbePlace::kErased) {
    const std::string erase = caps.erase_characters(kProbeCells);
    text += erase.empty() ? std::string(kProbeCells, ' ') + caps.move_to(row, column) : erase;
  }
  return text;
}

// A cursor position report in some bytes: where it starts and ends.
struct PositionReport {
  std::size_t begin, end;
  int row, column;
};

std::optional<PositionReport> find_position_report(std::string_view bytes) {
  for (std::size_t i = bytes.find(codes::kCsi); i != std::string_view::npos;
       i = bytes.find(codes::kCsi, i + 1)) {
    std::size_t j = i + codes::kCsi.size();
    auto number = [&](int& n) {
      const std::size_t from = j;
      n = 0;
      while (j < bytes.size() && j - from < 5 && bytes[j] >= '0' && bytes[j] <= '9')
        n = n * 10 + (bytes[j++] - '0');
      return j > from && j < bytes.size();
    };
    int row = 0, column = 0;
    if (number(row) && bytes[j] == ';' && (++j, number(column)) &&
        bytes[j] == codes::kPositionReportFinal) {
      return PositionReport{i, j + 1, row, column};
    }
  }
  return std::nullopt;
}

// How far the probe moved the cursor tells what the terminal shows; a
// second answer on another row means the probe wrapped at the window's edge
// and tells nothing.
std::optional<TerminalFindings> probe_findings(const PositionReport& first,
                                               const PositionReport& second, bool asked_repeat) {
  if (second.row != first.row) return std::nullopt;
  switch (second.column - first.column) {
    case 1:
      return TerminalFindings{true, false};
    case 2:
      return TerminalFindings{true, asked_repeat};
    case 3:
      return TerminalFindings{false, false};
    case 4:
      return TerminalFindings{false, asked_repeat};
    default:
      return std::nullopt;
  }
}

// The first answer of either kind in `bytes`, as where it starts and ends.
std::optional<std::pair<std::size_t, std::size_t>> find_answer(std::string_view bytes) {
  const std::optional<PositionReport> report = find_position_report(bytes);
  const std::optional<CursorColourReply> colour = find_cursor_colour_reply(bytes);
  if (colour && (!report || colour->begin < report->begin))
    return std::pair{colour->begin, colour->end};
  if (report) return std::pair{report->begin, report->end};
  return std::nullopt;
}

// Whether the bytes hold `count` position reports.
bool holds_reports(std::string_view bytes, int count) {
  for (; count > 0; --count) {
    const std::optional<PositionReport> report = find_position_report(bytes);
    if (!report) return false;
    bytes.remove_prefix(report->end);
  }
  return true;
}

std::optional<PositionReport> take_report(std::string& bytes) {
  const std::optional<PositionReport> report = find_position_report(bytes);
  if (report) bytes.erase(report->begin, report->end - report->begin);
  return report;
}

}  // namespace

std::optional<PositionAnswer> PositionQuestion::ask(
    KeyInput& keys, const TerminalCaps& caps, const Asking& asking,
    const std::function<void(std::string_view)>& send) {
  if (!keys.is_terminal() || caps.position_query.empty() || state_ == State::kUnanswered)
    return std::nullopt;
  keys.enter_raw();
  // The probe goes with the question and puts the cursor back as it was
  // saved; an entry that cannot save it (ansi) has it put back where the
  // first answer says it stood, so there the probe follows that answer.
  const bool put_back_by_answer = asking.probe && caps.save_cursor.empty() && caps.can_address() &&
                                  asking.place != ProbePlace::kOffScreen;
  const bool probe = asking.probe && (!caps.save_cursor.empty() || put_back_by_answer);
  const bool ask_repeat = probe && !caps.repeat_last(1).empty();
  const bool together = probe && !put_back_by_answer;
  // From the first column the probe's one answer says how far it moved.
  const bool from_first_column = together && asking.place == ProbePlace::kOffScreen;
  // A terminal that answers the colour does so before the position.
  send(std::string(asking.cursor_colour ? kCursorColourQuery : "") +
       (together ? probe_text(caps, ask_repeat, asking.place) : caps.position_query));
  asked_at_ms_ = monotonic_ms();
  const int reports = together && !from_first_column ? 2 : 1;
  const int wait_ms = asking.probe_decides ? kDecidingAnswerWaitMs : kAnswerWaitMs;
  std::string reply = keys.read_reply(
      wait_ms, [reports](std::string_view bytes) { return holds_reports(bytes, reports); });
  const std::optional<PositionReport> first = take_report(reply);
  if (first && put_back_by_answer) {
    send(probe_after_answer(caps, ask_repeat, asking.place, first->row, first->column));
    reply +=
        keys.read_reply(wait_ms, [](std::string_view bytes) { return holds_reports(bytes, 1); });
  }
  std::optional<TerminalFindings> findings;
  if (first && from_first_column) {
    findings = probe_findings(PositionReport{0, 0, first->row, 1}, *first, ask_repeat);
  } else if (first && probe) {
    if (const std::optional<PositionReport> second = take_report(reply))
      findings = probe_findings(*first, *second, ask_repeat);
  }
  std::optional<CursorColourReply> colour;
  if (asking.cursor_colour && first) colour = find_cursor_colour_reply(reply);
  if (colour) reply.erase(colour->begin, colour->end - colour->begin);
  keys.unread(reply);
  if (!first) {
    state_ = State::kUnanswered;
    // A terminal that answers the colour at all does so before the position.
    keys.drop_late_replies(reports + (asking.cursor_colour ? 1 : 0), find_answer);
    return std::nullopt;
  }
  state_ = State::kAnswered;
  PositionAnswer answer{CursorPosition{first->row, first->column}, findings, std::nullopt};
  if (colour) answer.cursor_colour = colour->colour;
  return answer;
}

void PositionQuestion::drop_late_answers(KeyInput& keys) const {
  const int late = keys.late_replies();
  if (late == 0) return;
  const long waited = monotonic_ms() - asked_at_ms_;
  keys.read_reply(
      std::max<int>(1, kLateAnswerMs - static_cast<int>(waited)), [late](std::string_view bytes) {
        int found = 0;
        for (auto span = find_answer(bytes); span && found < late; span = find_answer(bytes)) {
          ++found;
          bytes.remove_prefix(span->second);
        }
        return found == late;
      });
}

}  // namespace qfn
