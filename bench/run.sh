#!/usr/bin/env bash
# The benchmarks: what rnkshr and vell cost a user, each figure measured in
# this run beside what it is compared with. Prints one table and writes it
# as OUT_DIR/RESULTS.md. See bench/README.md.
#
#   bench/run.sh [--smoke] --bin BIN_DIR --tools TOOLS_DIR --out OUT_DIR
#
# BIN_DIR holds the built rnkshr, vell and qfncmd, TOOLS_DIR the benchmark
# tools (bench-tools/ of a build configured with -DQFN_BENCH=ON or
# -DQFN_TESTS=ON). --smoke: tiny sizes, a short menu session and few
# repeats, for a run of seconds; timing targets are then reported but not
# judged.
#
# Exit status: 0 every measurement taken and every judged target met;
# 1 a measurement could not be taken; 2 a judged target was missed.
set -euo pipefail

die() {
  echo "bench: $*" >&2
  exit 1
}
usage() { die "usage: bench/run.sh [--smoke] --bin BIN_DIR --tools TOOLS_DIR --out OUT_DIR"; }

smoke=0 bin= tools= out=
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --bin) bin=${2:-} && shift ;;
    --tools) tools=${2:-} && shift ;;
    --out) out=${2:-} && shift ;;
    *) usage ;;
  esac
  shift
done
[ -n "$bin" ] && [ -n "$tools" ] && [ -n "$out" ] || usage
src="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "$bin" && pwd)"
tools="$(cd "$tools" && pwd)" || die "no tools directory $tools"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for program in rnkshr vell qfncmd; do
  [ -x "$bin/$program" ] || die "$bin/$program is missing"
done
for tool in pty_run time_runs colour_files ncurses_peer bench_tests; do
  [ -x "$tools/$tool" ] || die "$tools/$tool is missing (build with -DQFN_BENCH=ON)"
done
command -v strace >/dev/null || die "strace is needed (Debian package strace)"

dialog='1 \r Y'
if [ $smoke = 1 ]; then
  mode=smoke reader_lines=400 big_bytes=$((2 * 1024 * 1024)) runs=5 reader_runs=3 settle=200 crowds=2000 frame_runs=3
  session="$dialog"' 7 \r \r Q \r N'
  session_what="dialogs 1 and 7, Q, N"
  # In a session of ten updates the start (the question to the terminal,
  # which no minimum asks) weighs more.
  near=1.05
else
  mode=full reader_lines=20000 big_bytes=$((200 * 1024 * 1024)) runs=21 reader_runs=7 settle=300 crowds='100000 1000000' frame_runs=7
  session="$dialog"' 2 \r N 3 \r Y 4 \r N 5 \r Y 6 \r C : \\ B B S \r 7 \r \r 8 \r \r 9 \r \r 1 0 \r \r R \r N Q \r N'
  session_what="every dialog once, Q, N"
  near=1.02
fi
big_mb=$((big_bytes / 1024 / 1024))

"$tools/bench_tests" --gtest_brief=1 >/dev/null || die "the tests of the yardsticks fail ($tools/bench_tests)"

work="$(mktemp -d "${TMPDIR:-/tmp}/qfnbench.XXXXXX")"
account_dir=
trap 'rm -rf "$work" ${account_dir:+"$account_dir"}' EXIT
board=$work/board
"$src/tools/install-board.sh" "$bin" "$board" >/dev/null
cp "$src"/data/board/* "$board/"
[ -f "$board/qfnbox.vls" ] && [ -x "$board/vs.qfn" ] || die "the board has no menu frame or reader"

# ---- rows, commands, verdicts -------------------------------------------------

rows=()      # the table's rows
commands=()  # the commands the rows were measured with
letter=      # the letter of the command added last

add_command() {
  letter=$(printf "\\x$(printf %x $((65 + ${#commands[@]})))")
  commands+=("- $letter: \`$1\`")
}
add_row() {  # what, measured, compared with, ratio, target, verdict, command letters
  rows+=("| $((${#rows[@]} + 1)) | $1 | $2 | $3 | $4 | $5 | $6 | $7 |")
}
ratio() {  # a / b, as 1/N when that is below 0.1
  awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) exit 1; r = a / b; if (r > 0 && r < 0.1) printf "1/%.1f", 1 / r; else printf "%.2f", r }'
}
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }
verdict() {  # awk condition [judged: 1, or 0 at smoke sizes]
  if [ "${2:-1}" = 0 ]; then
    echo "not judged ($mode sizes)"
  elif awk "BEGIN { exit !($1) }"; then
    echo "met"
  else
    echo "**MISSED**"
  fi
}
judge_timing=$((1 - smoke))
# The value in column COLUMN of the line whose first field is KEY.
field() { awk -F'\t' -v key="$2" -v column="$3" '$1 == key { print $column; found = 1 } END { exit !found }' "$1"; }
# The sum of column COLUMN over steps FIRST to LAST.
steps_sum() {
  awk -F'\t' -v first="$2" -v last="$3" -v column="$4" \
    '$1 != "total" && $1 + 0 >= first && $1 + 0 <= last { sum += $column } END { print sum + 0 }' "$1"
}
pty="$tools/pty_run --settle $settle"

# ---- 1. bytes to the terminal -------------------------------------------------
# The menu session on each terminal: TERM=xterm-256color (which has REP),
# screen-256color and linux (which have not) and vt100 (no colours) in UTF-8,
# and xterm-256color with LANG=C.CP437 on a terminal that shows code page 437
# bytes. The start-up probe is answered by the emulated terminal itself.

menu_on() {  # name, pty_run options...
  local name=$1
  shift
  $pty --cwd "$board" "$@" --keys "$session" --screens-out "$work/menu_$name.screens" -- ./rnkshr /C \
    >"$work/menu_$name.tsv" || die "the menu session could not be measured on $name"
  local options="$*"
  add_command "cd BOARD && pty_run --settle $settle ${options//$work\//} --keys '$session' --screens-out menu_$name.screens -- ./rnkshr /C"
}
peer_on() {  # name, pty_run options...
  local name=$1
  shift
  $pty --cwd "$board" "$@" --keys "$session x" --expect-screens "$work/menu_$name.screens" \
    -- "$tools/ncurses_peer" "$work/menu_$name.screens" >"$work/peer_$name.tsv" ||
    die "the ncurses peer could not be measured on $name"
  add_command "pty_run --settle $settle $* --keys '$session x' --expect-screens menu_$name.screens -- ncurses_peer menu_$name.screens"
}

menu_on xterm --term xterm-256color
menu=$letter
peer_on xterm --term xterm-256color
peer=$letter

dialog_bytes=$(steps_sum "$work/menu_xterm.tsv" 1 3 3)
dialog_min=$(steps_sum "$work/menu_xterm.tsv" 1 3 4)
dialog_full=$(steps_sum "$work/menu_xterm.tsv" 1 3 5)
dialog_peer=$(steps_sum "$work/peer_xterm.tsv" 1 3 3)
open_bytes=$(field "$work/menu_xterm.tsv" 2 3) open_peer=$(field "$work/peer_xterm.tsv" 2 3)
close_bytes=$(field "$work/menu_xterm.tsv" 3 3) close_peer=$(field "$work/peer_xterm.tsv" 3 3)
add_row "Dialog 1 opened and closed (keys 1, Enter, Y: 3 updates), bytes" "$dialog_bytes" "ncurses peer $dialog_peer" \
  "$(ratio "$dialog_bytes" "$dialog_peer")" "fewer than the peer" "$(verdict "$dialog_bytes < $dialog_peer")" "$menu, $peer"
add_row "... the box opening (Enter) / closing (Y)" "$open_bytes / $close_bytes" "ncurses peer $open_peer / $close_peer" \
  "$(ratio "$open_bytes" "$open_peer") / $(ratio "$close_bytes" "$close_peer")" "—" "—" "$menu, $peer"
add_row "Dialog 1 against the minimum" "$dialog_bytes" "minimum $dialog_min" \
  "$(ratio "$dialog_bytes" "$dialog_min")" "at most 1.3" "$(verdict "$dialog_bytes <= 1.3 * $dialog_min")" "$menu"
add_row "Dialog 1 against a full repaint per update" "$dialog_bytes" "3 full repaints $dialog_full" \
  "$(ratio "$dialog_bytes" "$dialog_full")" "at least 10 times less" \
  "$(verdict "10 * $dialog_bytes <= $dialog_full")" "$menu"

updates=$(awk -F'\t' '$1 != "total"' "$work/menu_xterm.tsv" | wc -l)
session_bytes=$(field "$work/menu_xterm.tsv" total 3)
session_min=$(field "$work/menu_xterm.tsv" total 4)
session_full=$(field "$work/menu_xterm.tsv" total 5)
session_erase=$(field "$work/menu_xterm.tsv" total 6)
session_peer=$(field "$work/peer_xterm.tsv" total 3)
add_row "Menu session, xterm-256color (start, $session_what: $updates updates), bytes" "$session_bytes" \
  "ncurses peer $session_peer" "$(ratio "$session_bytes" "$session_peer")" "fewer than the peer" \
  "$(verdict "$session_bytes < $session_peer")" "$menu, $peer"
add_row "Menu session, xterm-256color, against the minimum (ECH, EL, REP)" "$session_bytes" \
  "minimum $session_min (without REP $session_erase)" "$(ratio "$session_bytes" "$session_min")" "at most $near" \
  "$(verdict "$session_bytes <= $near * $session_min")" "$menu"
add_row "Menu session against a full repaint per update" "$session_bytes" "$updates full repaints $session_full" \
  "$(ratio "$session_bytes" "$session_full")" "—" "—" "$menu"

for term in screen-256color linux; do
  # Every screen as on xterm-256color: the same cells, colours and cursor.
  menu_on "$term" --term "$term" --expect-screens "$work/menu_xterm.screens"
  on_menu=$letter
  peer_on "$term" --term "$term"
  on_peer=$letter
  term_bytes=$(field "$work/menu_$term.tsv" total 3)
  term_erase=$(field "$work/menu_$term.tsv" total 6)
  term_peer=$(field "$work/peer_$term.tsv" total 3)
  add_row "Menu session, $term (no REP), bytes" "$term_bytes" "ncurses peer $term_peer" \
    "$(ratio "$term_bytes" "$term_peer")" "fewer than the peer" "$(verdict "$term_bytes < $term_peer")" \
    "$on_menu, $on_peer"
  add_row "Menu session, $term, against the minimum (ECH, EL)" "$term_bytes" "minimum $term_erase" \
    "$(ratio "$term_bytes" "$term_erase")" "at most $near" "$(verdict "$term_bytes <= $near * $term_erase")" "$on_menu"
done

# No colours: the screens differ from the others (bold, reverse), and the
# ncurses peer draws colours, so only the minimum is beside it.
menu_on vt100 --term vt100
vt100_menu=$letter
vt100_bytes=$(field "$work/menu_vt100.tsv" total 3)
vt100_erase=$(field "$work/menu_vt100.tsv" total 6)
add_row "Menu session, vt100 (no colours: bold, reverse, blink; no REP), against the minimum (EL)" "$vt100_bytes" \
  "minimum $vt100_erase" "$(ratio "$vt100_bytes" "$vt100_erase")" "at most $near" \
  "$(verdict "$vt100_bytes <= $near * $vt100_erase")" "$vt100_menu"

# Every screen as on xterm-256color, glyphs as the byte terminal shows them.
menu_on cp437 --term xterm-256color --cp437 --expect-screens "$work/menu_xterm.screens"
cp437_menu=$letter
cp437_bytes=$(field "$work/menu_cp437.tsv" total 3)
cp437_min=$(field "$work/menu_cp437.tsv" total 4)
add_row "Menu session, LANG=C.CP437 on a code page 437 terminal (raw bytes, bright as bold), bytes" "$cp437_bytes" \
  "minimum $cp437_min" "$(ratio "$cp437_bytes" "$cp437_min")" "at most $near" \
  "$(verdict "$cp437_bytes <= $near * $cp437_min")" "$cp437_menu"

# ---- 1b. the same session on four more entries (full sizes) -------------------
# tmux-256color, vt220 (no colours), ansi (no scroll region, no autowrap
# control, no saved cursor) and putty, each beside its minimum: at most
# $near. putty's entry is in Debian's ncurses-term; without it the row says so.
if [ $smoke = 0 ]; then
  for term in tmux-256color vt220 ansi putty; do
    if ! infocmp "$term" >/dev/null 2>&1; then
      add_row "Menu session, $term, against the minimum" "—" "—" "—" "at most $near" \
        "not measured (no terminfo entry for $term)" "—"
      continue
    fi
    menu_on "$term" --term "$term"
    term_bytes=$(field "$work/menu_$term.tsv" total 3)
    term_min=$(field "$work/menu_$term.tsv" total 4)
    add_row "Menu session, $term, against the minimum" "$term_bytes" "minimum $term_min" \
      "$(ratio "$term_bytes" "$term_min")" "at most $near" "$(verdict "$term_bytes <= $near * $term_min")" "$letter"
  done
fi
# ---- end of 1b ------------------------------------------------------------------

$pty --cwd "$board" --screens-out "$work/frame.screens" -- "$bin/vell" qfnbox.vls >"$work/frame.tsv" ||
  die "the reader could not be measured on qfnbox.vls"
add_command "cd BOARD && pty_run --settle $settle --screens-out frame.screens -- vell qfnbox.vls"
frame=$letter
$pty --cwd "$board" --keys x --expect-screens "$work/frame.screens" \
  -- "$tools/ncurses_peer" "$work/frame.screens" >"$work/frame_peer.tsv" || die "the ncurses peer could not draw the frame"
add_command "pty_run --settle $settle --keys x --expect-screens frame.screens -- ncurses_peer frame.screens"
frame_peer=$letter
frame_bytes=$(field "$work/frame.tsv" total 3)
frame_min=$(field "$work/frame.tsv" total 4)
frame_full=$(field "$work/frame.tsv" total 5)
frame_peer_bytes=$(field "$work/frame_peer.tsv" total 3)
add_row "Reader painting qfnbox.vls, bytes" "$frame_bytes" "ncurses peer $frame_peer_bytes" \
  "$(ratio "$frame_bytes" "$frame_peer_bytes")" "—" "—" "$frame, $frame_peer"
add_row "Reader painting qfnbox.vls against the minimum" "$frame_bytes" "minimum $frame_min (full repaint $frame_full)" \
  "$(ratio "$frame_bytes" "$frame_min")" "at most 1.5" "$(verdict "$frame_bytes <= 1.5 * $frame_min")" "$frame"

# ---- 2. reader throughput and memory --------------------------------------------

"$tools/colour_files" --lines "$reader_lines" "$work/long.vls" "$work/long.ans"
ansi_size=$(stat -c %s "$work/long.ans")
read -r vell_bytes vell_seconds _ < <("$tools/pty_run" --drain --repeat "$reader_runs" --cwd "$work" -- "$bin/vell" long.vls) ||
  die "the reader could not be timed"
add_command "colour_files --lines $reader_lines long.vls long.ans && pty_run --drain --repeat $reader_runs -- vell long.vls"
long_vell=$letter
read -r cat_bytes cat_seconds _ < <("$tools/pty_run" --drain --repeat "$reader_runs" --cwd "$work" -- cat long.ans) ||
  die "cat could not be timed"
add_command "pty_run --drain --repeat $reader_runs -- cat long.ans"
long_cat=$letter
add_row "Reader, $reader_lines-line colour screen file, bytes to the terminal" "$vell_bytes" \
  "ANSI file $ansi_size (cat sends $cat_bytes)" "$(ratio "$vell_bytes" "$ansi_size")" "no more than the ANSI file" \
  "$(verdict "$vell_bytes <= $ansi_size")" "$long_vell, $long_cat"
add_row "Reader, $reader_lines lines, median wall time of $reader_runs runs, ms" "$(ms "$vell_seconds")" \
  "cat $(ms "$cat_seconds")" "$(ratio "$vell_seconds" "$cat_seconds")" "at most 1.5" \
  "$(verdict "$vell_seconds <= 1.5 * $cat_seconds" $judge_timing)" "$long_vell, $long_cat"

"$tools/colour_files" --bytes 2048 "$work/small.vls"
"$tools/colour_files" --bytes "$big_bytes" "$work/big.vls"
read -r _ _ small_rss < <("$tools/pty_run" --drain --cwd "$work" -- "$bin/vell" small.vls) || die "no peak size for small.vls"
read -r _ _ big_rss < <("$tools/pty_run" --drain --cwd "$work" -- "$bin/vell" big.vls) || die "no peak size for big.vls"
rm -f "$work/big.vls"
add_command "colour_files --bytes N FILE.vls && pty_run --drain -- vell FILE.vls (peak resident size from wait4)"
add_row "Reader, peak resident size, $big_mb MB file against a 2 KB file, KB" "$big_rss" "$small_rss" \
  "$(printf '%+d KB' $((big_rss - small_rss)))" "within 1024 KB" "$(verdict "$big_rss - $small_rss <= 1024")" "$letter"

# ---- 3. truncation run ----------------------------------------------------------

(cd "$board" && ./rnkshr >/dev/null) || die "rnkshr fails on the sample board"
read -r trunc_seconds _ < <("$tools/time_runs" --cwd "$board" "$runs" -- ./rnkshr) || die "rnkshr could not be timed"
add_command "time_runs --cwd BOARD $runs -- ./rnkshr"
trunc=$letter
read -r sysop_seconds _ < <("$tools/time_runs" --cwd "$board" "$runs" -- sh "$src/bench/sysop_truncate.sh") ||
  die "the shell pipeline could not be timed"
add_command "time_runs --cwd BOARD $runs -- sh bench/sysop_truncate.sh"
sysop=$letter
add_row "Truncating the sample board, median wall time of $runs runs, ms" "$(ms "$trunc_seconds")" \
  "shell pipeline (head, sed, date) $(ms "$sysop_seconds")" "$(ratio "$trunc_seconds" "$sysop_seconds")" "—" "—" \
  "$trunc, $sysop"

trace() {  # board directory, trace file: one run's opens, reads and writes
  (cd "$1" && strace -f -y -qq -e trace=openat,openat2,read,write -o "$2" ./rnkshr >/dev/null) || die "strace of rnkshr failed"
}
count_calls() {  # trace, call, file name: calls on that file
  awk -v call="$2" -v name="/$3>" 'index($0, " " call "(") && index($0, name) { n++ } END { print n + 0 }' "$1"
}
needed_bytes() {  # source file: its bytes up to the line end of the pause code
  LC_ALL=C awk '{ n += length($0) + 1 } /^ *@PAUSE@/ { print n; found = 1; exit } END { exit !found }' "$1" ||
    die "$1 holds no pause code"
}
host_block=65536  # what one host read of a record file asks for (files/records.h)
blocks() { echo $((($1 + host_block - 1) / host_block)); }
trace "$board" "$work/trace"
add_command "cd BOARD && strace -f -y -e trace=openat,openat2,read,write ./rnkshr"
traced=$letter
read_calls=0 read_min=0 per_file=()
for pair in yearly.ans:TRNYRLY.ANS yearly.asc:TRNYRLY.ASC monthly.ans:TRNMON.ANS monthly.asc:TRNMON.ASC; do
  source=${pair%%:*} output=${pair##*:}
  reads=$(count_calls "$work/trace" read "$source")
  minimum=$(blocks "$(needed_bytes "$board/$source")")
  read_calls=$((read_calls + reads)) read_min=$((read_min + minimum))
  per_file+=("$source $reads/$minimum;")
done
# Each copy is written whole into a new, unnamed file beside it (strace
# shows it as the directory's "#inode (deleted)"), then renamed over it.
write_calls=$(awk -v dir="$board/#" 'index($0, " write(") && index($0, dir) { n++ } END { print n + 0 }' "$work/trace")
write_min=4
console_writes=$(awk 'index($0, " write(1<") { n++ } END { print n + 0 }' "$work/trace")
# Written files are opened with openat2, which follows no symlink.
file_opens=$(awk -v dir="$board/" '/openat2?\(/ && index($0, dir) && !index($0, "O_DIRECTORY") { n++ }
                                  END { print n + 0 }' "$work/trace")
# Listings open their directory non-blocking; the board lock opens it plainly.
dir_opens=$(awk 'index($0, "openat(") && index($0, "O_DIRECTORY") && index($0, "O_NONBLOCK") { n++ }
                 END { print n + 0 }' "$work/trace")
open_min=9  # rnkshr.cfg, then per statistics file the source and the new copy (the old one is asked, not opened)
add_row "Truncation run, reads of the statistics files (64 KiB blocks)" "$read_calls" "minimum $read_min" \
  "$(ratio "$read_calls" "$read_min")" "the minimum" "$(verdict "$read_calls == $read_min")" "$traced"
add_row "Truncation run, writes of the truncated copies" "$write_calls" "minimum $write_min" \
  "$(ratio "$write_calls" "$write_min")" "one per copy" "$(verdict "$write_calls == $write_min")" "$traced"
add_row "Truncation run, files opened (and $dir_opens directory listings to match names in any case)" "$file_opens" \
  "minimum $open_min" "$(ratio "$file_opens" "$open_min")" "the minimum" "$(verdict "$file_opens == $open_min")" "$traced"

total_calls() {  # directory, command...: the system calls of one run, children and start-up included
  local dir=$1
  shift
  # Standard input open, whatever the harness was started with: a program
  # started with it closed opens /dev/null there first.
  (cd "$dir" && strace -f -c -o "$work/summary" "$@" </dev/null >/dev/null) || die "strace -c of $* failed"
  awk '$NF == "total" { print $4 }' "$work/summary"
}
rnkshr_calls=$(total_calls "$board" ./rnkshr)
sysop_calls=$(total_calls "$board" sh "$src/bench/sysop_truncate.sh")
add_command "cd BOARD && strace -f -c ./rnkshr; strace -f -c sh bench/sysop_truncate.sh"
add_row "Truncation run, system calls in all" "$rnkshr_calls" "shell pipeline $sysop_calls" \
  "$(ratio "$rnkshr_calls" "$sysop_calls")" "—" "—" "$letter"

# ---- 3a. truncation beside a minimal C program ------------------------------------
# One block: bench/minimal_truncate.c does the same file work in plain C with
# the same durability (each copy a new file, synced, renamed over it); the
# truncation is measured against it in wall time and in system calls.
minimal_tool=$tools/minimal_truncate
[ -x "$minimal_tool" ] || die "$minimal_tool is missing (build with -DQFN_BENCH=ON)"
(cd "$board" && "$minimal_tool" >/dev/null) || die "the minimal C program fails on the sample board"
# Interleaved: the two programs in turn, each median of its own runs.
minimal_seconds=0 trunc_again=0
for round in 1 2 3; do
  read -r m _ < <("$tools/time_runs" --cwd "$board" "$runs" -- "$minimal_tool") || die "the minimal C program could not be timed"
  read -r t _ < <("$tools/time_runs" --cwd "$board" "$runs" -- ./rnkshr) || die "rnkshr could not be timed"
  minimal_seconds=$(awk -v a="$minimal_seconds" -v b="$m" 'BEGIN { print a + b / 3 }')
  trunc_again=$(awk -v a="$trunc_again" -v b="$t" 'BEGIN { print a + b / 3 }')
done
add_command "3 x (time_runs --cwd BOARD $runs -- minimal_truncate; time_runs --cwd BOARD $runs -- ./rnkshr), the medians' mean"
minimal_timed=$letter
minimal_calls=$(total_calls "$board" "$minimal_tool")
rnkshr_calls_again=$(total_calls "$board" ./rnkshr)
add_command "cd BOARD && strace -f -c minimal_truncate; strace -f -c ./rnkshr"
minimal_traced=$letter
add_row "Truncation beside a minimal C program (temporary, fsync, rename), wall time, ms" "$(ms "$trunc_again")" \
  "C $(ms "$minimal_seconds")" "$(ratio "$trunc_again" "$minimal_seconds")" "at most 1.2" \
  "$(verdict "$trunc_again <= 1.2 * $minimal_seconds" $judge_timing)" "$minimal_timed"
# Run as root, the truncation first looks at the board and at every
# directory above it (program/board_owner.h), as many as the board's depth
# makes: the board's own account is measured too, on a copy of the board it
# owns, traced with strace -u. The counts do not depend on the sizes: the
# account's is judged at smoke sizes as well.
if [ "$(id -u)" = 0 ]; then
  account=nobody
  id "$account" >/dev/null 2>&1 || die "no account $account to run the truncation as"
  account_dir="$(mktemp -d "${TMPDIR:-/tmp}/qfnbench-account.XXXXXX")"
  chmod 755 "$account_dir"
  cp -r "$board" "$account_dir/board"
  chown -R "$account": "$account_dir/board"
  (cd "$account_dir/board" && strace -f -c -u "$account" -o "$work/account_summary" ./rnkshr </dev/null >/dev/null) ||
    die "strace -c of rnkshr as $account failed"
  account_calls=$(awk '$NF == "total" { print $4 }' "$work/account_summary")
  rm -rf "$account_dir"
  account_dir=
  add_command "ACCOUNTBOARD: BOARD owned by $account; cd ACCOUNTBOARD && strace -f -c -u $account ./rnkshr"
  add_row "Truncation beside a minimal C program, system calls in all, as the board's account ($account)" \
    "$account_calls" "C $minimal_calls" "$(ratio "$account_calls" "$minimal_calls")" "at most 1.5" \
    "$(verdict "$account_calls <= 1.5 * $minimal_calls")" "$minimal_traced, $letter"
  add_row "Truncation beside a minimal C program, system calls in all, as root (the board and its parents looked at)" \
    "$rnkshr_calls_again" "C $minimal_calls" "$(ratio "$rnkshr_calls_again" "$minimal_calls")" "at most 1.5" \
    "$(verdict "$rnkshr_calls_again <= 1.5 * $minimal_calls" $judge_timing)" "$minimal_traced"
else
  add_row "Truncation beside a minimal C program, system calls in all, as the board's account" \
    "$rnkshr_calls_again" "C $minimal_calls" "$(ratio "$rnkshr_calls_again" "$minimal_calls")" "at most 1.5" \
    "$(verdict "$rnkshr_calls_again <= 1.5 * $minimal_calls")" "$minimal_traced"
fi
# ---- end of 3a ----------------------------------------------------------------------

# The same board with a yearly.asc of the big size, its pause code near the top.
big_board=$work/bigboard
cp -r "$board" "$big_board"
{
  cat "$src/data/board/yearly.asc"
  head -c "$big_bytes" < <(yes "$(printf '99.  Filler Caller          Nowhere XX                1       1\r')")
} >"$big_board/yearly.asc"
read -r big_seconds _ < <("$tools/time_runs" --cwd "$big_board" "$runs" -- ./rnkshr) ||
  die "rnkshr could not be timed on the big file"
trace "$big_board" "$work/big_trace"
rm -f "$big_board/yearly.asc"
add_command "time_runs --cwd BIGBOARD $runs -- ./rnkshr; cd BIGBOARD && strace -f -y -e trace=read ./rnkshr"
big_reads=$(count_calls "$work/big_trace" read yearly.asc)
sample_reads=$(count_calls "$work/trace" read yearly.asc)
add_row "Truncation with a $big_mb MB yearly.asc, median wall time, ms" "$(ms "$big_seconds")" \
  "sample board $(ms "$trunc_seconds")" "$(ratio "$big_seconds" "$trunc_seconds")" "the same time (at most 1.5)" \
  "$(verdict "$big_seconds <= 1.5 * $trunc_seconds" $judge_timing)" "$letter, $trunc"
add_row "Truncation with a $big_mb MB yearly.asc, reads of yearly.asc" "$big_reads" "sample board $sample_reads" \
  "$(ratio "$big_reads" "$sample_reads")" "the same" "$(verdict "$big_reads == $sample_reads")" "$letter, $traced"

# ---- 4. a crowded board -----------------------------------------------------------
# The board among many other files, laid out as a Synchronet board has it:
# the statistics files in upper case as the generator writes them, the
# copies going through a save path typed in upper case (MENU\ for the
# board's menu directory). Every name is tried as spelled, in upper and in
# lower case before a directory is listed, and the menu's start commands
# list nothing, so neither the run nor the menu's first screen may cost
# more than on the sample board.

first_frame() {  # board: median seconds from the menu's start to its first screen
  local i
  for ((i = 0; i < frame_runs; i++)); do
    $pty --cwd "$1" --no-bounds --keys 'Q \r N' -- ./rnkshr /C | awk -F'\t' '$1 == "0" { print $7 }' ||
      die "the menu could not be timed in $1"
  done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
listings() {  # board, command...: the directories one run lists (opened to read, as opendir opens them)
  local dir=$1
  shift
  (cd "$dir" && strace -f -qq -e trace=openat -o "$work/listings" "$@" </dev/null >/dev/null 2>&1) ||
    die "strace of $* failed"
  awk 'index($0, "O_DIRECTORY") && index($0, "O_NONBLOCK") { n++ } END { print n + 0 }' "$work/listings"
}
sample_frame=$(first_frame "$board")
add_command "cd BOARD && pty_run --settle $settle --no-bounds --keys 'Q \\r N' -- ./rnkshr /C (step 0's SECONDS; median of $frame_runs)"
frame_cmd=$letter
for crowd in $crowds; do
  crowd_board=$work/crowdboard
  cp -r "$board" "$crowd_board"
  for name in yearly.ans yearly.asc monthly.ans monthly.asc; do
    mv "$crowd_board/$name" "$crowd_board/$(echo "$name" | tr a-z A-Z)"
  done
  mkdir "$crowd_board/menu"
  printf ' 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\nMENU\\\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n' \
    >"$crowd_board/rnkshr.cfg"
  (cd "$crowd_board" && seq -f 'CALLER%07g.DAT' "$crowd" | xargs touch)
  # The file system's writing out of so many new files is the set-up's, not
  # the first timed runs' (each run's fsync would wait for it).
  sync -f "$crowd_board"
  (cd "$crowd_board" && ./rnkshr >/dev/null) || die "rnkshr fails among $crowd files"
  [ -f "$crowd_board/menu/TRNYRLY.ANS" ] || die "the copies did not go through MENU\\ among $crowd files"
  # Interleaved with the sample board, as the machine's load changes
  # between blocks of the harness; the median of five rounds' medians, so
  # that one round the machine slowed down does not decide.
  sample_rounds=() crowd_rounds=()
  for round in 1 2 3 4 5; do
    read -r t _ < <("$tools/time_runs" --cwd "$board" "$runs" -- ./rnkshr) || die "rnkshr could not be timed"
    read -r c _ < <("$tools/time_runs" --cwd "$crowd_board" "$runs" -- ./rnkshr) ||
      die "rnkshr could not be timed among $crowd files"
    sample_rounds+=("$t") crowd_rounds+=("$c")
  done
  sample_seconds=$(printf '%s\n' "${sample_rounds[@]}" | sort -g | sed -n 3p)
  crowd_seconds=$(printf '%s\n' "${crowd_rounds[@]}" | sort -g | sed -n 3p)
  run_listings=$(listings "$crowd_board" ./rnkshr)
  add_command "CROWDBOARD: BOARD with YEARLY.ANS ... MONTHLY.ASC in upper case, save path MENU\\ to menu/, and seq -f 'CALLER%07g.DAT' $crowd | xargs touch; sync -f CROWDBOARD; 5 x (time_runs --cwd BOARD $runs -- ./rnkshr; time_runs --cwd CROWDBOARD $runs -- ./rnkshr), the median of the medians; strace -f -e trace=openat ./rnkshr (directories opened with O_DIRECTORY|O_NONBLOCK, as listings open them)"
  add_row "Truncation among $crowd other files (upper-case statistics names, save path MENU\\), median wall time, ms ($run_listings directory listings)" \
    "$(ms "$crowd_seconds")" "sample board $(ms "$sample_seconds")" "$(ratio "$crowd_seconds" "$sample_seconds")" \
    "at most 1.5" "$(verdict "$crowd_seconds <= 1.5 * $sample_seconds" $judge_timing)" "$letter"
  crowd_frame=$(first_frame "$crowd_board")
  menu_listings=$(listings "$crowd_board" "$tools/pty_run" --no-bounds --keys 'Q \r N' -- ./rnkshr /C)
  add_row "Menu's first screen among $crowd other files, median of $frame_runs, ms ($menu_listings directory listings)" \
    "$(ms "$crowd_frame")" "sample board $(ms "$sample_frame")" "$(ratio "$crowd_frame" "$sample_frame")" \
    "at most 1.5" "$(verdict "$crowd_frame <= 1.5 * $sample_frame" $judge_timing)" "$frame_cmd"
  rm -rf "$crowd_board"
done

# ---- 5. start and streaming against a program written for the job ----------------
# The menu's first frame, its three start commands and the reader's paint
# included, beside the ncurses peer drawing the same first screen; the
# reader showing a long colour screen file into a file, beside
# sed 's/^..//' doing the same file work. Both as medians of interleaved
# pairs, so that the load of the moment weighs on both sides alike. At
# smoke sizes the targets are wider: a start of five programs suffers more
# from a busy machine than one of a single program.

if [ $smoke = 1 ]; then
  pairs=5 stream_bytes=$((2 * 1024 * 1024)) frame_target=5 stream_target=6
else
  pairs=11 stream_bytes=$((100 * 1024 * 1024)) frame_target=2 stream_target=2
fi
stream_mb=$((stream_bytes / 1024 / 1024))
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

$pty --cwd "$board" --no-bounds --keys 'Q \r N' --screens-out "$work/start.screens" -- ./rnkshr /C >/dev/null ||
  die "the menu's first frame could not be recorded"
awk '/^screen / { n++ } n == 1' "$work/start.screens" >"$work/first.screens"
frame_menu=() frame_peer=()
for ((i = 0; i < pairs; i++)); do
  frame_menu+=("$($pty --cwd "$board" --no-bounds --keys 'Q \r N' -- ./rnkshr /C | awk -F'\t' '$1 == "0" { print $7 }')") ||
    die "the menu's first frame could not be timed"
  frame_peer+=("$($pty --cwd "$board" --no-bounds --keys x --expect-screens "$work/first.screens" \
    -- "$tools/ncurses_peer" "$work/first.screens" | awk -F'\t' '$1 == "0" { print $7 }')") ||
    die "the ncurses peer's first frame could not be timed"
done
menu_first=$(printf '%s\n' "${frame_menu[@]}" | median)
peer_first=$(printf '%s\n' "${frame_peer[@]}" | median)
add_command "cd BOARD && pty_run --settle $settle --no-bounds --keys 'Q \\r N' -- ./rnkshr /C, and pty_run --settle $settle --no-bounds --keys x --expect-screens first.screens -- ncurses_peer first.screens (the menu's first screen), in $pairs interleaved pairs; step 0's SECONDS"
add_row "Menu's first frame (rename, the reader painting qfnbox.vls, rename back, the menu's texts), median of $pairs pairs, ms" \
  "$(ms "$menu_first")" "ncurses peer drawing the same screen $(ms "$peer_first")" "$(ratio "$menu_first" "$peer_first")" \
  "at most $frame_target" "$(verdict "$menu_first <= $frame_target * $peer_first")" "$letter"

"$tools/colour_files" --bytes "$stream_bytes" "$work/stream.vls"
stream_vell=() stream_sed=()
for ((i = 0; i < pairs; i++)); do
  stream_vell+=("$(cd "$work" && "$tools/time_runs" 1 -- "$bin/vell" stream.vls | cut -f1)") || die "the reader could not be timed"
  stream_sed+=("$(cd "$work" && "$tools/time_runs" 1 -- sed 's/^..//' stream.vls | cut -f1)") || die "sed could not be timed"
done
vell_stream=$(printf '%s\n' "${stream_vell[@]}" | median)
sed_stream=$(printf '%s\n' "${stream_sed[@]}" | median)
add_command "colour_files --bytes $stream_bytes stream.vls; time_runs 1 -- vell stream.vls and time_runs 1 -- sed 's/^..//' stream.vls (output to /dev/null), in $pairs interleaved pairs"
stream_cmd=$letter
add_row "Reader to /dev/null, $stream_mb MB colour screen file, median of $pairs pairs, ms" "$(ms "$vell_stream")" \
  "sed 's/^..//' $(ms "$sed_stream")" "$(ratio "$vell_stream" "$sed_stream")" "at most $stream_target" \
  "$(verdict "$vell_stream <= $stream_target * $sed_stream")" "$stream_cmd"

(cd "$work" && strace -f -y -qq -e trace=read,write -o "$work/stream_trace" "$bin/vell" stream.vls >"$work/stream.out") ||
  die "strace of the reader failed"
stream_reads=$(awk 'index($0, " read(") && index($0, "/stream.vls>")' "$work/stream_trace" | wc -l)
stream_writes=$(awk 'index($0, " write(1<")' "$work/stream_trace" | wc -l)
read_blocks=$(($(blocks "$(stat -c %s "$work/stream.vls")") + 1))  # the last read finds the end
write_blocks=$(($(stat -c %s "$work/stream.out") / 65536 + 1))
rm -f "$work/stream.vls" "$work/stream.out" "$work/stream_trace"
add_command "strace -f -y -e trace=read,write vell stream.vls >stream.out (reads of the file, writes to standard output)"
add_row "Reader to a file, $stream_mb MB: reads of the file / writes of the output" "$stream_reads / $stream_writes" \
  "64 KiB blocks: $read_blocks / $write_blocks" "$(ratio "$stream_reads" "$read_blocks") / $(ratio "$stream_writes" "$write_blocks")" \
  "one read per block, a write per block" \
  "$(verdict "$stream_reads <= $read_blocks && $stream_writes <= $write_blocks")" "$letter"

# ---- the table ------------------------------------------------------------------

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)
{
  echo "# Benchmark results"
  echo
  echo "\`${BENCH_COMMAND:-bench/run.sh}\` ($mode sizes), $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo "Machine: $(nproc) cores, ${cpu:-CPU model not reported}, Linux $(uname -r), $memory memory."
  echo "Terminal: an 80 x 25 pseudo-terminal emulated by libvterm (which answers the start-up probe), TERM=xterm-256color"
  echo "and LANG=C.UTF-8 unless a row names another; bytes as the terminal receives them. The minimum of each update"
  echo "is found by a search over moves, colour changes, ECH, EL and REP with the TERM's terminfo entry"
  echo "(bench/update_cost.h), and replayed into the emulator to show the same screen."
  echo
  echo "| # | Measurement | Measured | Compared with | Ratio | Target | Verdict | Commands |"
  echo "|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "Reads/minimum per file: ${per_file[*]} the console output took $console_writes write(s)."
  echo
  echo "Bytes of each update of the menu session on xterm-256color:"
  echo
  echo "| Step | Key | rnkshr | Bound | Bound without REP | Full repaint | ncurses peer |"
  echo "|---|---|---|---|---|---|---|"
  awk -F'\t' 'NR == FNR { if ($1 != "total") peer[$1] = $3; next }
              $1 != "total" {
                key = $2 == "\\r" ? "Enter" : $2 == "\\\\" ? "\\\\" : $2
                printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, key, $3, $4, $6, $5, peer[$1]
              }' "$work/peer_xterm.tsv" "$work/menu_xterm.tsv"
  echo
  echo "Commands (the tools are built with -DQFN_BENCH=ON; BOARD is a board laid out by"
  echo "\`make board\` with data/board/ copied into it, BIGBOARD the same with yearly.asc"
  echo "grown to $big_mb MB after its pause code):"
  echo
  printf '%s\n' "${commands[@]}"
} >"$out/RESULTS.md"
cat "$out/RESULTS.md"
if printf '%s\n' "${rows[@]}" | grep -q 'MISSED'; then exit 2; fi
