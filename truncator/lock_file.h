// The lock file that locks a board across machines: made exclusively in the
// board directory, holding who made it (machine, boot, process namespace,
// process, its start and the moment the lock was taken), removed by its
// maker alone. One whose maker is provably gone (platform/process_identity.h)
// or that is older than kStaleLockSeconds is set aside under a fresh name and
// removed, and only if it is still the one judged, so that two machines
// taking over one leftover never both hold the board.
#pragma once

#include <optional>
#include <string>

#include "platform/host_files.h"
#include "platform/process_identity.h"

namespace qfn {

// Longer than any run takes, even on a mount that stalls for minutes: a
// lock file this old is its holder's leftover.
inline constexpr long long kStaleLockSeconds = 600;
// A lock file without a whole record (its maker ended between making it
// and writing it) that stays so this long is a leftover too.
inline constexpr long kUnwrittenLockMs = 1000;

struct LockHolder {
  ProcessIdentity who;
  long long since = 0;  // seconds since the epoch, by the holder's clock
};

// The lock file's bytes for `who`, taken at `since`.
std::string lock_record(const ProcessIdentity& who, long long since);
// The holder a lock file's bytes name; nothing for bytes no run wrote whole.
std::optional<LockHolder> parse_lock_record(const std::string& bytes);

enum class LockFileAnswer { held, busy, failed };

struct LockFileTake {
  LockFileAnswer answer = LockFileAnswer::failed;
  int error = 0;       // failed: the -errno that stopped it
  std::string record;  // held: what the file holds
};

// Takes the lock file `name` in directory `dir` (the board, open), waiting
// until the monotonic clock (platform/clock.h) reaches `deadline_ms` while
// another holder has it. A held file is removed by an exit signal while it
// still holds its record; `dir` must stay open until it is released.
LockFileTake take_lock_file(HostFiles& host, int dir, const char* name, long deadline_ms);
// Removes `name` from `dir` if it still holds `record`.
void release_lock_file(HostFiles& host, int dir, const char* name, const std::string& record);

}  // namespace qfn
