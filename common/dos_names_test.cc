/*
 * Checks how program file names are parsed, found on the host and refused, by running tables of
 * cases through parse_dos_name and host_entry. Lookups on the real file system use a scratch
 * directory that removes itself, while the cases that count directory listings, or need exact
 * control over entries, use an in-memory host. Relative names depend on the working directory of
 * the whole process, so tests that change it hold a guard declared after the scratch directory: it
 * is destroyed first and moves the process out before the directory goes.
 */
#include "common/dos_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "testing/memory_files.h"
#include "testing/test_support.h"

using qfn::testing::raised_code;

namespace qfn {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A scratch directory whose host path is made of 8.3 names (/tmp/qfAbC123),
// so a drive-letter name reaches it by its exact spelling, whatever else
// lies in /tmp.
class ShortDir {
 public:
  // mkdtemp fills in the six X's in place, so the name has to be a writable array. "qf" plus six
  // characters makes eight, the longest base that short_part leaves uncut.
  ShortDir() {
    char name[] = "/tmp/qfXXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~ShortDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same directory a second time, perhaps while the first object still
  // uses it.
  ShortDir(const ShortDir&) = delete;
  ShortDir& operator=(const ShortDir&) = delete;
  const std::string& path() const { return path_; }
  // Gives "C:\tmp\qfAbC123" for "/tmp/qfAbC123". The letter case is kept, so these parts match by
  // a plain stat.
  std::string dos() const {
    std::string name = "C:" + path_;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }
  // Files, or directories when the name ends in "/", with their parents.
  void add(const std::string& entry) const {
    const fs::path where = fs::path(path_) / entry;
    // An entry must not be empty, because back() reads its last character.
    if (entry.back() == '/') {
      fs::create_directories(where);
    } else {
      fs::create_directories(where.parent_path());
      qfn::testing::write_file(where.string(), "");
    }
  }

 private:
  std::string path_;
};

// Runs a test in `dir`, back where it was afterwards.
class InDirectory {
 public:
  // The old directory is saved in the initializer, before the body leaves it.
  explicit InDirectory(const std::string& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(DosNames, AbsoluteNamesBecomeTheirFullName) {
  struct Case {
    Text name;
    std::string full_name;
  };
  // Thirteen parts of nine characters, backslash included, make 117. With "C:" and "\ABCDEFG.I"
  // the last case comes to 2 + 117 + 10 = 129, exactly the longest full name allowed.
  const std::string deep = [] {
    std::string d;
    for (int i = 0; i < 13; ++i) d += "\\ABCDEFGH";
    return d;
  }();
  // "C:\A*\B" passes because wildcards are refused only in the last part. The byte \xB0 stays as
  // it is while the z after it is folded, since only a-z change case.
  const Case cases[] = {
      {"C:\\SBBS\\TEXT\\TRNYRLY.ANS", "C:\\SBBS\\TEXT\\TRNYRLY.ANS"},
      {"c:/sbbs/text//trnyrly.ans", "C:\\SBBS\\TEXT\\TRNYRLY.ANS"},
      {"C:\\SBBS\\TEXT\\\\TRNYRLY.ANS", "C:\\SBBS\\TEXT\\TRNYRLY.ANS"},
      {"\\abcdefghij", "C:\\ABCDEFGH.IJ"},
      {"C:\\READ.MEXX", "C:\\READ.MEX"},
      {"C:\\A\\.\\B\\..\\C.TXT", "C:\\A\\C.TXT"},
      {"C:\\NAME.", "C:\\NAME"},
      {"C:\\SBBS\\", "C:\\SBBS"},
      {"C:\\", "C:\\"},
      {"C:\\A B\\\xB0z.$$$", "C:\\A B\\\xB0Z.$$$"},
      {"C:\\A*\\B", "C:\\A*\\B"},
      {"C:" + deep + "\\ABCDEFG.I", "C:" + deep + "\\ABCDEFG.I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_dos_name(posix_files(), c.name).full_name, c.full_name);
  }
}

TEST(DosNames, BrokenRulesDevicesAndOtherDrivesAreRejected) {
  struct Case {
    Text name;
    int code;
  };
  // The same thirteen parts as in the test above, but the last part is one character longer: 2 +
  // 117 + 11 = 130, one past the limit.
  std::string deep;
  for (int i = 0; i < 13; ++i) deep += "\\ABCDEFGH";
  // In "TRUNCATEDYEARLY.ANS" the ninth character already starts an implied extension, so the real
  // dot counts as a second one and gives 64. "com2:X" is caught as a device before any drive
  // letter is split off. "C:\SBBS\..\..\X" fails when the second ".." finds no part left to
  // remove. The s suffix on the name with a NUL keeps the B behind it, which a plain literal would
  // lose when turned into a string.
  const Case cases[] = {
      {"", 52},
      {"+", 64},
      {",", 64},
      {"TRUNCATEDYEARLY.ANS", 64},
      {"C:\\SBBS\\TRUNCATEDYEARLY.ANS", 64},
      {"C:\\A.B.C", 64},
      {"C:\\..", 64},
      {"C:\\SBBS\\..\\..\\X", 64},
      {"C:\\...\\X", 64},
      {"C:\\.PROFILE", 64},
      {"C:\\A*.TXT", 64},
      {"C:\\WHAT?", 64},
      {"C:\\A:B", 64},
      {"C:\\A;B", 64},
      {"C:\\[X]", 64},
      {"C:\\A|B", 64},
      {"C:\\A<B", 64},
      {"C:\\A=B", 64},
      {"C:\\A\"B", 64},
      {"C:\\A\tB", 64},
      {"C:\\A\0B"s, 64},
      {"C:\\READ.ME+", 64},  // dropped extension characters are still checked
      {"C:" + deep + "\\ABCDEFG.IJ", 64},
      {"D:\\A+B", 64},  // another drive's names follow the same rules
      {"a:x", 68},      // relative: that drive's current directory cannot be read
      {"1:X", 68},
      {"KYBD:", 68},
      {"scrn:", 68},
      {"CONS:", 68},
      {"COM1:", 68},
      {"com2:X", 68},
      {"LPT1:", 68},
      {"LPT2:", 68},
      {"LPT3:", 68},
      {"pipe:ls", 68},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raised_code([&] { parse_dos_name(posix_files(), c.name); }), c.code) << c.name;
  }
}

TEST(DosNames, PartsAreFoundWithoutRegardToLetterCase) {
  struct Case {
    std::vector<std::string> entries;  // a trailing "/" makes a directory
    std::string name;                  // under the scratch directory
    std::string found;                 // host path under it
  };
  // With both spellings present, "Yearly.ans" equals neither, and "YEARLY.ANS" wins because E
  // sorts before e in byte order. "synchronet" is cut after eight characters to "synchron.et",
  // which makes it the alias of the directory asked for. "TRUNCATEDYEARLY.ANS" has no 8.3 form at
  // all, so "truncate.dye" does not reach it and names a new file.
  const Case cases[] = {
      {{"YEARLY.ANS"}, "yearly.ans", "YEARLY.ANS"},
      {{"Yearly.Ans"}, "YEARLY.ANS", "Yearly.Ans"},
      {{"YEARLY.ANS", "yearly.ans"}, "yearly.ans", "yearly.ans"},
      {{"yearly.ans", "YEARLY.ANS"}, "Yearly.ans", "YEARLY.ANS"},
      {{"synchronet/"}, "SYNCHRON.ET\\X.TXT", "synchronet/X.TXT"},
      {{"Read.Mexx"}, "READ.MEX", "Read.Mexx"},
      {{"NAME"}, "name.", "NAME"},
      {{}, "TRNYRLY.ANS", "TRNYRLY.ANS"},
      {{}, "abcdefghij", "abcdefgh.ij"},
      {{"sbbs/text/"}, "SBBS\\TEXT\\\\TRNYRLY.ANS", "sbbs/text/TRNYRLY.ANS"},
      {{"sbbs/text/", "sbbs/data/"}, "SBBS/DATA/../TEXT/./Trn.Asc", "sbbs/text/Trn.Asc"},
      {{"TRUNCATEDYEARLY.ANS"}, "truncate.dye", "truncate.dye"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShortDir dir;
    for (const std::string& entry : c.entries) dir.add(entry);
    // When the stat of the whole name misses, the walk still tries each part by stat first. The
    // scratch directory's own parts match there, so neither "/" nor "/tmp" is listed and other
    // entries in them cannot change the result.
    EXPECT_EQ(host_entry(posix_files(), dir.dos() + "\\" + c.name, NameUse::reading).path, dir.path() + "/" + c.found);
  }
}

TEST(DosNames, DirectoriesAreToldApart) {
  const ShortDir dir;
  dir.add("TEXT/");
  dir.add("TEXT/YEARLY.ANS");
  EXPECT_TRUE(host_entry(posix_files(), dir.dos() + "\\text", NameUse::reading).is_directory);
  EXPECT_FALSE(host_entry(posix_files(), dir.dos() + "\\text\\yearly.ans", NameUse::reading).is_directory);
  // Nothing is called new.ans, so the lookup returns the path to create, and the final stat fails,
  // which leaves is_directory false.
  EXPECT_FALSE(host_entry(posix_files(), dir.dos() + "\\text\\new.ans", NameUse::reading).is_directory);
  // "C:\" has no parts, so the joined path is empty and has to be replaced by "/".
  EXPECT_EQ(host_entry(posix_files(), "C:\\", NameUse::reading).path, "/");
  EXPECT_TRUE(host_entry(posix_files(), "C:\\", NameUse::reading).is_directory);
}

TEST(DosNames, AMissingDirectoryOnThePathRaises76) {
  struct Case {
    std::vector<std::string> entries;
    std::string name;
  };
  // In the first two cases the listing works but has no match for a part that is not the last. In
  // the others the walk tries to list FILE.TXT, a plain file; that failure raises 76 even where
  // the missing part is the last one.
  const Case cases[] = {
      {{}, "NODIR\\X.TXT"},
      {{"TEXT/"}, "TEXT\\NODIR\\X.TXT"},
      {{"FILE.TXT"}, "FILE.TXT\\X.TXT"},
      {{"FILE.TXT"}, "FILE.TXT\\SUB\\X.TXT"},
  };
  for (const Case& c : cases) {
    const ShortDir dir;
    for (const std::string& entry : c.entries) dir.add(entry);
    EXPECT_EQ(raised_code([&] { host_entry(posix_files(), dir.dos() + "\\" + c.name, NameUse::reading); }), 76) << c.name;
  }
}

TEST(DosNames, RelativeNamesStartAtTheWorkingDirectoryWhateverItsName) {
  const qfn::testing::ScratchDir scratch;
  // The comma in the two long folder names breaks the name rules, so a program giving them as its
  // own parts would get 64. They are accepted here only as parts of the working directory.
  const std::string board = scratch.path() +
                            "/home/sysop/sbbs-3.20/Text Files Of The Board, Kept Here For Years/"
                            "And A Second Folder, With A Long Name";
  fs::create_directories(board + "/sub");
  qfn::testing::write_file(board + "/YEARLY.ANS", "");
  const InDirectory in(board);

  EXPECT_EQ(host_entry(posix_files(), "yearly.ans", NameUse::reading).path, board + "/YEARLY.ANS");
  EXPECT_EQ(host_entry(posix_files(), "c:Yearly.Ans", NameUse::reading).path, board + "/YEARLY.ANS");
  EXPECT_EQ(host_entry(posix_files(), "sub\\..\\new.txt", NameUse::reading).path, board + "/new.txt");
  // Three ".." remove both long folders and "sbbs-3.20", and host_parts shrinks with them. The
  // "sbbs-3.20" that follows is then an ordinary given part, which already fits 8.3 and is found
  // as spelled.
  EXPECT_EQ(host_entry(posix_files(), "..\\..\\..\\sbbs-3.20", NameUse::reading).path, scratch.path() + "/home/sysop/sbbs-3.20");
  // An absolute name that begins with every part of the working directory, spelled exactly, keeps
  // those parts unadjusted. Without that, the comma would raise 64 here.
  std::string spelled_out = "C:" + board + "\\yearly.ans";
  std::replace(spelled_out.begin(), spelled_out.end(), '/', '\\');
  EXPECT_EQ(host_entry(posix_files(), spelled_out, NameUse::writing).path, board + "/YEARLY.ANS");
  EXPECT_EQ(parse_dos_name(posix_files(), spelled_out).full_name,
            parse_dos_name(posix_files(), "yearly.ans").full_name);
  EXPECT_EQ(raised_code([&] { host_entry(posix_files(), "nodir\\x.txt", NameUse::reading); }), 76);
  EXPECT_EQ(raised_code([&] { host_entry(posix_files(), "a+b", NameUse::reading); }), 64);
  const DosPath path = parse_dos_name(posix_files(), "yearly.ans");
  // The length check subtracts the working directory's parts, so the full name itself may pass
  // 129.
  EXPECT_GT(path.full_name.size(), 129u);
  EXPECT_TRUE(path.full_name.ends_with("\\YEARLY.ANS")) << path.full_name;
}

TEST(DosNames, RelativeAndAbsoluteNamesOfOneFileShareTheFullName) {
  const ShortDir dir;
  dir.add("TEXT/");
  // yearly.ans is never created: parsing reads the working directory and nothing else on the host.
  const InDirectory in(dir.path() + "/TEXT");
  const std::string full = parse_dos_name(posix_files(), "yearly.ans").full_name;
  EXPECT_EQ(full, upper_case(dir.dos()) + "\\TEXT\\YEARLY.ANS");
  // Here "text" differs from the working directory's "TEXT", so the prefix is not recognised and
  // the parts go through the 8.3 rules instead. Folding to capitals still gives the same full
  // name.
  EXPECT_EQ(parse_dos_name(posix_files(), dir.dos() + "\\text\\Yearly.Ans").full_name, full);
  EXPECT_EQ(parse_dos_name(posix_files(), "..\\TEXT\\YEARLY.ANS").full_name, full);
  EXPECT_EQ(parse_dos_name(posix_files(), ".\\yearly.ans").full_name, full);
  EXPECT_NE(parse_dos_name(posix_files(), "monthly.ans").full_name, full);
}

TEST(DosNames, AnUnreadableWorkingDirectoryRaises68ForRelativeNamesOnly) {
  const ShortDir dir;
  dir.add("GONE/");
  const InDirectory in(dir.path() + "/GONE");
  // Linux lets a process stay in a directory that has been removed, but asking for its path then
  // fails.
  fs::remove(dir.path() + "/GONE");
  EXPECT_EQ(raised_code([&] { parse_dos_name(posix_files(), "yearly.ans"); }), 68);
  // The absolute name skips the prefix comparison when the working directory cannot be read; 0
  // means nothing was raised.
  EXPECT_EQ(raised_code([&] { parse_dos_name(posix_files(), dir.dos() + "\\YEARLY.ANS"); }), 0);
}

TEST(DosNames, AnExactNameIsFoundWithoutListingAnyDirectory) {
  struct Case {
    std::string name;
    std::string found;
    int listings;
  };
  // "YEARLY.ANS" lists only /board, since the working directory's parts are taken as they are. The
  // name in small letters misses at every level and lists "/", "/SBBS" and "/SBBS/TEXT", hence 3.
  // For NEW.ANS both directories match by stat, so only the last one is listed.
  const Case cases[] = {
      {"C:\\SBBS\\TEXT\\TRNYRLY.ANS", "/SBBS/TEXT/TRNYRLY.ANS", 0},
      {"yearly.ans", "/board/yearly.ans", 0},
      {"YEARLY.ANS", "/board/yearly.ans", 1},
      {"C:\\sbbs\\text\\trnyrly.ans", "/SBBS/TEXT/TRNYRLY.ANS", 3},
      {"C:\\SBBS\\TEXT\\NEW.ANS", "/SBBS/TEXT/NEW.ANS", 1},
  };
  for (const Case& c : cases) {
    // A new host for each case starts the listing count afresh.
    testing::MemoryFiles host;
    host.files["/SBBS/TEXT/TRNYRLY.ANS"] = "";
    host.files["/board/yearly.ans"] = "";
    EXPECT_EQ(host_entry(host, c.name, NameUse::reading).path, c.found) << c.name;
    EXPECT_EQ(host.listings, c.listings) << c.name;
  }
}

TEST(DosNames, LongHostNamesAliasOnlyFilesThatAreReadAndDirectories) {
  struct Case {
    std::vector<std::string> entries;  // under /board, the working directory
    std::string name;
    NameUse use;
    std::string found;  // under /board; "" when the lookup raises 76
  };
  // For writing, "trnyrly.ansi" is passed over and a new TRNYRLY.ANS is named, while reading takes
  // it as the alias. A match by letter case beats an alias, so "trnmon.ans" wins over
  // "TRNMON.ANS~". Directories are reached by alias even for writing, but in the last case two
  // share "SYNCHRON.ET", so neither is taken and the missing directory raises 76.
  const Case cases[] = {
      {{"trnyrly.ansi"}, "TRNYRLY.ANS", NameUse::writing, "TRNYRLY.ANS"},
      {{"trnyrly.ansi"}, "TRNYRLY.ANS", NameUse::reading, "trnyrly.ansi"},
      {{"TRNMON.ASC (copy)"}, "trnmon.asc", NameUse::writing, "trnmon.asc"},
      {{"trnmon.ans", "TRNMON.ANS~"}, "TRNMON.ANS", NameUse::writing, "trnmon.ans"},
      {{"trnmon.ans", "TRNMON.ANS~"}, "TRNMON.ANS", NameUse::reading, "trnmon.ans"},
      {{"TRNMON.ANS~", "trnmon.ansi"}, "TRNMON.ANS", NameUse::reading, "TRNMON.ANS"},  // two: neither
      {{"vell.exe~"}, "vell.exe", NameUse::writing, "vell.exe"},
      {{"Yearly.Ans", "YEARLY.ANS"}, "yearly.ans", NameUse::writing, "YEARLY.ANS"},
      {{"synchronet/x.txt"}, "SYNCHRON.ET\\X.TXT", NameUse::writing, "synchronet/x.txt"},
      {{"synchronet/x.txt"}, "SYNCHRON.ET\\NEW.TXT", NameUse::writing, "synchronet/NEW.TXT"},
      {{"synchronet/x.txt", "SynchroNet/y.txt"}, "SYNCHRON.ET\\X.TXT", NameUse::reading, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MemoryFiles host;
    for (const std::string& entry : c.entries) host.files["/board/" + entry] = "";
    if (c.found.empty()) {
      EXPECT_EQ(raised_code([&] { host_entry(host, c.name, c.use); }), 76);
    } else {
      EXPECT_EQ(host_entry(host, c.name, c.use).path, "/board/" + c.found);
    }
    // Each directory of the name's own parts at most once.
    EXPECT_LE(host.listings, static_cast<int>(std::count(c.name.begin(), c.name.end(), '\\')) + 1);
  }
}

}  // namespace
}  // namespace qfn
