// How root gives up its identity for another account's user, group and groups.
#include "platform/identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qfn {
namespace {

// The account's groups, its primary group `gid` among them; false when the
// user database does not know the account.
bool account_groups(uid_t uid, gid_t& gid, std::vector<gid_t>& groups) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A buffer that is too small gives ERANGE and is doubled, 16384 to 32768 and so on. The strings
  // in `entry` point into it, so it must outlive the use of pw_name below.
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found) return false;
  gid = entry.pw_gid;
  int count = 32;
  for (;;) {
    groups.resize(static_cast<std::size_t>(count));
    const int previous = count;
    // On a short array the call fails and may store the needed size in `count`: with 40 groups, 32
    // becomes 40 and the next round fits. If `count` stays at 32, it is doubled to 64 so that the
    // loop still advances.
    if (::getgrouplist(entry.pw_name, gid, groups.data(), &count) >= 0) break;
    if (count <= previous) count = previous * 2;  // the needed size is not always told
  }
  groups.resize(static_cast<std::size_t>(count));
  return true;
}

}  // namespace

int become_account(uid_t uid, gid_t gid) {
  std::vector<gid_t> groups;
  // For a known account `gid` is replaced by its primary group; for an unknown one the caller's
  // `gid` stays and becomes the only group.
  if (!account_groups(uid, gid, groups)) groups = {gid};
  // The order matters: setting groups needs the privilege that setresuid gives up, so the user id
  // goes last. Setting real, effective and saved ids together leaves no old id to switch back to.
  if (::setgroups(groups.size(), groups.data()) < 0) return -errno;
  if (::setresgid(gid, gid, gid) < 0) return -errno;
  if (::setresuid(uid, uid, uid) < 0) return -errno;
  uid_t real = 0, effective = 0, saved = 0;
  if (::getresuid(&real, &effective, &saved) < 0 || real != uid || effective != uid || saved != uid)
    return -EPERM;
  return 0;
}

std::vector<uid_t> group_accounts(gid_t gid) {
  std::vector<uid_t> accounts;
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  for (char** member = found ? found->gr_mem : nullptr; member && *member; ++member) {
    if (const passwd* account = ::getpwnam(*member); account && account->pw_uid != 0) {
      accounts.push_back(account->pw_uid);
    }
  }
  ::setpwent();
  // A group's member list usually omits accounts that have it as their primary group, so the user
  // database is walked as well. Both passes leave out user 0.
  while (const passwd* account = ::getpwent()) {
    if (account->pw_gid == gid && account->pw_uid != 0) accounts.push_back(account->pw_uid);
  }
  ::endpwent();
  // An account may turn up in both passes, and std::unique drops only neighbouring duplicates, so
  // the sort must come first.
  std::sort(accounts.begin(), accounts.end());
  accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());
  return accounts;
}

gid_t primary_group(uid_t uid, gid_t fallback) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found ? found->pw_gid : fallback;
}

}  // namespace qfn
