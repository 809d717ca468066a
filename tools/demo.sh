#!/usr/bin/env bash
# Shows the truncator at work: lays out a board in BUILD_DIR/demo with the
# sample statistics files, runs rnkshr there as the nightly event would,
# and shows the four truncated files.
#   tools/demo.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
root="$(cd "$(dirname "$0")/.." && pwd)"
demo="$build/demo"

"$root/tools/install-board.sh" "$build/bin" "$demo" >/dev/null
# Fresh statistics every time, as the generator would have written them.
cp "$root"/data/board/*.ans "$root"/data/board/*.asc "$demo/"

# The files are in code page 437; a UTF-8 terminal needs them converted.
show_cp437() {
  if command -v iconv >/dev/null 2>&1; then iconv -f CP437 -t UTF-8; else cat; fi
}
# On a terminal the colour files are shown in colour; into a file or a
# pipe, ESC is made visible instead.
show_ans() {
  if [ -t 1 ]; then
    show_cp437 <"$1"
    printf '\033[0m'
  else
    sed 's/\x1b/<ESC>/g' "$1" | show_cp437
  fi
}

echo "\$ cd $demo && ./rnkshr"
status=0
(cd "$demo" && ./rnkshr) || status=$?
echo "(exit status $status)"
[ "$status" -eq 0 ] || exit "$status"

for name in TRNYRLY.ASC TRNMON.ASC TRNYRLY.ANS TRNMON.ANS; do
  echo
  echo "----- $name -----"
  case $name in
    *.ANS) show_ans "$demo/$name" ;;
    *) show_cp437 <"$demo/$name" ;;
  esac
done

echo
echo "To change the settings in the configuration menu:"
echo "  cd $demo && ./rnkshr /C"
