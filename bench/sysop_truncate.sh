#!/bin/sh
# What a sysop might run instead of rnkshr, in the directory that holds the
# statistics files: per file the title dropped, at most 20 lines kept up to
# the pause code, then an empty line, the date stamp, a trailer and the
# pause code, with head, sed and date. The benchmark times it beside rnkshr.
set -e
esc=$(printf '\033')
cut_stats() {  # source, output, colour prefix of the stamp, of the trailer
  head -n 21 "$1" | sed -e 1d -e '/^@PAUSE@/,$d' >"$2"
  {
    printf '\r\n'
    printf '%sGenerated on %s\r\n' "$3" "$(date '+%m-%d-%Y at %H:%M:%S')"
    printf '%sTruncated by sed\r\n' "$4"
    printf '@PAUSE@\r\n'
  } >>"$2"
}
cut_stats yearly.ans TRNYRLY.ANS "$esc[0m" "$esc[1;30m"
cut_stats yearly.asc TRNYRLY.ASC "" ""
cut_stats monthly.ans TRNMON.ANS "$esc[0m" "$esc[1;30m"
cut_stats monthly.asc TRNMON.ASC "" ""
