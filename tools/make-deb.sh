#!/usr/bin/env bash
# Packs the programs of a build directory into a Debian binary package:
# installed under /usr (stripped, manual pages and the larger documents
# compressed), the nightly job's cron entry and settings as conffiles in
# /etc, the copyright and changelog where Debian wants them, the
# dependencies computed by dpkg-shlibdeps, owned by root. Every file's time
# is SOURCE_DATE_EPOCH (by default the time of the last commit), so two
# builds of one commit give the same package.
#   tools/make-deb.sh BUILD_DIR OUT_DIR
# Prints the package's path.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here="$(cd "$(dirname "$0")" && pwd)"
for tool in dpkg-deb dpkg-shlibdeps dpkg; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (apt-get install dpkg-dev)" >&2; exit 1; }
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || stat -c %Y "$here/deb/changelog")
fi
export SOURCE_DATE_EPOCH

version=$(sed -n '1s/^rankshear (\([^)]*\)).*/\1/p' "$here/deb/changelog")
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/debian/rankshear

DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
# As dh_strip leaves them: no compiler notes either.
programs=(usr/bin/rnkshr usr/bin/vell usr/bin/qfncmd)
strip --remove-section=.comment --remove-section=.note "${programs[@]/#/$root/}"
doc=$root/usr/share/doc/rankshear
gzip -9n "$root"/usr/share/man/man*/*
# Debian compresses documents over 4 KB.
find "$doc" -type f -size +4k -exec gzip -9n {} +
# The cron entry goes live where cron reads it; the package's removal leaves
# it doing nothing, its purge removes it (a conffile, as the settings are).
install -D -m 644 "$doc/examples/cron.d-rnkshr" "$root/etc/cron.d/rnkshr"
rm -r "$doc/examples"
install -m 644 "$here/deb/copyright" "$doc/copyright"
gzip -9nc "$here/deb/changelog" >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"
install -D -m 644 "$here/deb/lintian-overrides" "$root/usr/share/lintian/overrides/rankshear"

# dpkg-shlibdeps reads the package's name from debian/control and finds the
# package's root by its DEBIAN directory.
mkdir -p "$root/DEBIAN"
printf 'Source: rankshear\n\nPackage: rankshear\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]/#/debian/rankshear/}" | sed -n 's/^shlibs:Depends=//p')
# The terminfo library is opened when a terminal is first described, not
# linked, so dpkg-shlibdeps cannot see it.
depends="$depends, libtinfo6"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" "$here/deb/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
printf '/etc/cron.d/rnkshr\n/etc/default/rnkshr\n' >"$root/DEBIAN/conffiles"
install -m 755 "$here/deb/prerm" "$here/deb/postrm" "$root/DEBIAN/"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums" "$root/DEBIAN/conffiles"
find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

deb=$out/rankshear_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
