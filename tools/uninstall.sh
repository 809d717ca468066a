#!/usr/bin/env bash
# Removes what an install put, as its manifest lists it (CMake's
# install_manifest.txt: one path a line, without DESTDIR), then the
# package's own directories once they are empty.
#   [DESTDIR=...] tools/uninstall.sh MANIFEST
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 MANIFEST" >&2
  exit 2
fi
manifest=$1
if [ ! -f "$manifest" ]; then
  echo "$0: $manifest is missing: nothing was installed from this build" >&2
  exit 1
fi

dirs=()
destdir=${DESTDIR:-}
while IFS= read -r listed || [ -n "$listed" ]; do
  [ -n "$listed" ] || continue
  path=$destdir$listed
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path"
    echo "Removed $path"
  fi
  dir=$(dirname -- "$path")
  case "$dir" in */rankshear | */rankshear/*) dirs+=("$dir") ;; esac
done <"$manifest"

# Deepest first, so that share/doc/rankshear/examples goes before
# share/doc/rankshear.
if [ ${#dirs[@]} -gt 0 ]; then
  printf '%s\n' "${dirs[@]}" | sort -ru | while IFS= read -r dir; do
    rmdir -- "$dir" 2>/dev/null || true
  done
fi
