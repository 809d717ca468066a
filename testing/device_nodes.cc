// Device fixtures a test makes in its own scratch directory.
#include "testing/device_nodes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace qfn::testing {

void make_device_at(const std::string& path, Device device) {
  const bool null = device == Device::null;
  if (geteuid() == 0) {
    // Memory devices: major 1, minor 3 for null and 5 for zero.
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, null ? 3 : 5)) != 0) {
      throw std::runtime_error("mknod " + path + " failed");
    }
    return;
  }
  std::filesystem::create_symlink(null ? "/dev/null" : "/dev/zero", path);
}

}  // namespace qfn::testing
