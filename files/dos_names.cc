// How drive-letter names are checked against the 8.3 rules and found on the host.
#include "files/dos_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "values/runerror.h"
#include "values/text.h"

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

// The working directory's answer, asked once per set of listings.
int working_directory(HostFiles& host, DirectoryListings& listings, std::string& path) {
  if (listings.working_result > 0)
    listings.working_result = host.working_directory(listings.working);
  path = listings.working;
  return listings.working_result;
}

// The non-empty parts of `text` between any of `separators`.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<std::string_view> split_parts(std::string_view name) { return split_at(name, "\\/"); }
std::vector<std::string_view> path_parts(std::string_view host_path) {
  return split_at(host_path, "/");
}

char lower_case(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_case(x) == upper_case(y);
         });
}

// A part as spelled, in upper case and in lower case, each once: the
// spellings tried with a stat before any listing.
std::vector<std::string> plain_spellings(const std::string& part) {
  std::string lower = part;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) { return lower_case(ch); });
  std::vector<std::string> spellings{part};
  for (std::string other : {upper_case(part), lower}) {
    if (std::find(spellings.begin(), spellings.end(), other) == spellings.end()) {
      spellings.push_back(std::move(other));
    }
  }
  return spellings;
}

// An entry of host directory `dir` ("" for the working directory).
std::string below(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return (dir == "/" ? "" : dir) + "/" + name;
}

// Anything under the name counts, a dangling symlink too.
bool exists(HostFiles& host, const std::string& path, FileStatus& status) {
  return host.lstat(path.c_str(), status) == 0;
}

// The entry of host directory `dir` that `part` names in the directory's
// listing, or "" when none does: an entry spelled like the part in another
// letter case (the first in byte order), else, where `aliases` allows it,
// the one long name whose 8.3 form is the part. Two such long names name
// neither. A directory that cannot be listed (no read permission) may
// still be passed through, so the part is then taken as spelled.
std::string listed_entry(HostFiles& host, DirectoryListings& listings, const std::string& dir,
                         const std::string& part, bool aliases) {
  const DirectoryListings::Listing& listing = directory_listing(host, listings, dir);
  if (listing.result < 0) {
    if (listing.result == -ENOENT || listing.result == -ENOTDIR)
      raise_error(ErrorCode::kPathNotFound);
    return part;
  }
  const std::string* same_name = nullptr;
  const std::string* alias = nullptr;
  int alias_count = 0;
  for (const std::string& name : listing.names) {
    if (same_but_case(name, part)) {
      if (!same_name || name < *same_name) same_name = &name;
    } else if (aliases && !same_name && same_but_case(short_part(name), part)) {
      alias = &name;
      ++alias_count;
    }
  }
  if (same_name) return *same_name;
  return alias_count == 1 ? *alias : "";
}

// The entry of `dir` that `part` names: in one of its plain spellings,
// else, where `listing` allows, in the directory's listing; "" when none.
std::string entry_for(HostFiles& host, DirectoryListings& listings, const std::string& dir,
                      const std::string& part, bool listing, bool aliases) {
  FileStatus status;
  for (const std::string& spelling : plain_spellings(part)) {
    if (exists(host, below(dir, spelling), status)) return spelling;
  }
  return listing ? listed_entry(host, listings, dir, part, aliases) : "";
}

// The other names of `dir` that differ from `used` in letter case alone:
// from the listing where the run has one, else among the plain spellings
// (the same file reached twice on a file system that ignores case is no
// other name).
std::vector<std::string> other_spellings(HostFiles& host, const DirectoryListings& listings,
                                         const std::string& dir, const std::string& used) {
  std::vector<std::string> others;
  if (const auto listed = listings.held.find(dir);
      listed != listings.held.end() && listed->second.result == 0) {
    for (const std::string& name : listed->second.names) {
      if (name != used && same_but_case(name, used)) others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    return others;
  }
  // The entry used is looked at only when another spelling is there.
  std::optional<FileStatus> own;
  for (const std::string& spelling : plain_spellings(used)) {
    FileStatus status;
    if (spelling == used || !exists(host, below(dir, spelling), status)) continue;
    if (!own && !exists(host, below(dir, used), own.emplace())) return {};
    if (status.device != own->device || status.inode != own->inode) others.push_back(spelling);
  }
  return others;
}

bool has_lower(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}
bool has_upper(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
}

}  // namespace

const DirectoryListings::Listing& directory_listing(HostFiles& host, DirectoryListings& listings,
                                                    const std::string& dir) {
  auto [at, added] = listings.held.try_emplace(dir);
  if (added) at->second.result = host.list_directory(dir.c_str(), at->second.names);
  return at->second;
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool exists(HostFiles& host, const std::string& path) {
  FileStatus status;
  return exists(host, path, status);
}

Text in_stored_case(const std::string& stored_path, const Text& old_name, const Text& new_name) {
  const std::string_view stored =
      std::string_view(stored_path).substr(stored_path.find_last_of('/') + 1);
  const std::string_view typed =
      std::string_view(old_name).substr(old_name.find_last_of("\\/:") + 1);
  const std::size_t own = new_name.find_last_of("\\/:") + 1;
  const bool to_upper = !has_lower(stored) && has_lower(typed);
  const bool to_lower = !has_upper(stored) && has_upper(typed);
  Text cased = new_name;
  for (std::size_t i = own; i < cased.size(); ++i) {
    char& ch = cased[i];
    if (to_upper) ch = upper_case(ch);
    if (to_lower) ch = lower_case(ch);
  }
  return cased;
}

DosPath parse_dos_name(HostFiles& host, const Text& name) {
  DirectoryListings listings;
  return parse_dos_name(host, listings, name);
}

DosPath parse_dos_name(HostFiles& host, DirectoryListings& listings, const Text& name) {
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
  // A last part left empty by a separator names no file: "MENU\" would
  // otherwise be taken for "MENU".
  if (!rest.empty() && (rest.back() == '\\' || rest.back() == '/') &&
      rest.find_first_not_of("\\/") != std::string_view::npos) {
    raise_error(ErrorCode::kBadFileName);
  }
  const std::vector<std::string_view> given = split_parts(rest);
  std::size_t first_given = 0;
  std::string working;
  if (relative) {
    if (working_directory(host, listings, working) < 0) raise_error(ErrorCode::kDeviceUnavailable);
    for (const std::string_view part : split_parts(working)) {
      path.parts.emplace_back(part);
    }
    path.host_parts = path.parts.size();
    path.from_working = true;
  } else if (!path.other_drive) {
    // The working directory spelled out in full, as in C:\home\sysop\sbbs-3.20,
    // keeps its long parts as a relative name does, and is looked up from
    // the working directory too; otherwise they would be cut to 8.3 and
    // looked for by alias, which other entries can share. A working
    // directory that cannot be read simply does not count here.
    if (working_directory(host, listings, working) == 0) {
      const std::vector<std::string_view> own = split_parts(working);
      if (!own.empty() && own.size() <= given.size() &&
          std::equal(own.begin(), own.end(), given.begin())) {
        path.parts.assign(own.begin(), own.end());
        path.host_parts = own.size();
        first_given = own.size();
        path.from_working = true;
      }
    }
  }
  for (std::size_t i = first_given; i < given.size(); ++i) {
    const std::string_view part = given[i];
    if (part == ".") continue;
    if (part == "..") {
      if (path.parts.empty()) raise_error(ErrorCode::kBadFileName);
      path.parts.pop_back();
      // Above the working directory: looked up by its parents' names.
      if (path.parts.size() < path.host_parts) path.from_working = false;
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

std::string spelled_host_path(const DosPath& path) {
  std::string spelled = path.from_working ? "" : "/";
  const std::size_t first = path.from_working ? path.host_parts : 0;
  for (std::size_t i = first; i < path.parts.size(); ++i) spelled = below(spelled, path.parts[i]);
  return spelled.empty() ? "." : spelled;
}

std::vector<std::string> spellings_beside(HostFiles& host, const DirectoryListings& listings,
                                          const std::string& path) {
  return other_spellings(host, listings, directory_of(path), base_name(path));
}

HostEntry find_host_entry(HostFiles& host, DirectoryListings& listings, const DosPath& path,
                          NameUse use) {
  if (path.other_drive) raise_error(ErrorCode::kDeviceUnavailable);
  // From the working directory (""), or from the root.
  const std::string start = path.from_working ? "" : "/";
  std::string found = start;
  if (!path.from_working) {
    for (std::size_t i = 0; i < path.host_parts; ++i) found = below(found, path.parts[i]);
  }
  // The name as spelled, with one stat: the usual case, and nothing to list.
  std::string spelled = found;
  for (std::size_t i = path.host_parts; i < path.parts.size(); ++i)
    spelled = below(spelled, path.parts[i]);
  FileStatus status;
  const bool found_as_spelled = host.stat(spelled.empty() ? "." : spelled.c_str(), status) == 0;
  if (!found_as_spelled) {
    for (std::size_t i = path.host_parts; i < path.parts.size(); ++i) {
      const std::string& part = path.parts[i];
      const bool last = i + 1 == path.parts.size();
      const std::string dir = found.empty() ? "." : found;
      std::string entry =
          entry_for(host, listings, dir, part, !last || use == NameUse::existing, !last);
      if (entry.empty()) {
        if (!last) raise_error(ErrorCode::kPathNotFound);
        entry = part;
      }
      found = below(dir, entry);
    }
  } else {
    found = spelled;
  }
  HostEntry result;
  result.path = found.empty() ? "." : found;
  // Found as spelled, the one stat has told already.
  const bool stated = found_as_spelled || host.stat(result.path.c_str(), status) == 0;
  result.is_directory = stated && status.kind == FileKind::directory;
  if (path.parts.size() > path.host_parts) {
    result.other_spellings =
        other_spellings(host, listings, directory_of(result.path), base_name(result.path));
  }
  return result;
}

Text spelling_note(const Text& name, const HostEntry& entry) {
  if (entry.other_spellings.empty()) return "";
  Text note = name + ": using " + base_name(entry.path) + ", not ";
  for (std::size_t i = 0; i < entry.other_spellings.size(); ++i) {
    note += (i > 0 ? ", " : "") + entry.other_spellings[i];
  }
  return note + " (the same name in another letter case)";
}

WrittenPlace::WrittenPlace(WrittenPlace&& other) noexcept { *this = std::move(other); }

WrittenPlace& WrittenPlace::operator=(WrittenPlace&& other) noexcept {
  if (this != &other) {
    if (host && dir != kWorkingDirectory) host->close(dir);
    host = other.host;
    dir = std::exchange(other.dir, kWorkingDirectory);
    name = std::move(other.name);
    path = std::move(other.path);
    status = other.status;
  }
  return *this;
}

WrittenPlace::~WrittenPlace() {
  if (host && dir != kWorkingDirectory) host->close(dir);
}

namespace {

// Moves `place` into directory `part` of its directory, opened without
// following a link; 76 when there is none, 75 for one the host refuses.
void enter_directory(WrittenPlace& place, const std::string& part) {
  HostFiles& host = *place.host;
  const int next = host.open_at(place.dir, part.c_str(), O_PATH | O_DIRECTORY, 0);
  if (next < 0) {
    if (next == -ENOENT || next == -ENOTDIR) raise_error(ErrorCode::kPathNotFound);
    // A link swapped in since the walk looked (-ELOOP) is not followed.
    raise_error(ErrorCode::kPathFileAccessError);
  }
  if (place.dir != kWorkingDirectory) host.close(place.dir);
  place.dir = next;
  if (part != "..") {
    place.path = below(place.path, part);
  } else if (place.path.empty() || place.path == "." || place.path.ends_with("..")) {
    place.path = below(place.path, part);  // above the working directory
  } else {
    place.path = directory_of(place.path);
  }
}

}  // namespace

WrittenPlace written_place(HostFiles& host, const std::string& path) {
  constexpr int kMaxLinks = 40;  // as the kernel counts
  int links = 0;
  WrittenPlace place;
  place.host = &host;
  std::vector<std::string> pending;  // the parts still to walk, last part first
  const auto push_parts = [&pending](const std::string& text) {
    const std::vector<std::string_view> pieces = path_parts(text);
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
      pending.emplace_back(*piece);
  };
  const auto restart_at_root = [&place, &host] {
    WrittenPlace root;
    root.host = &host;
    root.dir = host.open_at(kWorkingDirectory, "/", O_PATH | O_DIRECTORY, 0);
    if (root.dir < 0) raise_error(ErrorCode::kPathNotFound);
    root.path = "/";
    place = std::move(root);
  };
  if (path.starts_with('/')) restart_at_root();
  push_parts(path);
  for (;;) {
    // A path that ends at a directory names no file to write.
    if (pending.empty()) raise_error(ErrorCode::kPathFileAccessError);
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      enter_directory(place, part);
      continue;
    }
    FileStatus entry;
    if (host.stat_at(place.dir, part.c_str(), entry) < 0) {
      if (!pending.empty()) raise_error(ErrorCode::kPathNotFound);
      place.name = part;  // nothing there: the file to create
      break;
    }
    if (entry.kind == FileKind::symlink) {
      std::string target;
      if ((entry.owner != host.user_id() && entry.owner != 0) || ++links > kMaxLinks ||
          host.read_link_at(place.dir, part.c_str(), target) < 0) {
        raise_error(ErrorCode::kPathFileAccessError);
      }
      if (target.starts_with('/')) restart_at_root();
      push_parts(target);
      continue;
    }
    if (!pending.empty()) {
      if (entry.kind != FileKind::directory) raise_error(ErrorCode::kPathNotFound);
      enter_directory(place, part);
      continue;
    }
    place.name = part;
    place.status = entry;
    break;
  }
  place.path = below(place.path, place.name);
  return place;
}

HostEntry host_entry(HostFiles& host, DirectoryListings& listings, const Text& name, NameUse use) {
  return find_host_entry(host, listings, parse_dos_name(host, name), use);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace qfn
