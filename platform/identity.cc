#include "platform/identity.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qfn {
namespace {

// The account's groups, its primary group `gid` among them; false when the
// user database does not know the account.
bool account_groups(uid_t uid, gid_t& gid, std::vector<gid_t>& groups) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found) return false;
  gid = entry.pw_gid;
  int count = 32;
  for (;;) {
    groups.resize(static_cast<std::size_t>(count));
    const int previous = count;
    if (::getgrouplist(entry.pw_name, gid, groups.data(), &count) >= 0) break;
    if (count <= previous) count = previous * 2;  // the needed size is not always told
  }
  groups.resize(static_cast<std::size_t>(count));
  return true;
}

// The ACL as the kernel stores it in "system.posix_acl_access": a version
// word, then entries of tag, permissions and id.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;

void read_acl(const std::string& path, EntryWriters& writers) {
  char bytes[4096];
  const ssize_t size = ::lgetxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
  if (size < 4) return;
  std::vector<AclEntry> entries((static_cast<std::size_t>(size) - 4) / sizeof(AclEntry));
  std::memcpy(entries.data(), bytes + 4, entries.size() * sizeof(AclEntry));
  bool mask_writes = true;
  for (const AclEntry& entry : entries) {
    if (entry.tag == kAclMask) mask_writes = (entry.permissions & kAclWrite) != 0;
  }
  if (!mask_writes) return;
  for (const AclEntry& entry : entries) {
    if ((entry.permissions & kAclWrite) == 0) continue;
    if (entry.tag == kAclUser) writers.acl_users.push_back(entry.id);
    if (entry.tag == kAclGroup) writers.acl_groups.push_back(entry.id);
  }
}

}  // namespace

int become_account(uid_t uid, gid_t gid) {
  std::vector<gid_t> groups;
  if (!account_groups(uid, gid, groups)) groups = {gid};
  if (::setgroups(groups.size(), groups.data()) < 0) return -errno;
  if (::setresgid(gid, gid, gid) < 0) return -errno;
  if (::setresuid(uid, uid, uid) < 0) return -errno;
  uid_t real = 0, effective = 0, saved = 0;
  if (::getresuid(&real, &effective, &saved) < 0 || real != uid || effective != uid || saved != uid) return -EPERM;
  return 0;
}

int entry_writers(int dir, const std::string& name, EntryWriters& writers) {
  struct stat info {};
  const int flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(dir, name.c_str(), &info, flags) < 0) return -errno;
  writers = EntryWriters{};
  writers.device = info.st_dev;
  writers.inode = info.st_ino;
  writers.owner = info.st_uid;
  writers.group = info.st_gid;
  writers.is_directory = S_ISDIR(info.st_mode);
  writers.sticky = writers.is_directory && (info.st_mode & S_ISVTX) != 0;
  // A symlink's own bits mean nothing: only who owns it, and the directory.
  if (!S_ISLNK(info.st_mode)) {
    writers.group_write = (info.st_mode & S_IWGRP) != 0;
    writers.other_write = (info.st_mode & S_IWOTH) != 0;
    read_acl("/proc/self/fd/" + std::to_string(dir) + (name.empty() ? "" : "/" + name), writers);
  }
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
  while (const passwd* account = ::getpwent()) {
    if (account->pw_gid == gid && account->pw_uid != 0) accounts.push_back(account->pw_uid);
  }
  ::endpwent();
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

int open_entry(int dir, const std::string& name, bool directory) {
  const int fd = ::openat(dir, name.c_str(), O_PATH | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  return fd < 0 ? -errno : fd;
}

void close_entry(int fd) { ::close(fd); }

int open_parent(int dir) {
  const int fd = ::openat(dir, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

}  // namespace qfn
