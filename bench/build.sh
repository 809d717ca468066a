#!/usr/bin/env bash
# Builds the benchmark tools (not part of the product) into OUT_DIR:
#   bench/build.sh OUT_DIR
# pty_run      runs a program in an 80 x 25 pseudo-terminal and counts bytes
# time_runs    median wall time of repeated runs
# colour_files a long colour screen file and the same lines as an ANSI file
# bench_tests  the tests of the yardsticks pty_run measures against
# ncurses_peer the same screens drawn through ncurses
set -euo pipefail
out=${1:?usage: bench/build.sh OUT_DIR}
src="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$out"
flags=(-std=c++20 -O2 -Wall -Wextra -Werror -I"$src")
common=("$src/bench/screen_model.cc" "$src/bench/terminal_emulator.cc" "$src/bench/update_cost.cc")

build() {  # target, then compiler and arguments; rebuilt when a source is newer
  local target=$1
  shift
  local newest
  newest=$(ls -t "$src"/bench/*.cc "$src"/bench/*.h "$src"/bench/*.c "$0" | head -n 1)
  if [ ! -x "$out/$target" ] || [ "$newest" -nt "$out/$target" ]; then
    "$@" -o "$out/$target"
  fi
}

build pty_run g++ "${flags[@]}" "$src/bench/pty_run.cc" "$src/bench/pty_session.cc" "$src/bench/screen_file.cc" \
  "${common[@]}" -lvterm -lutil
build time_runs g++ "${flags[@]}" "$src/bench/time_runs.cc"
build colour_files g++ "${flags[@]}" "$src/bench/colour_files.cc"
build bench_tests g++ "${flags[@]}" "$src/bench/update_cost_test.cc" "${common[@]}" \
  -lvterm -lgtest -lgtest_main -pthread
build ncurses_peer gcc -std=c11 -O2 -Wall -Wextra -Werror "$src/bench/ncurses_peer.c" -lncursesw
