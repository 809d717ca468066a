// Device fixtures a test makes in its own scratch directory.
//
// A fault that takes a device for a file could write through, or rename
// over, the device a test points the program at. Run as root, the test gets
// a device node of its own (the same device numbers as /dev/null or
// /dev/zero), so nothing outside the scratch directory can be replaced;
// run as another user, a link to the system's device serves, since such a
// user may not replace anything in /dev.
#pragma once

#include <string>

namespace qfn::testing {

enum class Device { null, zero };

// Makes `path` a character device that acts as `device`: a node of its own
// as root, else a symbolic link to the system's. Throws when it cannot.
void make_device_at(const std::string& path, Device device);

}  // namespace qfn::testing
