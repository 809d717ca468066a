#include "program/board_owner.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "values/runerror.h"
#include "platform/identity.h"

namespace qfn {
namespace {

// The log line names the reason as the error's note; where there is no
// log line (standard error is standard output's file) it is told first.
[[noreturn]] void refuse(Runtime& rt, const std::string& why) {
  if (rt.error_log < 0) tell_operator(rt, why);
  raise_noted_error(ErrorCode::kPathFileAccessError, why, 1);
}

}  // namespace

void act_as_board_owner(Runtime& rt) {
  HostFiles& host = *rt.files.host;
  if (host.user_id() != 0) return;
  std::string board;
  FileStatus status;
  if (host.working_directory(board) < 0 || host.stat(board.c_str(), status) < 0) return;
  if (status.owner == 0) {
    if ((status.permissions & (S_IWGRP | S_IWOTH)) == 0) return;
    refuse(rt, "not run as root in " + board + ": root owns it, but other accounts may write to it");
  }
  if (const int taken = become_account(status.owner, status.group); taken < 0) {
    refuse(rt, "cannot act as the owner of " + board + " (uid " + std::to_string(status.owner) +
                   "): " + std::strerror(-taken));
  }
}

}  // namespace qfn
