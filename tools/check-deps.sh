#!/usr/bin/env bash
# Makes sure the build and test tools are on the machine. As root it installs
# what is missing from Debian's packages; otherwise it names them and stops.
set -u
need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_hdr() { [ -e "/usr/include/$1" ]; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_hdr gtest/gtest.h || need+=(libgtest-dev)
have_hdr gmock/gmock.h || need+=(libgmock-dev)
have_hdr vterm.h || need+=(libvterm-dev)
have_hdr ncursesw/curses.h || need+=(libncurses-dev)  # the benchmarks' comparison program
have_cmd tmux || need+=(tmux)
have_cmd ansilove || need+=(ansilove)                   # a code page 437 capture rendered
have_hdr zlib.h || need+=(zlib1g-dev)                   # ... and its picture read back
have_cmd strace || need+=(strace)
have_cmd man || need+=(man-db)                         # the manual pages' check
have_cmd dpkg-shlibdeps || need+=(dpkg-dev)            # the Debian package's test
have_cmd lintian || need+=(lintian)                     # the Debian package's lint
have_cmd setfacl || need+=(acl)                         # a save that keeps an ACL
have_cmd ps || need+=(procps)                          # the soak watches its process groups
have_cmd systemd-analyze || need+=(systemd)           # the nightly job's units verified
have_cmd sshfs || need+=(sshfs)                         # a board on a file server, mounted twice
have_cmd fusermount3 || need+=(fuse3)                   # ... and unmounted
[ -x /usr/lib/openssh/sftp-server ] || need+=(openssh-sftp-server)  # ... served
have_cmd Xvfb || need+=(xvfb)                           # real X terminals, on a private server
have_cmd xdotool || need+=(xdotool)                     # ... typed into and resized
have_cmd xwd || need+=(x11-apps)                        # ... and their windows' pictures
have_cmd urxvt || need+=(rxvt-unicode)
have_cmd xterm || need+=(xterm)
have_cmd mlterm || need+=(mlterm)
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need+=(fonts-dejavu-core)
locale -a 2>/dev/null | grep -qi '^c.utf-\?8$' || need+=(locales)

[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && have_cmd apt-get; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null || {
    echo "apt-get could not install: ${need[*]}" >&2; exit 1; }
  exit 0
fi
echo "Missing build or test tools. Install them with:" >&2
echo "  sudo apt-get install ${need[*]}" >&2
exit 1
