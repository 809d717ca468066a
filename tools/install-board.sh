#!/usr/bin/env bash
# Lays out a ready board directory: the truncator, the reader stored as
# vs.qfn, the menu frame, the command interpreter, README.TXT and, when the
# directory has none, a default rnkshr.cfg.
#   tools/install-board.sh BIN_DIR DIR
# The programs and README.TXT are replaced on every run (an upgrade); an
# existing rnkshr.cfg, in any letter case, and the statistics files are the
# sysop's and are never touched.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BIN_DIR DIR" >&2
  exit 2
fi
bin=$1
dir=$2
data="$(cd "$(dirname "$0")/../data" && pwd)"

for program in rnkshr qfncmd; do
  if [ ! -x "$bin/$program" ]; then
    echo "$0: $bin/$program is missing; build it first" >&2
    exit 1
  fi
done

mkdir -p "$dir"
install -m 755 "$bin/rnkshr" "$dir/rnkshr"
install -m 755 "$bin/qfncmd" "$dir/qfncmd"
if [ -x "$bin/vell" ]; then
  install -m 755 "$bin/vell" "$dir/vs.qfn"
fi
if [ -f "$data/qfnbox.vls" ]; then
  install -m 644 "$data/qfnbox.vls" "$dir/qfnbox.vls"
fi
install -m 644 "$data/README.TXT" "$dir/README.TXT"

# The truncator finds rnkshr.cfg in any letter case, so any such file counts.
if [ -z "$(find "$dir" -maxdepth 1 -iname rnkshr.cfg -print -quit)" ]; then
  printf ' 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n' \
    >"$dir/rnkshr.cfg"
fi

echo "Board laid out in $dir"
