// How a program started as root takes the board's account, or refuses the board.
#include "program/board_owner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/dos_names.h"
#include "platform/identity.h"
#include "values/runerror.h"

namespace qfn {
namespace {

// The log line names the reason as the error's note; where there is no
// log line (standard error is standard output's file) it is told first.
[[noreturn]] void refuse(Runtime& rt, const std::string& why) {
  if (error_log_of(rt) < 0) tell_operator(rt, why);
  raise_noted_error(ErrorCode::kPathFileAccessError, why, 1);
}

// The files in the board that a run reads its orders from or runs.
constexpr const char* kSteeringFiles[] = {"rnkshr.cfg", "vs.qfn", "vell.exe"};

// Who may change an entry, as its inode tells: the owner, and whom the
// write permission lets in besides.
struct EntryWriters {
  FileStatus status;
  bool acl = false;  // the write rights of the owning group are then in acl_groups
  std::vector<uid_t> acl_users;
  std::vector<gid_t> acl_groups;

  // Reads the ACL of `name` in `dir`; false when it cannot be read.
  bool read_acl(HostFiles& host, int dir, const std::string& name) {
    // Every entry of an ACL that could let another account write (a named
    // user or group, the owning group) is bounded by the group bits, which
    // are the ACL's mask where it has one: without the group write bit
    // there is nothing to read.
    if ((status.permissions & S_IWGRP) == 0) {
      acl = false;
      acl_users.clear();
      acl_groups.clear();
      return true;
    }
    const int read = host.acl_writers(dir, name.c_str(), acl_users, acl_groups);
    acl = read > 0;
    return read >= 0;
  }

  bool sticky() const {
    return status.kind == FileKind::directory && (status.permissions & S_ISVTX) != 0;
  }
};

// Entry `name` of open directory `dir` ("": `dir` itself), no link followed.
int describe(HostFiles& host, int dir, const std::string& name, EntryWriters& writers) {
  const int found = name.empty() ? host.fstat(dir, writers.status)
                                 : host.stat_at(dir, name.c_str(), writers.status);
  if (found < 0) return found;
  if (writers.status.kind == FileKind::symlink) return 0;  // a link's own bits mean nothing
  return writers.read_acl(host, dir, name) ? 0 : -EIO;
}

// Who besides root could steer a run: each account by user id (with the
// group it is taken with), and the first entry more than one could change.
struct Steerers {
  std::set<std::pair<dev_t, ino_t>> examined;  // directories already walked up from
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
    const FileStatus& status = writers.status;
    add(status.owner, status.group, what);
    if (!rights_count || status.kind == FileKind::symlink) return;
    if ((status.permissions & S_IWOTH) != 0 && shared.empty()) shared = what;
    if (!writers.acl && (status.permissions & S_IWGRP) != 0) add_group(status.group, what);
    for (const uid_t uid : writers.acl_users) add(uid, status.group, what);
    for (const gid_t gid : writers.acl_groups) add_group(gid, what);
  }
};

// Directory `dir` (named `path` in messages) and every one above it up to
// "/", each opened from the one below: a name on the way swapped meanwhile
// is never followed. A sticky directory above the board (such as /tmp)
// lets nobody but its owner and the entry's own rename the entry on the
// way, so its write bits do not count.
void add_directories(HostFiles& host, int dir, const FileStatus& status, std::string path,
                     Steerers& steerers) {
  EntryWriters writers;
  writers.status = status;
  int at = dir;
  bool whole = false;
  for (bool first = true;; first = false) {
    // Walked from here up already (the interpreter in the board itself).
    if (!steerers.examined.emplace(writers.status.device, writers.status.inode).second) {
      whole = true;
      break;
    }
    const bool rights_count = first || !writers.sticky();
    if (rights_count && !writers.read_acl(host, at, "")) break;
    steerers.add_entry(writers, first ? "it" : path, rights_count);
    const int parent = host.open_at(at, "..", O_PATH | O_DIRECTORY, 0);
    if (at != dir) host.close(at);
    at = dir;
    if (parent < 0) break;
    EntryWriters above;
    const int examined = host.fstat(parent, above.status);
    if (examined < 0 || (above.status.device == writers.status.device &&
                         above.status.inode == writers.status.inode)) {
      host.close(parent);
      whole = examined == 0;  // the root is its own parent
      break;
    }
    at = parent;
    writers = above;
    path = directory_of(path);
  }
  if (at != dir) host.close(at);
  if (!whole) steerers.unexamined = true;
}

// A file of the board, and, for a symlink, what it leads to as well.
void add_file(HostFiles& host, int board, const std::string& name, const std::string& what,
              Steerers& steerers) {
  EntryWriters writers;
  const int found = describe(host, board, name, writers);
  if (found == -ENOENT) return;
  if (found < 0) {
    steerers.unexamined = true;
    return;
  }
  steerers.add_entry(writers, what, true);
  if (writers.status.kind != FileKind::symlink) return;
  EntryWriters target;
  // Where the program opens or runs it: from the working directory, the
  // board's own descriptor.
  if (host.stat(name.c_str(), target.status) == 0) steerers.add_entry(target, what, true);
}

// The interpreter and the directories that hold it.
void add_interpreter(HostFiles& host, const std::string& path, Steerers& steerers) {
  EntryWriters writers;
  if (host.stat(path.c_str(), writers.status) < 0)
    return;  // nothing to start: run_command reports it
  writers.read_acl(host, kWorkingDirectory, path);
  steerers.add_entry(writers, path, true);
  // Mostly it lies in a directory walked already (the board): one look
  // says so, without opening it.
  FileStatus holder;
  if (host.stat(directory_of(path).c_str(), holder) == 0 &&
      steerers.examined.contains({holder.device, holder.inode})) {
    return;
  }
  const int dir = host.open(directory_of(path).c_str(), O_PATH | O_DIRECTORY, 0);
  if (dir < 0) return;
  FileStatus status;
  if (host.fstat(dir, status) == 0) {
    add_directories(host, dir, status, directory_of(path), steerers);
  } else {
    steerers.unexamined = true;
  }
  host.close(dir);
}

// Who may steer a run as root in the root-owned board open as `board`.
Steerers steerers_of(const Runtime& rt, int board, const FileStatus& status,
                     const std::string& shown) {
  HostFiles& host = *rt.files.host;
  Steerers steerers;
  add_directories(host, board, status, shown, steerers);
  for (const char* name : kSteeringFiles) add_file(host, board, name, shown + "/" + name, steerers);
  // A run that starts no command (a truncation) never runs the interpreter.
  if (rt.runs_commands) add_interpreter(host, command_interpreter(rt), steerers);
  return steerers;
}

void take_identity(Runtime& rt, uid_t uid, gid_t gid, const std::string& board) {
  if (const int taken = become_account(uid, gid); taken < 0) {
    refuse(rt, "cannot act as the owner of " + board + " (uid " + std::to_string(uid) +
                   "): " + std::strerror(-taken));
  }
}

}  // namespace

void act_as_board_owner(Runtime& rt) {
  HostFiles& host = *rt.files.host;
  if (host.user_id() != 0) return;
  std::string shown;  // for messages alone, and the names' full forms
  rt.files.listings.working_result = host.working_directory(rt.files.listings.working);
  shown = rt.files.listings.working_result == 0 ? rt.files.listings.working : ".";
  const int board = host.open(".", O_RDONLY | O_DIRECTORY, 0);
  if (board < 0)
    refuse(rt, "not run as root in " + shown + ": it cannot be opened: " + std::strerror(-board));
  rt.board_dir = board;
  FileStatus status;
  const int examined = host.fstat(board, status);
  Steerers steerers;
  if (examined == 0 && status.owner == 0) steerers = steerers_of(rt, board, status, shown);
  if (examined < 0)
    refuse(rt,
           "not run as root in " + shown + ": it cannot be examined: " + std::strerror(-examined));
  if (status.owner != 0) return take_identity(rt, status.owner, status.group, shown);
  if (steerers.unexamined)
    refuse(rt, "not run as root in " + shown + ": the directories above it cannot be examined");
  if (!steerers.shared.empty()) {
    refuse(rt, "not run as root in " + shown + ": root owns it, but other accounts may write to " +
                   steerers.shared);
  }
  if (steerers.accounts.empty()) return;
  const auto [uid, gid] = *steerers.accounts.begin();
  if (rt.files.note) {
    rt.files.note("acting as uid " + std::to_string(uid) + " in " + shown +
                  ": that account may write to " + steerers.first_one);
  }
  take_identity(rt, uid, gid, shown);
}

}  // namespace qfn
