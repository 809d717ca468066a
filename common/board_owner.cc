#include "common/board_owner.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "common/runerror.h"
#include "common/screen.h"
#include "platform/identity.h"

namespace qfn {
namespace {

[[noreturn]] void refuse(Runtime& rt, const std::string& why) {
  // Where standard error is standard output's file the report is shown
  // there and the log line is not written: the reason goes with it.
  if (rt.error_log < 0) print_line(rt.console, rt.program_name + ": " + why);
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
