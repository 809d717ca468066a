// How the tests' second user account is made with useradd, or found missing.
#include "testing/other_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/test_support.h"

namespace qfn::testing {
namespace {

constexpr char kName[] = "qfnboard";

std::optional<Account> known_account() {
  const passwd* entry = ::getpwnam(kName);
  if (!entry) return std::nullopt;
  return Account{kName, entry->pw_uid, entry->pw_gid};
}

}  // namespace

std::optional<Account> other_account() {
  if (auto account = known_account()) return account;
  if (::geteuid() != 0) return std::nullopt;
  // Test binaries run side by side; a useradd that loses the race to
  // another one finds the account made a moment later.
  for (int attempt = 0; attempt < 20; ++attempt) {
    run("/usr/sbin/useradd",
        {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kName}, {});
    if (auto account = known_account()) return account;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::optional<gid_t> supplementary_group() {
  constexpr char kGroup[] = "qfnboardx";
  if (!other_account()) return std::nullopt;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (const group* entry = ::getgrnam(kGroup)) {
      for (char** member = entry->gr_mem; *member; ++member) {
        if (std::string(*member) == kName) return entry->gr_gid;
      }
      run("/usr/sbin/usermod", {"-a", "-G", kGroup, kName}, {});
    } else {
      run("/usr/sbin/groupadd", {"--system", kGroup}, {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace qfn::testing
