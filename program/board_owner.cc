#include "program/board_owner.h"

#include <fcntl.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/dos_names.h"
#include "platform/identity.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// The log line names the reason as the error's note; where there is no
// log line (standard error is standard output's file) it is told first.
[[noreturn]] void refuse(Runtime& rt, const std::string& why) {
  if (rt.error_log < 0) tell_operator(rt, why);
  raise_noted_error(ErrorCode::kPathFileAccessError, why, 1);
}

// The files in the board that a run reads its orders from or runs.
constexpr const char* kSteeringFiles[] = {"rnkshr.cfg", "vs.qfn", "vell.exe"};

// Who besides root could steer a run: each account by user id (with the
// group it is taken with), and the first entry more than one could change.
struct Steerers {
  std::map<uid_t, gid_t> accounts;
  std::string shared;     // that entry, if any
  std::string first_one;  // the first entry another account could change
  bool unexamined = false;

  void add(uid_t uid, gid_t gid, const std::string& what) {
    if (uid == 0) return;
    accounts.try_emplace(uid, primary_group(uid, gid));
    if (first_one.empty()) first_one = what;
    if (accounts.size() > 1 && shared.empty()) shared = what;
  }
  void add_group(gid_t gid, const std::string& what) {
    const std::vector<uid_t> members = group_accounts(gid);
    // A group with no known account may still gain one from a directory
    // service: it counts as several, as one with two members does.
    if (members.size() != 1) {
      if (shared.empty()) shared = what;
      return;
    }
    add(members.front(), gid, what);
  }
  // An entry: its owner, and those its write permission lets in unless
  // `rights_count` is false.
  void add_entry(const EntryWriters& writers, const std::string& what, bool rights_count) {
    add(writers.owner, writers.group, what);
    if (!rights_count) return;
    if (writers.other_write && shared.empty()) shared = what;
    if (writers.group_write) add_group(writers.group, what);
    for (const uid_t uid : writers.acl_users) add(uid, writers.group, what);
    for (const gid_t gid : writers.acl_groups) add_group(gid, what);
  }
};

// Directory `dir` (named `path` in messages) and every one above it up to
// "/", each opened from the one below: a name on the way swapped meanwhile
// is never followed. A sticky directory above the board (such as /tmp)
// lets nobody but its owner and the entry's own rename the entry on the
// way, so its write bits do not count.
void add_directories(int dir, std::string path, Steerers& steerers) {
  int at = open_entry(dir, ".", true);
  for (bool first = true; at >= 0; first = false) {
    EntryWriters writers;
    if (entry_writers(at, "", writers) < 0) break;
    steerers.add_entry(writers, first ? "it" : path, first || !writers.sticky);
    const int parent = open_parent(at);
    EntryWriters above;
    const bool root = parent >= 0 && entry_writers(parent, "", above) == 0 &&
                      above.device == writers.device && above.inode == writers.inode;
    close_entry(at);
    if (root) {
      close_entry(parent);
      return;
    }
    at = parent;
    path = directory_of(path);
  }
  steerers.unexamined = true;
}

// A file of the board (or "" for the board's own descriptor), and, for a
// symlink, what it leads to as well.
void add_file(int dir, const std::string& name, const std::string& what, Steerers& steerers) {
  EntryWriters writers;
  const int found = entry_writers(dir, name, writers);
  if (found == -ENOENT) return;
  if (found < 0) {
    steerers.unexamined = true;
    return;
  }
  steerers.add_entry(writers, what, true);
  const int target = open_entry(dir, name, false);
  if (target < 0) return;  // a dangling link: nothing to run or read
  if (entry_writers(target, "", writers) == 0) steerers.add_entry(writers, what, true);
  close_entry(target);
}

// The interpreter and the directories that hold it.
void add_interpreter(const std::string& path, Steerers& steerers) {
  const int file = open_entry(AT_FDCWD, path, false);
  if (file < 0) return;  // nothing to start: run_command reports it
  EntryWriters writers;
  if (entry_writers(file, "", writers) == 0) steerers.add_entry(writers, path, true);
  close_entry(file);
  const int dir = open_entry(AT_FDCWD, directory_of(path), true);
  if (dir < 0) return;
  add_directories(dir, directory_of(path), steerers);
  close_entry(dir);
}

// Who may steer a run as root in the root-owned board open as `board`.
Steerers steerers_of(const Runtime& rt, int board, const std::string& shown) {
  Steerers steerers;
  add_directories(board, shown, steerers);
  for (const char* name : kSteeringFiles) add_file(board, name, shown + "/" + name, steerers);
  add_interpreter(command_interpreter(rt), steerers);
  return steerers;
}

void take_identity(Runtime& rt, uid_t uid, gid_t gid, const std::string& board) {
  if (const int taken = become_account(uid, gid); taken < 0) {
    refuse(rt, "cannot act as the owner of " + board + " (uid " + std::to_string(uid) + "): " + std::strerror(-taken));
  }
}

}  // namespace

void act_as_board_owner(Runtime& rt) {
  HostFiles& host = *rt.files.host;
  if (host.user_id() != 0) return;
  std::string shown;  // for messages alone
  if (host.working_directory(shown) < 0) shown = ".";
  const int board = host.open(".", O_RDONLY | O_DIRECTORY, 0);
  if (board < 0) refuse(rt, "not run as root in " + shown + ": it cannot be opened: " + std::strerror(-board));
  FileStatus status;
  const int examined = host.fstat(board, status);
  Steerers steerers;
  if (examined == 0 && status.owner == 0) steerers = steerers_of(rt, board, shown);
  host.close(board);
  if (examined < 0) refuse(rt, "not run as root in " + shown + ": it cannot be examined: " + std::strerror(-examined));
  if (status.owner != 0) return take_identity(rt, status.owner, status.group, shown);
  if (steerers.unexamined) refuse(rt, "not run as root in " + shown + ": the directories above it cannot be examined");
  if (!steerers.shared.empty()) {
    refuse(rt, "not run as root in " + shown + ": root owns it, but other accounts may write to " + steerers.shared);
  }
  if (steerers.accounts.empty()) return;
  const auto [uid, gid] = *steerers.accounts.begin();
  if (rt.files.note) {
    rt.files.note("acting as uid " + std::to_string(uid) + " in " + shown + ": that account may write to " +
                  steerers.first_one);
  }
  take_identity(rt, uid, gid, shown);
}

}  // namespace qfn
