// Tests of the settings file: its bytes, loads, saves whole, owner, links and attributes.
#include "truncator/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/case_name.h"
#include "testing/forwarding_files.h"
#include "testing/other_account.h"
#include "testing/test_support.h"
#include "values/runerror.h"

using qfn::testing::raised_code;

namespace qfn {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::write_file;
using Lines = std::vector<std::string>;

// The last line gets its CR LF too, matching how the settings file ends.
std::string crlf(const Lines& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

// A flag of 1 is a blank, the digit and a blank. With CR LF the five flags take 25 bytes, NP 4,
// the monthly names 12 each and the yearly names 13 each: 79 in all.
const std::string kDefaultFile =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";

using testing::exit_signals_held;

// Passes every call to the real host, except those a test makes fail.
struct FaultyHost : testing::ForwardingFiles {
  int write_error = 0;            // every write fails with this errno
  bool short_write = false;       // every write puts down half of what it is given
  int write_open_error = 0;       // opening rnkshr.cfg for writing fails with this errno
  int fsync_error = 0;            // every fsync fails with this errno
  int rename_error = 0;           // every rename fails with this errno
  bool no_unnamed_files = false;  // as a file system without O_TMPFILE
  // Whether the exit signals were held at each creation of a new file and
  // at each rename.
  std::vector<bool> held_at_create;
  std::vector<bool> held_at_rename;

  int open(const char* path, int flags, mode_t mode) override {
    // O_TMPFILE shares a bit with O_DIRECTORY on Linux, so the whole mask is compared; a plain bit
    // test would take opening a directory for an unnamed file.
    if ((flags & O_TMPFILE) != O_TMPFILE && (flags & O_CREAT))
      held_at_create.push_back(exit_signals_held());
    // Errors go back as negative errno values, as this interface returns them, not through errno.
    if (no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
    // Opening for reading still works, so only the save's side sees the fault. New files named
    // like .rnkshr.cfg.new.* do not end in rnkshr.cfg and are not refused either.
    if (write_open_error && (flags & O_ACCMODE) != O_RDONLY &&
        std::string_view(path).ends_with("rnkshr.cfg")) {
      return -write_open_error;
    }
    return ForwardingFiles::open(path, flags, mode);
  }
  // A permission probe has to agree with the refused open, or a save that asks before it writes
  // would be told that the file is writable.
  int access_at(int dir, const char* name, int how) override {
    if (write_open_error && (how & W_OK) && std::string_view(name).ends_with("rnkshr.cfg"))
      return -write_open_error;
    return ForwardingFiles::access_at(dir, name, how);
  }
  // The same faults as open, for calls that name the file relative to a directory; both are
  // covered so that a test does not depend on which one a save uses.
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    if ((flags & O_TMPFILE) != O_TMPFILE && (flags & O_CREAT))
      held_at_create.push_back(exit_signals_held());
    if (no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
    if (write_open_error && (flags & O_ACCMODE) != O_RDONLY &&
        std::string_view(name).ends_with("rnkshr.cfg")) {
      return -write_open_error;
    }
    return ForwardingFiles::open_at(dir, name, flags, mode);
  }
  int create_unique(int dir, std::string& name, mode_t mode) override {
    // Recorded before the call is passed on, so the signals are seen as they stand when the file
    // comes into being.
    held_at_create.push_back(exit_signals_held());
    return ForwardingFiles::create_unique(dir, name, mode);
  }
  ssize_t write(int fd, const void* buffer, std::size_t count) override {
    if (write_error) return -write_error;
    // Halving rounds down, so 79 bytes become 39 and a single byte becomes 0: repeating the write
    // can never put down the last byte.
    return ForwardingFiles::write(fd, buffer, short_write ? count / 2 : count);
  }
  int fsync(int fd) override { return fsync_error ? -fsync_error : ForwardingFiles::fsync(fd); }
  int rename(const char* from, const char* to) override {
    // Noted even when the rename is about to fail, so the list counts attempts, not successes.
    held_at_rename.push_back(exit_signals_held());
    return rename_error ? -rename_error : ForwardingFiles::rename(from, to);
  }
  int rename_at(int dir, const char* from, const char* to) override {
    held_at_rename.push_back(exit_signals_held());
    return rename_error ? -rename_error : ForwardingFiles::rename_at(dir, from, to);
  }
};

// Runs in a scratch directory: the settings file lives in the current one.
class SettingsFile : public ::testing::Test {
 protected:
  // load_settings and save_settings open the bare name rnkshr.cfg, so the scratch directory has to
  // be the current one before either is called.
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // TearDown runs before the members are destroyed, so the process has already left the scratch
  // directory when dir_ goes.
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  std::string cfg() const { return read_file(dir_.file("rnkshr.cfg")); }
  // Names beginning with a dot are listed as well, so a new file left behind by a save shows up
  // here. Sorting is needed because directory_iterator promises no order.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::ScratchDir dir_;
  std::filesystem::path old_cwd_;
  // One table serves every load and save of a test, so a channel 1 left open by one call would
  // trouble the next.
  ChannelTable files_;
};

TEST_F(SettingsFile, RestoredDefaultsSaveAsThe79ByteFile) {
  // Every line differs from its default, so a value that restore_defaults missed would show in the
  // saved bytes.
  write_file(dir_.file("rnkshr.cfg"),
             crlf({"0", "0", "0", "0", "0", "C:\\X\\", "A", "B", "C", "D"}));
  Settings settings = load_settings(files_);

  restore_defaults(settings);
  save_settings(files_, settings);

  EXPECT_EQ(cfg(), kDefaultFile);
  EXPECT_EQ(cfg().size(), 79u);
  EXPECT_EQ(entries(), Lines{"rnkshr.cfg"});
}

TEST_F(SettingsFile, LoadsInFileOrderAndSavesTheSameBytes) {
  // Five different numbers and five different names make any swapped pair of fields visible, and
  // the mixed case shows that names are kept as typed. The flags are already in number text form,
  // which is why the same bytes can come back.
  const std::string file = crlf({" 1 ", " 2 ", " 3 ", " 4 ", " 5 ", "C:\\SBBS\\TEXT\\", "Mon.Ans",
                                 "mon.asc", "YEAR.ANS", "Year.Asc"});
  write_file(dir_.file("rnkshr.cfg"), file);

  Settings settings = load_settings(files_);

  EXPECT_EQ(settings.add_pause, 1);
  EXPECT_EQ(settings.truncate_monthly_ans, 2);
  EXPECT_EQ(settings.truncate_monthly_asc, 3);
  EXPECT_EQ(settings.truncate_yearly_ans, 4);
  EXPECT_EQ(settings.truncate_yearly_asc, 5);
  EXPECT_EQ(settings.save_path, "C:\\SBBS\\TEXT\\");
  EXPECT_EQ(settings.monthly_ans_name, "Mon.Ans");
  EXPECT_EQ(settings.monthly_asc_name, "mon.asc");
  EXPECT_EQ(settings.yearly_ans_name, "YEAR.ANS");
  EXPECT_EQ(settings.yearly_asc_name, "Year.Asc");
  save_settings(files_, settings);
  EXPECT_EQ(cfg(), file);
}

struct FlagCase {
  const char* line;
  float value;
  bool set;
  const char* written;
};
// GoogleTest finds this through the type's own namespace and prints the sentence when a case
// fails, in place of the raw bytes of the struct.
void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << "line " << ::testing::PrintToString(std::string(c.line)) << " reads as " << c.value
      << (c.set ? " (set)" : " (not set)") << ", written back as "
      << ::testing::PrintToString(std::string(c.written));
}

class FlagLine : public SettingsFile, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagLine, IsKeptAsReadAndWrittenBackAsNumberText) {
  const FlagCase& c = GetParam();
  // Only the first flag varies. The other four are written without blanks on purpose, to show that
  // a save rewrites them in number text form.
  Lines lines = Lines{c.line, "1", "1", "1", "1", "NP", "A", "B", "C", "D"};
  write_file(dir_.file("rnkshr.cfg"), crlf(lines));

  Settings settings = load_settings(files_);
  EXPECT_EQ(settings.add_pause, c.value);
  EXPECT_EQ(is_set(settings.add_pause), c.set);

  save_settings(files_, settings);
  lines[0] = c.written;
  for (int i = 1; i < 5; ++i) lines[i] = " 1 ";
  EXPECT_EQ(cfg(), crlf(lines));
}

// Text that is no number reads as 0 and trailing letters are dropped, so 12AB becomes 12. A minus
// sign takes the place of the leading blank, and a fraction has no 0 before its point. Since
// is_set asks for more than 0, 0.5 counts as set and -1 does not. The fractions 0.5 and -.25 are
// exact in a float, so plain equality is enough.
INSTANTIATE_TEST_SUITE_P(
    Values, FlagLine,
    ::testing::Values(FlagCase{" 1 ", 1, true, " 1 "}, FlagCase{"2", 2, true, " 2 "},
                      FlagCase{"5", 5, true, " 5 "}, FlagCase{"0.5", 0.5f, true, " .5 "},
                      FlagCase{" 0 ", 0, false, " 0 "}, FlagCase{"-1", -1, false, "-1 "},
                      FlagCase{"-.25", -0.25f, false, "-.25 "}, FlagCase{"YES", 0, false, " 0 "},
                      FlagCase{"12AB", 12, true, " 12 "}),
    [](const auto& param_info) { return testing::case_name(param_info.param.line); });

struct TextCase {
  const char* name;
  Lines lines;   // lines 6 to 10
  Lines fields;  // save_path and the four names as loaded
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name << ": lines 6 to 10 " << ::testing::PrintToString(c.lines) << " load as "
      << ::testing::PrintToString(c.fields);
}

class TextLines : public SettingsFile, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextLines, LoadItemByItem) {
  const TextCase& c = GetParam();
  Lines lines{"1", "1", "1", "1", "1"};
  // Five flags and the five lines of the case make the ten lines of a full file.
  lines.insert(lines.end(), c.lines.begin(), c.lines.end());
  write_file(dir_.file("rnkshr.cfg"), crlf(lines));

  const Settings s = load_settings(files_);

  EXPECT_EQ((Lines{s.save_path, s.monthly_ans_name, s.monthly_asc_name, s.yearly_ans_name,
                   s.yearly_asc_name}),
            c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextLines,
    ::testing::Values(
        TextCase{"NoPathMarker", {"NP", "A", "B", "C", "D"}, {"", "A", "B", "C", "D"}},
        TextCase{"NoPathMarkerLowerCase", {"np", "A", "B", "C", "D"}, {"", "A", "B", "C", "D"}},
        TextCase{"NoPathMarkerMixedCase", {" nP ", "A", "B", "C", "D"}, {"", "A", "B", "C", "D"}},
        TextCase{
            "PathStartingWithNp", {"NPX\\", "A", "B", "C", "D"}, {"NPX\\", "A", "B", "C", "D"}},
        TextCase{"BlanksAroundDropped",
                 {"  C:\\BBS\\  ", " A", "B ", "  C  ", "D"},
                 {"C:\\BBS\\", "A", "B", "C", "D"}},
        TextCase{"CommaInPathShiftsTheNames",
                 {"C:\\A,B\\", "A", "B", "C", "D"},
                 {"C:\\A", "B\\", "A", "B", "C"}},
        TextCase{"CommaInNameShiftsTheLaterNames",
                 {"NP", "A", "B,X", "C", "D"},
                 {"", "A", "B", "X", "C"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettingsFile, EmptyPathIsSavedAsNp) {
  write_file(dir_.file("rnkshr.cfg"), crlf({"1", "1", "1", "1", "1", "np", "A", "B", "C", "D"}));
  Settings settings = load_settings(files_);

  save_settings(files_, settings);

  // The load turned np into an empty path; the save then puts the marker into the caller's
  // settings as well as into the file, in capitals.
  EXPECT_EQ(settings.save_path, "NP");
  EXPECT_EQ(cfg(), crlf({" 1 ", " 1 ", " 1 ", " 1 ", " 1 ", "NP", "A", "B", "C", "D"}));
}

TEST_F(SettingsFile, MissingOrShortFileRaises) {
  EXPECT_EQ(raised_code([&] { load_settings(files_); }), 53);

  // Nine items: the first nine reads succeed and the tenth finds the end of the file.
  write_file(dir_.file("rnkshr.cfg"), crlf({"1", "1", "1", "1", "1", "NP", "A", "B", "C"}));
  EXPECT_EQ(raised_code([&] { load_settings(files_); }), 62);
}

TEST_F(SettingsFile, SaveKeepsTheHostNameAndPermissionsOfTheFile) {
  // The program asks for rnkshr.cfg, but the file on disk is in capitals. The save must replace
  // that one, not put a second file in lower case beside it.
  write_file(dir_.file("RNKSHR.CFG"), kDefaultFile);
  ASSERT_EQ(chmod(dir_.file("RNKSHR.CFG").c_str(), 0640), 0);
  Settings settings = load_settings(files_);
  settings.add_pause = 0;

  save_settings(files_, settings);

  EXPECT_EQ(entries(), Lines{"RNKSHR.CFG"});
  EXPECT_TRUE(read_file(dir_.file("RNKSHR.CFG")).starts_with(" 0 \r\n 1 \r\n"));
  struct stat info {};
  ASSERT_EQ(stat(dir_.file("RNKSHR.CFG").c_str(), &info), 0);
  // The mask drops the file type from st_mode and leaves the permission bits with set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Each fault field is copied to the FaultyHost member of the same name, where 0 or false means no
// fault; code is the error number the save must raise.
struct FaultCase {
  const char* name;
  int write_error;
  bool short_write;
  int write_open_error;
  int fsync_error;
  int rename_error;
  int code;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name << ": write error " << c.write_error << (c.short_write ? ", short write" : "")
      << ", open error " << c.write_open_error << ", fsync error " << c.fsync_error
      << ", rename error " << c.rename_error << " raise " << c.code;
}

class FailedSave : public SettingsFile, public ::testing::WithParamInterface<FaultCase> {};

// With an unnamed new file, and with a named one where the file system
// has no unnamed files.
TEST_P(FailedSave, LeavesTheOldFileAndNoTemporaryFile) {
  const FaultCase& c = GetParam();
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed new file" : "named new file");
    // Written afresh for each pass, so the second does not depend on what the first left.
    write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
    Settings settings = load_settings(files_);
    // A changed name makes the new contents differ from the old, so a file that was replaced after
    // all could not pass for the old one.
    settings.yearly_asc_name = "OTHER.ASC";
    FaultyHost host;
    host.write_error = c.write_error;
    host.short_write = c.short_write;
    host.write_open_error = c.write_open_error;
    host.fsync_error = c.fsync_error;
    host.rename_error = c.rename_error;
    host.no_unnamed_files = !unnamed;
    files_.host = &host;

    EXPECT_EQ(raised_code([&] { save_settings(files_, settings); }), c.code);

    EXPECT_EQ(entries(), Lines{"rnkshr.cfg"});
    // host lives only for this pass of the loop, so files_ must stop pointing at it before the
    // pass ends; the load that follows also needs a host without faults.
    files_.host = &posix_files();
    EXPECT_EQ(load_settings(files_).yearly_asc_name, "TRNYRLY.ASC");  // channel 1 is free again
    EXPECT_EQ(cfg(), kDefaultFile);
  }
}

TEST_F(SettingsFile, WithoutUnnamedFilesTheSaveGoesThroughAFreshNameAndLeavesOnlyTheFile) {
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  Settings settings = load_settings(files_);
  settings.add_pause = 0;
  FaultyHost host;
  host.no_unnamed_files = true;
  files_.host = &host;

  save_settings(files_, settings);

  EXPECT_EQ(entries(), Lines{"rnkshr.cfg"});
  // With no failure injected, the changed flag must have reached the file, so the fallback really
  // saves and does not just tidy up.
  EXPECT_TRUE(cfg().starts_with(" 0 \r\n 1 \r\n"));
}

// Where the file system has no unnamed files, a signal between creating
// the new file under its name and the rename would leave it behind.
TEST_F(SettingsFile, WithoutUnnamedFilesTheExitSignalsWaitFromTheNewFileToTheRename) {
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  Settings settings = load_settings(files_);
  FaultyHost host;
  host.no_unnamed_files = true;
  files_.host = &host;
  // The signals must be free beforehand, or the true values below could come from the surroundings
  // and not from the save.
  ASSERT_FALSE(exit_signals_held());

  save_settings(files_, settings);

  // Comparing whole lists also checks the count: one new file and one rename, both with the
  // signals held.
  EXPECT_EQ(host.held_at_create, std::vector<bool>{true});
  EXPECT_EQ(host.held_at_rename, std::vector<bool>{true});
  EXPECT_FALSE(exit_signals_held());
}

// Makes `path` look `hours` old.
void age(const std::string& path, int hours) {
  // The two entries are access and modification time. With hours at 2, both are set 7200 seconds
  // back.
  const timespec times[2] = {{time(nullptr) - hours * 3600, 0}, {time(nullptr) - hours * 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Where new files are made under their names (a FUSE mount), a save
// removes what other writers left long ago, and nothing that one of them
// may still be writing nor anything else.
TEST_F(SettingsFile, ASaveRemovesOnlyLongLeftNewFilesOfOtherWriters) {
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  // Both forms count as left behind: the bare name, and the one that carries a writer's mark and a
  // random ending.
  const std::vector<std::string> stale{".rnkshr.cfg.new", ".rnkshr.cfg.new.node2.4711.a1b2c3"};
  for (const std::string& name : stale) write_file(dir_.file(name), "a killed save's");
  // An empty directory under such a name is removed too, as the expected listing shows; the one
  // below with a file inside must stay.
  std::filesystem::create_directory(dir_.file(".rnkshr.cfg.new.node2.99.qqqqqq"));
  std::filesystem::create_directory(dir_.file(".rnkshr.cfg.new.node2.98.rrrrrr"));
  write_file(dir_.file(".rnkshr.cfg.new.node2.98.rrrrrr/inside"), "kept");
  // Ageing comes after everything is written, since creating a file inside a directory sets that
  // directory's modification time to now.
  for (const std::string& name : stale) age(dir_.file(name), 2);
  age(dir_.file(".rnkshr.cfg.new.node2.99.qqqqqq"), 2);
  age(dir_.file(".rnkshr.cfg.new.node2.98.rrrrrr"), 2);
  // Not aged, so it stands for a save still in progress in another process and must be kept.
  write_file(dir_.file(".rnkshr.cfg.new.node3.12.zzzzzz"), "a save on its way");
  // These two are as old as the stale files, so only their names protect them: one departs from
  // the pattern after .rnkshr.cfg.n, the other has no leading dot.
  write_file(dir_.file(".rnkshr.cfg.notes"), "the sysop's");
  write_file(dir_.file("rnkshr.cfg.new"), "the sysop's");
  age(dir_.file(".rnkshr.cfg.notes"), 2);
  age(dir_.file("rnkshr.cfg.new"), 2);
  Settings settings = load_settings(files_);
  FaultyHost host;
  host.no_unnamed_files = true;
  files_.host = &host;
  std::vector<Text> notes;
  files_.note = [&notes](const Text& line) { notes.push_back(line); };

  save_settings(files_, settings);

  EXPECT_EQ(entries(), (Lines{".rnkshr.cfg.new.node2.98.rrrrrr", ".rnkshr.cfg.new.node3.12.zzzzzz",
                              ".rnkshr.cfg.notes", "rnkshr.cfg", "rnkshr.cfg.new"}));
  EXPECT_EQ(cfg(), kDefaultFile);
  // One note in all: the removals are silent, and only the directory that could not be removed is
  // reported.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(".rnkshr.cfg.new.node2.98.rrrrrr: a directory"), Text::npos) << notes[0];
}

// Unnamed or named, a save's new file has a name no other save had.
TEST_F(SettingsFile, EverySaveMakesItsNewFileUnderANameOfItsOwn) {
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  for (const bool unnamed : {true, false}) {
    std::vector<std::string> names;
    // Adds a record of the names to FaultyHost. Each name is read after the base call, because the
    // callee chooses it and hands it back through the reference.
    struct RecordingHost : FaultyHost {
      std::vector<std::string>* made = nullptr;
      int create_unique(int dir, std::string& name, mode_t mode) override {
        const int fd = FaultyHost::create_unique(dir, name, mode);
        made->push_back(name);
        return fd;
      }
      // An unnamed file gets a name only when it is linked into the directory, so in that pass the
      // names are collected here and not in create_unique.
      int link_unique(int fd, int dir, std::string& name) override {
        const int r = FaultyHost::link_unique(fd, dir, name);
        made->push_back(name);
        return r;
      }
    } host;
    host.made = &names;
    host.no_unnamed_files = !unnamed;
    files_.host = &host;
    Settings settings = load_settings(files_);
    for (int save = 0; save < 20; ++save) save_settings(files_, settings);
    std::sort(names.begin(), names.end());
    // unique only compares neighbours, which is why the names were sorted first; an end iterator
    // that has not moved means no name came twice.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "unnamed files: " << unnamed;
    // Twenty saves must give exactly twenty names, one each; an empty list would have passed the
    // check above.
    ASSERT_EQ(names.size(), 20u);
    const std::string own = ".rnkshr.cfg.new." + writer_mark() + ".";
    for (const std::string& name : names) EXPECT_TRUE(name.starts_with(own)) << name;
    EXPECT_EQ(entries(), Lines{"rnkshr.cfg"});
    files_.host = &posix_files();
  }
}

TEST_F(SettingsFile, SaveKeepsTheOwnerOfTheFile) {
  // Giving a file to another user takes privileges and a second account, so without one the test
  // is skipped, not failed.
  const std::optional<testing::Account> other = testing::other_account();
  if (!other) GTEST_SKIP() << testing::kNoOtherAccount;
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  ASSERT_EQ(chown(dir_.file("rnkshr.cfg").c_str(), other->uid, other->gid), 0);
  // 0604 is a mode that creating a file under a usual umask does not give, so finding it
  // afterwards means it was carried over from the old file.
  ASSERT_EQ(chmod(dir_.file("rnkshr.cfg").c_str(), 0604), 0);
  Settings settings = load_settings(files_);
  settings.add_pause = 0;

  save_settings(files_, settings);

  struct stat info {};
  ASSERT_EQ(stat(dir_.file("rnkshr.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, other->uid);
  EXPECT_EQ(info.st_gid, other->gid);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

// Both names of a hard-linked rnkshr.cfg see the save: a new file renamed
// over one name would part them.
TEST_F(SettingsFile, AHardLinkedFileIsSavedInPlaceSoEveryNameSeesTheSave) {
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  std::filesystem::create_hard_link(dir_.file("rnkshr.cfg"), dir_.file("other.cfg"));
  Settings settings = load_settings(files_);
  settings.add_pause = 0;

  save_settings(files_, settings);

  EXPECT_TRUE(cfg().starts_with(" 0 \r\n"));
  EXPECT_EQ(read_file(dir_.file("other.cfg")), cfg());
  // The count of 2 shows that both names still belong to one file; equal contents alone could also
  // come from two separate copies.
  EXPECT_EQ(std::filesystem::hard_link_count(dir_.file("rnkshr.cfg")), 2u);
  EXPECT_EQ(entries().size(), 2u);
}

// An ACL (setfacl, where the acl package is installed) and the user's own
// extended attributes.
TEST_F(SettingsFile, SaveKeepsTheFilesAclAndExtendedAttributes) {
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  const std::string path = dir_.file("rnkshr.cfg");
  // Not every file system takes user attributes. The length 4 leaves out the terminating zero, so
  // exactly the letters sbbs are stored.
  if (setxattr(path.c_str(), "user.board", "sbbs", 4, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  // With sh -c, the argument after the command becomes $0, so the path reaches the commands quoted
  // and is not parsed as shell text.
  const auto shell = [&](const std::string& command) {
    return testing::run("/bin/sh", {"-c", command, path}, {});
  };
  const bool acl = shell("command -v setfacl").status == 0;
  if (acl) {
    ASSERT_EQ(shell("setfacl -m u:nobody:rw \"$0\"").status, 0);
  }
  // The option -c drops the header with file name, owner and group, leaving just the entries to
  // compare.
  const std::string acl_before = acl ? shell("getfacl -c \"$0\"").output : "";
  Settings settings = load_settings(files_);
  settings.add_pause = 0;

  save_settings(files_, settings);

  ASSERT_TRUE(cfg().starts_with(" 0 \r\n"));
  // getxattr adds no terminating zero; the zeroed buffer supplies it, so the four bytes can be
  // read as a string below.
  char value[16] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.board", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "sbbs");
  // The skip comes last, so the attribute checks above have already run even where the ACL part
  // cannot.
  if (!acl) GTEST_SKIP() << "setfacl is missing (Debian package acl): the ACL was not tried";
  const std::string acl_after = shell("getfacl -c \"$0\"").output;
  // Looked for by name because two equal listings would also match if neither held the entry.
  EXPECT_NE(acl_after.find("user:nobody:rw-"), std::string::npos) << acl_after;
  EXPECT_EQ(acl_after, acl_before);
}

// No space and no quota raise 61 whether the write, the flush or the rename reports them, and so
// does a write that stops short without any errno. A refusal by permission raises 75, and a
// read-only disk at the rename raises 70.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedSave,
    ::testing::Values(FaultCase{"DiskFull", ENOSPC, false, 0, 0, 0, 61},
                      FaultCase{"ShortWrite", 0, true, 0, 0, 0, 61},
                      FaultCase{"QuotaExceeded", EDQUOT, false, 0, 0, 0, 61},
                      FaultCase{"DiskFullOnFlush", 0, false, 0, ENOSPC, 0, 61},
                      FaultCase{"WriteRefused", 0, false, EACCES, 0, 0, 75},
                      FaultCase{"RenameOnAReadOnlyDisk", 0, false, 0, 0, EROFS, 70},
                      FaultCase{"RenameOnAFullDisk", 0, false, 0, 0, ENOSPC, 61},
                      FaultCase{"RenameRefused", 0, false, 0, 0, EPERM, 75}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettingsFile, ReadOnlyFileRaises75AndStaysAsItWas) {
  // Root may write a file whatever its mode, so the save would succeed and there would be nothing
  // to test.
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
  // The directory stays writable, so a rename over the file would be allowed by the system; the 75
  // has to come from checking the file itself.
  ASSERT_EQ(chmod(dir_.file("rnkshr.cfg").c_str(), 0444), 0);
  Settings settings = load_settings(files_);
  settings.add_pause = 0;

  EXPECT_EQ(raised_code([&] { save_settings(files_, settings); }), 75);

  EXPECT_EQ(entries(), Lines{"rnkshr.cfg"});
  EXPECT_EQ(cfg(), kDefaultFile);
}

}  // namespace
}  // namespace qfn
