#!/usr/bin/env bash
# make soak: a board laid out from BIN_DIR in a scratch directory, worked for
# SOAK_MINUTES (default 10, fractions allowed) by truncation runs (one or two
# at once), settings saves, menus in a tmux terminal and random kills, while
# a statistics generator rewrites the four statistics files by rename all
# along. After every step: every copy is whole (one trailer, at its end,
# then at most the pause code), rnkshr.cfg is one whole version of the
# settings, no temporary file and no vell.exe is left, and nothing that was
# started still runs (its process group, or the menu terminal's session, is
# empty). A step killed by SIGKILL (which nothing can clean up after) may
# leave just the killed run's own new file (.NAME.new.HOST.PID.*, killed
# between its link and its rename); the soak deletes that as the operator
# may, and the truncation and save that follow must leave nothing else.
#   tools/soak.sh BIN_DIR
# Prints one line per kind of step and ends with "soak: N passed, M failed"
# (steps); exits 1 when a check failed. Failed states are kept under
# $SOAK_DIR (default: a new directory in /tmp), named in the output.
set -uo pipefail
# Job control: the programs started in the background take SIGINT as they
# would from a shell's foreground, instead of ignoring it.
set -m

if [ $# -ne 1 ]; then
  echo "usage: $0 BIN_DIR" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${SOAK_MINUTES:-10}
# Fractions too: SOAK_MINUTES=0.1 is a six-second run.
seconds=$(awk -v m="$minutes" 'BEGIN { if (m !~ /^[0-9]+(\.[0-9]+)?$/) exit 1; print int(m * 60) }') ||
  { echo "soak: SOAK_MINUTES must be a number of minutes" >&2; exit 2; }
command -v tmux >/dev/null || { echo "soak: needs tmux" >&2; exit 2; }
work=${SOAK_DIR:-$(mktemp -d /tmp/rankshear-soak.XXXXXX)}
board=$work/board
mkdir -p "$work/generator" "$work/failed"
"$root/tools/install-board.sh" "$bin" "$board" >/dev/null || exit 2
cp "$root"/data/board/*.ans "$root"/data/board/*.asc "$board/"
cp "$board/rnkshr.cfg" "$work/settings.yes"
# The settings a save may leave: as laid out, or with the pause code off.
sed '1s/1/0/' "$work/settings.yes" >"$work/settings.no"
ls -A "$board" >"$work/names.base"
printf '%s\n' TRNMON.ANS TRNMON.ASC TRNYRLY.ANS TRNYRLY.ASC | cat - "$work/names.base" | sort >"$work/names.all"
trailer=$'Truncated by Rankshaer v1.0 (C) 2026 Quillfen Systems\r'
sock=$work/tmux.sock

# The statistics generator: each file rewritten whole (a new file, then a
# rename over the old one), with another number of the sample's lines, at
# least the 14 a truncation reads.
kShortest=14
generate() {
  local samples=("$root"/data/board/*.ans "$root"/data/board/*.asc) sample name lines
  while [ -e "$work/running" ]; do
    sample=${samples[RANDOM % ${#samples[@]}]}
    name=$(basename "$sample")
    lines=$(wc -l <"$sample")
    head -n $((kShortest + RANDOM % (lines - kShortest + 1))) "$sample" >"$work/generator/$name"
    mv -f "$work/generator/$name" "$board/$name"
    sleep 0.0$((RANDOM % 5 + 1))
  done
}

declare -A steps kills took
failures=0
total=0
last_kill=""
killed_pid=""
pids=()
groups=()

fail() {
  failures=$((failures + 1))
  local kept="$work/failed/$total"
  mkdir -p "$kept"
  cp -a "$board/." "$kept/" 2>/dev/null
  echo "soak: step $total ($1 $last_kill): $2; the board is kept in $kept"
}

# A program in the board, its output kept in the log. Each runs as a job of
# its own, so its process group holds whatever it started.
start() {
  (cd "$board" && exec "$@") </dev/null >>"$work/programs.log" 2>&1 &
  pids+=($!)
}
start_with_keys() {
  local keys=$1
  shift
  printf '%b' "$keys" >"$work/keys"
  (cd "$board" && exec "$@") <"$work/keys" >>"$work/programs.log" 2>&1 &
  pids+=($!)
}

# Half the runs are killed at a random moment of their first 12 ms.
maybe_kill() {
  local signals=("$@") pid=${pids[-1]}
  last_kill=""
  [ $((RANDOM % 2)) -eq 0 ] && return
  local signal=${signals[RANDOM % ${#signals[@]}]}
  sleep "0.$(printf %03d $((RANDOM % 12)))"
  kill -s "$signal" "$pid" 2>/dev/null || return
  last_kill=$signal
  killed_pid=$pid
  kills[$signal]=$((${kills[$signal]:-0} + 1))
}

wait_all() {
  local pid
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  groups=("${pids[@]}")
  pids=()
}

# Whether a process of the jobs just waited for still runs (zombies aside).
leftover_process() {
  local group
  for group in "${groups[@]}"; do
    ps -o stat= -g "$group" 2>/dev/null | grep -q '^[^Z]' && return 0
  done
  return 1
}

truncation() { start ./rnkshr; maybe_kill TERM HUP INT KILL; wait_all; }
two_truncations() { start ./rnkshr; start ./rnkshr; maybe_kill TERM HUP INT KILL; wait_all; }
save() {
  local answer=y
  [ $((RANDOM % 2)) -eq 0 ] && answer=n
  start_with_keys "1\r${answer}Q\ry" ./rnkshr /C
  maybe_kill TERM HUP INT KILL
  wait_all
}

# Running, not a zombie (an orphan may wait a while to be reaped).
alive() { ps -o stat= -p "$1" | grep -q '^[^Z]'; }

# The menu in a terminal: keys typed at once, or a hang-up (the terminal
# closed) or a signal at a random moment of its start.
menu() {
  rm -f "$work/menu.session" "$work/menu.pid" "$work/menu.status"
  tmux -S "$sock" new-session -d -x 80 -y 25 -c "$board" \
    "echo \$\$ >'$work/menu.session'; sh -c 'echo \$\$ >\"$work/menu.pid\"; exec ./rnkshr /C'; echo \$? >'$work/menu.status'" ||
    { fail menu "tmux did not start"; return; }
  local pid="" session="" i
  for i in $(seq 200); do
    [ -s "$work/menu.pid" ] && pid=$(cat "$work/menu.pid") && session=$(cat "$work/menu.session") && break
    sleep 0.005
  done
  [ -n "$pid" ] || { fail menu "the menu did not start"; tmux -S "$sock" kill-server 2>/dev/null; return; }
  last_kill=""
  case $((RANDOM % 3)) in
    0) tmux -S "$sock" send-keys -t 0 q Enter n ;;
    1) sleep "0.0$((RANDOM % 100))"
       tmux -S "$sock" kill-server 2>/dev/null && last_kill=hang-up && kills[hang-up]=$((${kills[hang-up]:-0} + 1)) ;;
    2) sleep "0.0$((RANDOM % 100))"
       local signal=(TERM INT)
       signal=${signal[RANDOM % 2]}
       if kill -s "$signal" "$pid" 2>/dev/null; then
         last_kill=$signal
         kills[$signal]=$((${kills[$signal]:-0} + 1))
       fi ;;
  esac
  for i in $(seq 1000); do
    [ -e "$work/menu.status" ] || ! alive "$pid" && break
    sleep 0.005
  done
  if [ -z "$last_kill" ] && [ "$(cat "$work/menu.status" 2>/dev/null)" != 0 ]; then
    fail menu "keys typed at once did not end the menu with 0 (status $(cat "$work/menu.status" 2>/dev/null))"
  fi
  tmux -S "$sock" kill-server 2>/dev/null
  # What the terminal's session ran must be gone before the board is looked at.
  for i in $(seq 100); do
    ps -o stat= -s "$session" | grep -q '^[^Z]' || return
    sleep 0.05
  done
  fail menu "a program of the menu's terminal still runs"
}

whole_copy() {
  local file=$1 count last
  count=$(grep -c "Truncated by Rankshaer" "$file")
  [ "$count" -eq 1 ] || return 1
  last=$(tail -n 1 "$file")
  [[ $last == *"$trailer" ]] && return 0
  [[ $last == *$'@PAUSE@\r' ]] && [[ $(tail -n 2 "$file" | head -n 1) == *"$trailer" ]]
}

check() {
  local kind=$1 name extra
  for name in TRNMON.ANS TRNMON.ASC TRNYRLY.ANS TRNYRLY.ASC; do
    [ -e "$board/$name" ] || continue
    whole_copy "$board/$name" || fail "$kind" "$name is cut or holds two trailers"
  done
  cmp -s "$board/rnkshr.cfg" "$work/settings.yes" || cmp -s "$board/rnkshr.cfg" "$work/settings.no" ||
    fail "$kind" "rnkshr.cfg is not a whole version of the settings"
  extra=$(ls -A "$board" | sort | comm -23 - "$work/names.all" | tr '\n' ' ')
  if [ -n "$extra" ] && [ "$last_kill" != KILL ]; then
    fail "$kind" "left behind: $extra"
  fi
  if [ "$last_kill" != KILL ] && leftover_process; then
    fail "$kind" "a program still runs"
  fi
  groups=()
}

touch "$work/running"
generate &
generator=$!
deadline=$((SECONDS + seconds))
kinds=(truncation two_truncations save menu)
while [ $SECONDS -lt $deadline ]; do
  kind=${kinds[RANDOM % ${#kinds[@]}]}
  began=${EPOCHREALTIME/./}
  "$kind"
  took[$kind]=$((${took[$kind]:-0} + ${EPOCHREALTIME/./} - began))
  total=$((total + 1))
  steps[$kind]=$((${steps[$kind]:-0} + 1))
  check "$kind"
  if [ "$last_kill" = KILL ]; then
    # SIGKILL may leave the killed run's own new file, which the operator
    # may delete; anything else it left must go with the next whole run of
    # each kind.
    rm -f "$board"/.*.new."$HOSTNAME"."$killed_pid".*
    last_kill=""
    began=${EPOCHREALTIME/./}
    start ./rnkshr
    wait_all
    start_with_keys "1\ryQ\ry" ./rnkshr /C
    wait_all
    took[after_sigkill]=$((${took[after_sigkill]:-0} + ${EPOCHREALTIME/./} - began))
    total=$((total + 1))
    steps[after_sigkill]=$((${steps[after_sigkill]:-0} + 1))
    check after_sigkill
  fi
done
rm -f "$work/running"
wait "$generator"

for kind in "${!steps[@]}"; do
  printf 'soak: %-16s %6d steps, %5d ms each\n' "$kind" "${steps[$kind]}" $((${took[$kind]:-0} / 1000 / ${steps[$kind]}))
done | sort
for signal in "${!kills[@]}"; do printf 'soak: %-16s %6d kills\n' "$signal" "${kills[$signal]}"; done | sort
echo "soak: $minutes minutes in $work"
echo "soak: $((total - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
