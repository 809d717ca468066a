// How the board's lock file is made, checked, taken over and removed.
#include "truncator/lock_file.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/exit_signals.h"

namespace qfn {
namespace {

constexpr std::size_t kLongestRecord = 512;
constexpr auto kPoll = std::chrono::milliseconds(10);

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The bytes of lock file `name`, at most one more than a record can have.
int read_lock(HostFiles& host, int dir, const char* name, std::string& bytes) {
  const int fd = host.open_at(dir, name, O_RDONLY | O_NOFOLLOW, 0);
  if (fd < 0) return fd;
  bytes.assign(kLongestRecord + 1, '\0');
  std::size_t got = 0;
  int result = 0;
  while (got < bytes.size()) {
    const ssize_t n = host.read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) {
      result = static_cast<int>(n);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  host.close(fd);
  bytes.resize(got);
  return result;
}

// Makes `name` with `record` in it; -EEXIST while another holds it,
// including one that took it over before the record reached the disk (a
// mount that stalled in between).
int make_lock(HostFiles& host, int dir, const char* name, const std::string& record) {
  install_exit_handlers();
  {
    // No terminating signal between making the file and noting it for
    // removal: only SIGKILL can leave one without its record.
    const HeldExitSignals held;
    const int fd = host.open_at(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0) return fd;
    const ssize_t put = host.write(fd, record.data(), record.size());
    const int closed = host.close(fd);
    if (put != static_cast<ssize_t>(record.size()) || closed < 0) {
      host.unlink_at(dir, name);
      return put < 0 ? static_cast<int>(put) : closed < 0 ? closed : -ENOSPC;
    }
    set_exit_lock_file(dir, name, record);
  }
  // A record that cannot be read back is still this run's as far as it
  // knows; the release removes it only if it is.
  std::string back;
  if (read_lock(host, dir, name, back) != 0 || back == record) return 0;
  set_exit_lock_file(-1, "", "");
  return -EEXIST;
}

// Moves the lock file judged a leftover (holding `judged`) out of the way
// and removes it. A lock taken afresh between the look and the move goes
// back under its name, unless a third run has made one meanwhile.
void set_aside(HostFiles& host, int dir, const char* name, const std::string& judged) {
  std::string aside = std::string(name) + ".XXXXXX";
  const int reserved = host.create_unique(dir, aside, 0600);
  if (reserved < 0) return;
  host.close(reserved);
  if (host.rename_at(dir, name, aside.c_str()) == 0) {
    std::string moved;
    FileStatus taken;
    if (read_lock(host, dir, aside.c_str(), moved) == 0 && moved != judged &&
        host.stat_at(dir, name, taken) == -ENOENT &&
        host.rename_at(dir, aside.c_str(), name) == 0) {
      return;
    }
  }
  host.unlink_at(dir, aside.c_str());
}

// What a waiting run has seen of a lock file without a whole record.
struct Unwritten {
  std::string bytes;
  long first_seen_ms = -1;
};

bool is_leftover(const std::string& held, Unwritten& unwritten) {
  if (const std::optional<LockHolder> holder = parse_lock_record(held)) {
    return is_gone(holder->who) || now_seconds() - holder->since > kStaleLockSeconds;
  }
  const long now = monotonic_ms();
  if (unwritten.first_seen_ms < 0 || held != unwritten.bytes) {
    unwritten = {held, now};
    return false;
  }
  return now - unwritten.first_seen_ms >= kUnwrittenLockMs;
}

}  // namespace

std::string lock_record(const ProcessIdentity& who, long long since) {
  std::ostringstream record;
  record << "rnkshr lock\n"
         << "host " << who.host << "\n"
         << "boot " << who.boot << "\n"
         << "pids " << who.pid_space << "\n"
         << "pid " << who.pid << "\n"
         << "start " << who.start << "\n"
         << "since " << since << "\n";
  return record.str().substr(0, kLongestRecord);
}

std::optional<LockHolder> parse_lock_record(const std::string& bytes) {
  std::istringstream lines(bytes);
  std::string line;
  if (!std::getline(lines, line) || line != "rnkshr lock") return std::nullopt;
  LockHolder holder;
  int fields = 0;
  while (std::getline(lines, line)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, blank);
    const std::string value = line.substr(blank + 1);
    char* end = nullptr;
    if (key == "host") {
      holder.who.host = value;
    } else if (key == "boot") {
      holder.who.boot = value;
    } else if (key == "pids") {
      holder.who.pid_space = value;
    } else if (key == "pid") {
      holder.who.pid = std::strtol(value.c_str(), &end, 10);
    } else if (key == "start") {
      holder.who.start = std::strtoull(value.c_str(), &end, 10);
    } else if (key == "since") {
      holder.since = std::strtoll(value.c_str(), &end, 10);
    } else {
      return std::nullopt;
    }
    if (end && (end == value.c_str() || *end != '\0')) return std::nullopt;
    ++fields;
  }
  // The last line ends the record: one cut short is not whole.
  if (fields != 6 || !bytes.ends_with('\n')) return std::nullopt;
  return holder;
}

LockFileTake take_lock_file(HostFiles& host, int dir, const char* name, long deadline_ms) {
  const std::string record = lock_record(this_process(), now_seconds());
  Unwritten unwritten;
  for (;;) {
    const int made = make_lock(host, dir, name, record);
    if (made == 0) return {LockFileAnswer::held, 0, record};
    if (made != -EEXIST) return {LockFileAnswer::failed, made, {}};
    std::string held;
    const int read = read_lock(host, dir, name, held);
    if (read == -EINTR) return {LockFileAnswer::failed, read, {}};
    // Gone since the try: again at once. One that cannot be read is held.
    const bool again_at_once = read == -ENOENT || (read == 0 && is_leftover(held, unwritten));
    if (again_at_once && read == 0) set_aside(host, dir, name, held);
    if (monotonic_ms() >= deadline_ms) return {LockFileAnswer::busy, 0, {}};
    if (!again_at_once) std::this_thread::sleep_for(kPoll);
  }
}

void release_lock_file(HostFiles& host, int dir, const char* name, const std::string& record) {
  const HeldExitSignals held;
  std::string now_held;
  if (read_lock(host, dir, name, now_held) == 0 && now_held == record) host.unlink_at(dir, name);
  set_exit_lock_file(-1, "", "");
}

}  // namespace qfn
