#include "console/position_question.h"

#include <algorithm>
#include <string>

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

// The probe's glyph (repeated once when `repeat`) and the second query. Its
// at most 4 cells are the caller's to cover.
std::string probe_text(const TerminalCaps& caps, bool repeat) {
  std::string text;
  append_utf8(text, kProbeGlyph);
  if (repeat) text += caps.repeat_last(1);
  text += caps.position_query;
  return text;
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

// How far the probe moved the cursor tells what the terminal shows; a
// second answer on another row means the probe wrapped at the window's edge
// and tells nothing.
std::optional<TerminalFindings> probe_findings(const PositionReport& first, const PositionReport& second,
                                               bool asked_repeat) {
  if (second.row != first.row) return std::nullopt;
  switch (second.column - first.column) {
    case 1: return TerminalFindings{true, false};
    case 2: return TerminalFindings{true, asked_repeat};
    case 3: return TerminalFindings{false, false};
    case 4: return TerminalFindings{false, asked_repeat};
    default: return std::nullopt;
  }
}

std::optional<PositionReport> take_report(std::string& bytes) {
  const std::optional<PositionReport> report = find_position_report(bytes);
  if (report) bytes.erase(report->begin, report->end - report->begin);
  return report;
}

}  // namespace

std::optional<PositionReport> find_position_report(std::string_view bytes) {
  for (std::size_t i = bytes.find(codes::kCsi); i != std::string_view::npos; i = bytes.find(codes::kCsi, i + 1)) {
    std::size_t j = i + codes::kCsi.size();
    auto number = [&](int& n) {
      const std::size_t from = j;
      n = 0;
      while (j < bytes.size() && j - from < 5 && bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + (bytes[j++] - '0');
      return j > from && j < bytes.size();
    };
    int row = 0, column = 0;
    if (number(row) && bytes[j] == ';' && (++j, number(column)) && bytes[j] == codes::kPositionReportFinal) {
      return PositionReport{i, j + 1, row, column};
    }
  }
  return std::nullopt;
}

std::optional<PositionAnswer> PositionQuestion::ask(KeyInput& keys, const TerminalCaps& caps, bool probe,
                                                    bool probe_decides,
                                                    const std::function<void(std::string_view)>& send) {
  if (!keys.is_terminal() || caps.position_query.empty() || state_ == State::kUnanswered) return std::nullopt;
  keys.enter_raw();
  // The probe goes with the question and puts the cursor back as it was
  // saved; an entry that cannot save it (ansi) has it put back where the
  // first answer says it stood, so there the probe follows that answer.
  const bool put_back_by_answer = probe && caps.save_cursor.empty() && caps.can_address();
  probe = probe && (!caps.save_cursor.empty() || put_back_by_answer);
  const bool ask_repeat = probe && !caps.repeat_last(1).empty();
  const bool together = probe && !put_back_by_answer;
  send(caps.position_query +
       (together ? caps.save_cursor + probe_text(caps, ask_repeat) + caps.restore_cursor
                 : std::string()));
  asked_at_ms_ = monotonic_ms();
  const int reports = together ? 2 : 1;
  const int wait_ms = probe_decides ? kDecidingAnswerWaitMs : kAnswerWaitMs;
  std::string reply = keys.read_reply(
      wait_ms, [reports](std::string_view bytes) { return holds_reports(bytes, reports); });
  const std::optional<PositionReport> first = take_report(reply);
  if (first && put_back_by_answer) {
    send(probe_text(caps, ask_repeat) + caps.move_to(first->row, first->column));
    reply +=
        keys.read_reply(wait_ms, [](std::string_view bytes) { return holds_reports(bytes, 1); });
  }
  const std::optional<PositionReport> second = first && probe ? take_report(reply) : std::nullopt;
  keys.unread(reply);
  if (!first) {
    state_ = State::kUnanswered;
    keys.drop_late_replies(reports, [](std::string_view bytes) -> std::optional<std::pair<std::size_t, std::size_t>> {
      const std::optional<PositionReport> span = find_position_report(bytes);
      if (!span) return std::nullopt;
      return std::pair{span->begin, span->end};
    });
    return std::nullopt;
  }
  state_ = State::kAnswered;
  PositionAnswer answer{CursorPosition{first->row, first->column}, std::nullopt};
  if (second) answer.findings = probe_findings(*first, *second, ask_repeat);
  return answer;
}

void PositionQuestion::drop_late_answers(KeyInput& keys) const {
  const int late = keys.late_replies();
  if (late == 0) return;
  const long waited = monotonic_ms() - asked_at_ms_;
  keys.read_reply(std::max<int>(1, kLateAnswerMs - static_cast<int>(waited)), [late](std::string_view bytes) {
    int found = 0;
    for (auto span = find_position_report(bytes); span && found < late; span = find_position_report(bytes)) {
      ++found;
      bytes.remove_prefix(span->end);
    }
    return found == late;
  });
}

}  // namespace qfn
