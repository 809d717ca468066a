#include "common/dos_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/runerror.h"
#include "common/text.h"

namespace qfn {
namespace {

constexpr std::size_t kMaxFullName = 129;
constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;

bool is_device_name(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kDevices = {
      "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};
  if (name.size() < 5 || name[4] != ':') return false;
  const std::string head = upper_case(name.substr(0, 4));
  return std::find(kDevices.begin(), kDevices.end(), head) != kDevices.end();
}

bool is_forbidden(unsigned char c) { return c < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr; }

// The 8.3 form of one part, or "" when a name rule rejects it. Characters
// past the third of an extension are dropped, but still checked.
std::string short_part(std::string_view part) {
  if (part.empty() || part[0] == '.') return "";
  std::string out;
  std::size_t base = 0;
  std::size_t extension = 0;
  bool dotted = false;
  for (const char c : part) {
    if (is_forbidden(static_cast<unsigned char>(c))) return "";
    if (c == '.') {
      if (dotted) return "";
      dotted = true;
      out += c;
      continue;
    }
    if (!dotted && base == kMaxBase) {
      dotted = true;
      out += '.';
    }
    if (!dotted) {
      ++base;
      out += c;
    } else if (extension < kMaxExtension) {
      ++extension;
      out += c;
    }
  }
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string working_directory(HostFiles& host) {
  std::string path;
  if (host.working_directory(path) < 0) raise_error(ErrorCode::kDeviceUnavailable);
  return path;
}

std::vector<std::string_view> split_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\\/", start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The entry of host directory `dir` that `part` names, or "" when none does,
// from one listing: an entry spelled like the part in another letter case
// (the first in byte order), else, where `aliases` allows it, the one long
// name whose 8.3 form is the part. Two such long names name neither. A
// directory that cannot be listed (no read permission) may still be passed
// through, so the part is then taken as spelled.
std::string matching_entry(HostFiles& host, const std::string& dir, const std::string& part,
                           bool aliases) {
  std::vector<std::string> names;
  if (const int listed = host.list_directory(dir.c_str(), names); listed < 0) {
    if (listed == -ENOENT || listed == -ENOTDIR) raise_error(ErrorCode::kPathNotFound);
    return part;
  }
  const std::string wanted = upper_case(part);
  std::string same_name;
  std::string alias;
  int alias_count = 0;
  for (const std::string& name : names) {
    if (name == part) return part;
    if (upper_case(name) == wanted) {
      if (same_name.empty() || name < same_name) same_name = name;
    } else if (aliases && upper_case(short_part(name)) == wanted) {
      alias = name;
      ++alias_count;
    }
  }
  if (!same_name.empty()) return same_name;
  return alias_count == 1 ? alias : "";
}

}  // namespace

DosPath parse_dos_name(HostFiles& host, const Text& name) {
  if (name.empty()) raise_error(ErrorCode::kBadFileNameOrNumber);
  if (is_device_name(name)) raise_error(ErrorCode::kDeviceUnavailable);
  std::string_view rest = name;
  char drive = 'C';
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = upper_case(rest[0]);
    rest.remove_prefix(2);
  }
  const bool relative = rest.empty() || (rest[0] != '\\' && rest[0] != '/');
  DosPath path;
  path.other_drive = drive != 'C';
  if (relative && path.other_drive) raise_error(ErrorCode::kDeviceUnavailable);
  const std::vector<std::string_view> given = split_parts(rest);
  std::size_t first_given = 0;
  if (relative) {
    const std::string working = working_directory(host);
    for (const std::string_view part : split_parts(working)) {
      path.parts.emplace_back(part);
    }
    path.host_parts = path.parts.size();
  } else if (!path.other_drive) {
    // The working directory spelled out in full, as in C:\home\sysop\sbbs-3.20,
    // keeps its long parts as a relative name does; otherwise they would be
    // cut to 8.3 and looked for by alias, which other entries can share. A
    // working directory that cannot be read simply does not count here.
    std::string working;
    if (host.working_directory(working) == 0) {
      const std::vector<std::string_view> own = split_parts(working);
      if (!own.empty() && own.size() <= given.size() &&
          std::equal(own.begin(), own.end(), given.begin())) {
        path.parts.assign(own.begin(), own.end());
        path.host_parts = own.size();
        first_given = own.size();
      }
    }
  }
  for (std::size_t i = first_given; i < given.size(); ++i) {
    const std::string_view part = given[i];
    if (part == ".") continue;
    if (part == "..") {
      if (path.parts.empty()) raise_error(ErrorCode::kBadFileName);
      path.parts.pop_back();
      path.host_parts = std::min(path.host_parts, path.parts.size());
      continue;
    }
    if (i + 1 == given.size() && part.find_first_of("*?") != std::string_view::npos) {
      raise_error(ErrorCode::kBadFileName);
    }
    std::string adjusted = short_part(part);
    if (adjusted.empty()) raise_error(ErrorCode::kBadFileName);
    path.parts.push_back(std::move(adjusted));
  }

  path.full_name = std::string(1, drive) + ":";
  std::size_t host_length = 0;
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    std::string form = i < path.host_parts ? short_part(path.parts[i]) : path.parts[i];
    if (form.empty()) form = path.parts[i];
    path.full_name += '\\';
    path.full_name += upper_case(form);
    if (i < path.host_parts) host_length += form.size() + 1;
  }
  if (path.parts.empty()) path.full_name += '\\';
  if (path.full_name.size() - host_length > kMaxFullName) raise_error(ErrorCode::kBadFileName);
  return path;
}

HostEntry find_host_entry(HostFiles& host, const DosPath& path, NameUse use) {
  if (path.other_drive) raise_error(ErrorCode::kDeviceUnavailable);
  std::string found;
  for (std::size_t i = 0; i < path.host_parts; ++i) found += '/' + path.parts[i];
  // The name as spelled, with one stat: the usual case, and nothing to list.
  std::string spelled = found;
  for (std::size_t i = path.host_parts; i < path.parts.size(); ++i) spelled += '/' + path.parts[i];
  FileStatus status;
  HostEntry result;
  if (host.stat(spelled.empty() ? "/" : spelled.c_str(), status) == 0) {
    result.path = spelled.empty() ? "/" : spelled;
    result.is_directory = status.kind == FileKind::directory;
    return result;
  }
  for (std::size_t i = path.host_parts; i < path.parts.size(); ++i) {
    const std::string& part = path.parts[i];
    const bool last = i + 1 == path.parts.size();
    const std::string dir = found.empty() ? "/" : found;
    std::string entry = host.stat((found + '/' + part).c_str(), status) == 0
                            ? part
                            : matching_entry(host, dir, part, !last || use == NameUse::reading);
    if (entry.empty()) {
      if (!last) raise_error(ErrorCode::kPathNotFound);
      entry = part;
    }
    found += '/';
    found += entry;
  }
  result.path = found.empty() ? "/" : found;
  result.is_directory = host.stat(result.path.c_str(), status) == 0 && status.kind == FileKind::directory;
  return result;
}

std::string written_file(HostFiles& host, const std::string& path) {
  constexpr int kMaxLinks = 40;  // as the kernel counts
  std::string at = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    FileStatus link;
    if (host.lstat(at.c_str(), link) < 0 || link.kind != FileKind::symlink) return at;
    const std::size_t slash = at.find_last_of('/');
    const std::string dir = slash == 0 ? "/" : at.substr(0, slash);
    std::string target;
    if (link.owner != host.user_id() || host.read_link(at.c_str(), target) < 0) {
      raise_error(ErrorCode::kPathFileAccessError);
    }
    at = target.starts_with('/') ? target : (dir == "/" ? "" : dir) + "/" + target;
  }
  raise_error(ErrorCode::kPathFileAccessError);
}

HostEntry host_entry(HostFiles& host, const Text& name, NameUse use) {
  return find_host_entry(host, parse_dos_name(host, name), use);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace qfn
