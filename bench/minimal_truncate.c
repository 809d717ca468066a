/* The truncation's yardstick: the same file work as rnkshr on a board with
 * its default settings, in as few system calls as plain C takes, with the
 * same durability. It reads rnkshr.cfg, then per statistics file reads the
 * head of the source, keeps its lines after the title up to the pause code
 * (at most twenty), adds the empty line, the stamp, the trailer and the
 * pause code, and writes the copy into a new file beside it that is synced
 * and renamed over the copy. No letter-case matching, no checks of owners
 * or links, no error report: what the product does beyond this is its
 * cost. Run in the board directory; exit status 1 on any failure. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char *const sources[] = {"yearly.ans", "yearly.asc", "monthly.ans", "monthly.asc"};
static const char *const copies[] = {"TRNYRLY.ANS", "TRNYRLY.ASC", "TRNMON.ANS", "TRNMON.ASC"};

/* Reads up to `size` bytes of `name` into `buffer`: its length, or -1. */
static ssize_t read_head(const char *name, char *buffer, size_t size) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t got = read(fd, buffer, size);
  close(fd);
  return got;
}

/* Writes `bytes` whole as `name`: a new file, synced, renamed over it. */
static int replace_file(const char *name, const char *bytes, size_t length) {
  char temporary[64];
  snprintf(temporary, sizeof temporary, ".%s.new.%ld", name, (long)getpid());
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const int ok = write(fd, bytes, length) == (ssize_t)length && fsync(fd) == 0;
  if (close(fd) != 0 || !ok || rename(temporary, name) != 0) {
    unlink(temporary);
    return -1;
  }
  return 0;
}

/* The copy of statistics screen `head` (`length` bytes) into `out`. */
static size_t cut(const char *head, size_t length, int ansi, const char *stamp, char *out) {
  size_t at = 0, used = 0;
  for (int line = 0; line <= 21 && at < length; ++line) {
    const char *end = memchr(head + at, '\n', length - at);
    const size_t next = end ? (size_t)(end - head) + 1 : length;
    if (strncmp(head + at, "@PAUSE@", 7) == 0) break;
    if (line > 0) {
      memcpy(out + used, head + at, next - at);
      used += next - at;
    }
    at = next;
  }
  used += (size_t)sprintf(out + used,
                          "\r\n%sGenerated on %s\r\n%sTruncated by the yardstick\r\n@PAUSE@\r\n",
                          ansi ? "\033[0m" : "", stamp, ansi ? "\033[1;30m" : "");
  return used;
}

int main(void) {
  char settings[512], head[8192], copy[16384], stamp[32];
  if (read_head("rnkshr.cfg", settings, sizeof settings) < 0) return 1;
  const time_t now = time(NULL);
  strftime(stamp, sizeof stamp, "%m-%d-%Y at %H:%M:%S", localtime(&now));
  static const char banner[] = "\r\nRankshear yardstick\r\nCreating truncated ASC/ANS files...\r\n";
  if (write(1, banner, sizeof banner - 1) < 0) return 1;
  for (int i = 0; i < 4; ++i) {
    const ssize_t length = read_head(sources[i], head, sizeof head);
    if (length < 0) return 1;
    const size_t used = cut(head, (size_t)length, i % 2 == 0, stamp, copy);
    if (replace_file(copies[i], copy, used) != 0) return 1;
  }
  static const char done[] = "ASC/ANS files created successfully.\r\n";
  return write(1, done, sizeof done - 1) < 0;
}
