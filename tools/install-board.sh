#!/usr/bin/env bash
# Lays out a ready board directory: the truncator, the reader stored as
# vs.qfn, the menu frame, the command interpreter, README.TXT and, when the
# directory has none, a default rnkshr.cfg.
#   tools/install-board.sh BIN_DIR DIR [OWNER]
# The programs are copied stripped. The programs and README.TXT are replaced
# on every run (an upgrade), and a stale vell.exe is removed; an existing
# rnkshr.cfg, in any letter case, and the statistics files are the sysop's
# and are never touched. With OWNER (user or user:group, as chown takes it)
# the directory and every file laid out here belong to the board's user, who
# must be able to write the truncated files and the settings there.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BIN_DIR DIR [OWNER]" >&2
  exit 2
fi
bin=$1
dir=$2
owner=${3:-}
data="$(cd "$(dirname "$0")/../data" && pwd)"

for program in rnkshr qfncmd; do
  if [ ! -x "$bin/$program" ]; then
    echo "$0: $bin/$program is missing; build it first" >&2
    exit 1
  fi
done

mkdir -p "$dir"
install -s -m 755 "$bin/rnkshr" "$dir/rnkshr"
install -s -m 755 "$bin/qfncmd" "$dir/qfncmd"
if [ -x "$bin/vell" ]; then
  install -s -m 755 "$bin/vell" "$dir/vs.qfn"
  # A vell.exe beside it is a reader left renamed by a menu that was cut
  # short; the menu would run that old one instead of the new vs.qfn.
  rm -f "$dir/vell.exe"
fi
if [ -f "$data/qfnbox.vls" ]; then
  install -m 644 "$data/qfnbox.vls" "$dir/qfnbox.vls"
fi
install -m 644 "$data/README.TXT" "$dir/README.TXT"

# The truncator finds rnkshr.cfg in any letter case, so any such file counts.
if [ -z "$(find "$dir" -maxdepth 1 -iname rnkshr.cfg -print -quit)" ]; then
  install -m 644 "$data/rnkshr.cfg" "$dir/rnkshr.cfg"
fi

if [ -n "$owner" ]; then
  chown "$owner" "$dir"
  for name in rnkshr qfncmd vs.qfn qfnbox.vls README.TXT; do
    [ ! -e "$dir/$name" ] || chown "$owner" "$dir/$name"
  done
  find "$dir" -maxdepth 1 -iname rnkshr.cfg -exec chown "$owner" {} +
fi

echo "Board laid out in $dir"

# A board on a file server: the programs laid out here would be read from
# the server while they run, and a link that drops can end them.
case "$(stat -f -c %T "$dir" 2>/dev/null)" in
  ext2/ext3|xfs|btrfs|tmpfs|ramfs|f2fs|zfs|bcachefs|jfs|reiserfs|nilfs|msdos|vfat|exfat|ntfs|ntfs3|hfsplus|overlayfs) ;;
  *)
    echo "Note: $dir is on a network or FUSE file system ($(stat -f -c %T "$dir" 2>/dev/null))."
    echo "  Run rnkshr and qfncmd from local disk on each node (make install), in this"
    echo "  directory; see BOARD ON A FILE SERVER in README.TXT."
    ;;
esac
