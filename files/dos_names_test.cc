// Tests of drive-letter names: full names, refused names, letter case, aliases, listings.
#include "files/dos_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/forwarding_files.h"
#include "testing/memory_files.h"
#include "testing/test_support.h"
#include "values/runerror.h"

using qfn::testing::raised_code;

namespace qfn {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// One lookup with the listings of a run of its own.
HostEntry look_up(HostFiles& host, const Text& name, NameUse use = NameUse::existing) {
  // A fresh DirectoryListings for each call means no listing and no stored working directory
  // carries over, so tests that move to another directory between look-ups get that directory, and
  // a count of listings belongs to one look-up alone.
  DirectoryListings listings;
  return host_entry(host, listings, name, use);
}

// A scratch directory whose host path is made of 8.3 names (/tmp/qfAbC123),
// so a drive-letter name reaches it by its exact spelling, whatever else
// lies in /tmp.
class ShortDir {
 public:
  ShortDir() {
    // A writable array, since mkdtemp replaces the six X's in place. "qf" and those six make eight
    // characters, which is the longest 8.3 name without an extension.
    char name[] = "/tmp/qfXXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor; what could
  // not be removed then stays in /tmp.
  ~ShortDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would share the path, and the first of the two destroyed would delete the directory
  // under the other.
  ShortDir(const ShortDir&) = delete;
  ShortDir& operator=(const ShortDir&) = delete;
  const std::string& path() const { return path_; }
  // Turns "/tmp/qfAbC123" into "C:\tmp\qfAbC123". Letter case is kept, so the scratch directory's
  // own parts match as spelled and what a test sees comes from the names it adds below.
  std::string dos() const {
    std::string name = "C:" + path_;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }
  // Files, or directories when the name ends in "/", with their parents.
  void add(const std::string& entry) const {
    const fs::path where = fs::path(path_) / entry;
    // The entry must not be empty, as back() has no last character to read then. It must be
    // relative too: joining an absolute path would replace the scratch directory instead of
    // extending it.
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
  // The old directory is stored before the change. The working directory belongs to the whole
  // process, so declare this object after the scratch directory it enters: it is then destroyed
  // first, and the process has left before the directory is removed.
  explicit InDirectory(const std::string& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Only the text is checked here: parse_dos_name does not look the names up, so none of these
// directories has to exist.
TEST(DosNames, AbsoluteNamesBecomeTheirFullName) {
  struct Case {
    Text name;
    std::string full_name;
  };
  // Builds the longest name that passes: 13 parts of 9 characters are 117, "C:" makes 119 and
  // "\ABCDEFG.I" adds 10, which gives exactly 129.
  const std::string deep = [] {
    std::string d;
    for (int i = 0; i < 13; ++i) d += "\\ABCDEFGH";
    return d;
  }();
  // "abcdefghij" has no dot, so its first eight characters become the name and "IJ" the extension,
  // while "MEXX" is cut to three. ".." takes away the part before it, so "A\.\B\..\C.TXT" leaves
  // "A\C.TXT". Byte B0 stays as it is because folding covers a-z alone, and "*" passes in a
  // directory part although a last part with it raises 64.
  const Case cases[] = {
      {"C:\\SBBS\\TEXT\\TRNYRLY.ANS", "C:\\SBBS\\TEXT\\TRNYRLY.ANS"},
      {"c:/sbbs/text//trnyrly.ans", "C:\\SBBS\\TEXT\\TRNYRLY.ANS"},
      {"C:\\SBBS\\TEXT\\\\TRNYRLY.ANS", "C:\\SBBS\\TEXT\\TRNYRLY.ANS"},
      {"\\\\SERVER\\SHARE\\TRNMON.ANS",
       "C:\\SERVER\\SHARE\\TRNMON.ANS"},  // no shares: a path on C:
      {"\\abcdefghij", "C:\\ABCDEFGH.IJ"},
      {"C:\\READ.MEXX", "C:\\READ.MEX"},
      {"C:\\A\\.\\B\\..\\C.TXT", "C:\\A\\C.TXT"},
      {"C:\\NAME.", "C:\\NAME"},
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
  std::string deep;
  // The same 117 characters as in the test above, but with "\ABCDEFG.IJ" the name comes to 130,
  // one past the limit.
  for (int i = 0; i < 13; ++i) deep += "\\ABCDEFGH";
  // A long name is split after eight characters when it has no dot; "TRUNCATEDYEARLY.ANS" has its
  // extension already, so its 15 characters before the dot raise 64. ".." above the root raises 64
  // as well. The name with a zero byte needs the s suffix, or the text would end at "C:\A" and be
  // accepted. Well-formed absolute names on another drive are not in this list, as they are
  // refused at the look-up and not by the parser.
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
      {"C:\\READ.ME+", 64},            // dropped extension characters are still checked
      {"C:\\SBBS\\TRNMON.ANS\\", 64},  // an empty last part names no file
      {"C:\\SBBS\\", 64},
      {"MENU\\", 64},
      {"MENU/", 64},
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
  // With both "yearly.ans" and "YEARLY.ANS" there, "Yearly.ans" fails as spelled and the
  // upper-case try comes next, so YEARLY.ANS wins. Where nothing matches, the expected path is the
  // entry to create: "abcdefghij" gives "abcdefgh.ij" in its own letter case, unlike the full
  // name, which is folded to capitals.
  const Case cases[] = {
      {{"YEARLY.ANS"}, "yearly.ans", "YEARLY.ANS"},
      {{"Yearly.Ans"}, "YEARLY.ANS", "Yearly.Ans"},
      {{"YEARLY.ANS", "yearly.ans"}, "yearly.ans", "yearly.ans"},
      {{"yearly.ans", "YEARLY.ANS"}, "Yearly.ans", "YEARLY.ANS"},
      {{"synchronet/"}, "SYNCHRON.ET\\X.TXT", "synchronet/X.TXT"},
      {{"Read.Mexx"}, "READ.MEX", "READ.MEX"},  // a file is never found by its 8.3 cut
      {{"NAME"}, "name.", "NAME"},
      {{}, "TRNYRLY.ANS", "TRNYRLY.ANS"},
      {{}, "abcdefghij", "abcdefgh.ij"},
      {{"sbbs/text/"}, "SBBS\\TEXT\\\\TRNYRLY.ANS", "sbbs/text/TRNYRLY.ANS"},
      {{"sbbs/text/", "sbbs/data/"}, "SBBS/DATA/../TEXT/./Trn.Asc", "sbbs/text/Trn.Asc"},
      {{"TRUNCATEDYEARLY.ANS"}, "truncate.dye", "truncate.dye"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so entries of one case cannot satisfy the look-up of the
    // next.
    const ShortDir dir;
    for (const std::string& entry : c.entries) dir.add(entry);
    EXPECT_EQ(look_up(posix_files(), dir.dos() + "\\" + c.name).path, dir.path() + "/" + c.found);
  }
}

// A name that ends at a directory is no error for the look-up; it is reported through
// is_directory. A last part that does not exist gives false, and "C:\" has no parts at all and
// stands for the root itself.
TEST(DosNames, DirectoriesAreToldApart) {
  const ShortDir dir;
  dir.add("TEXT/");
  dir.add("TEXT/YEARLY.ANS");
  EXPECT_TRUE(look_up(posix_files(), dir.dos() + "\\text").is_directory);
  EXPECT_FALSE(look_up(posix_files(), dir.dos() + "\\text\\yearly.ans").is_directory);
  EXPECT_FALSE(look_up(posix_files(), dir.dos() + "\\text\\new.ans").is_directory);
  EXPECT_EQ(look_up(posix_files(), "C:\\").path, "/");
  EXPECT_TRUE(look_up(posix_files(), "C:\\").is_directory);
}

TEST(DosNames, AMissingDirectoryOnThePathRaises76) {
  struct Case {
    std::vector<std::string> entries;
    std::string name;
  };
  // The last two cases have an entry of the right name that is a file. It cannot be walked
  // through, so it raises 76 just as a missing directory does, whether it is the last directory on
  // the path or an earlier one.
  const Case cases[] = {
      {{}, "NODIR\\X.TXT"},
      {{"TEXT/"}, "TEXT\\NODIR\\X.TXT"},
      {{"FILE.TXT"}, "FILE.TXT\\X.TXT"},
      {{"FILE.TXT"}, "FILE.TXT\\SUB\\X.TXT"},
  };
  for (const Case& c : cases) {
    const ShortDir dir;
    for (const std::string& entry : c.entries) dir.add(entry);
    EXPECT_EQ(raised_code([&] { look_up(posix_files(), dir.dos() + "\\" + c.name); }), 76)
        << c.name;
  }
}

TEST(DosNames, RelativeNamesStartAtTheWorkingDirectoryWhateverItsName) {
  const qfn::testing::ScratchDir scratch;
  // These directory names break the 8.3 rules by length and spaces. A relative name must work here
  // all the same, because those parts come from the host and not from the program.
  const std::string board = scratch.path() +
                            "/home/sysop/sbbs-3.20/Text Files Of The Board, Kept Here For Years/"
                            "And A Second Folder, With A Long Name";
  fs::create_directories(board + "/sub");
  qfn::testing::write_file(board + "/YEARLY.ANS", "");
  const InDirectory in(board);

  // The result is relative because the name lies within the working directory; the expected paths
  // turn absolute as soon as ".." leads out of it.
  EXPECT_EQ(look_up(posix_files(), "yearly.ans").path, "YEARLY.ANS");
  EXPECT_EQ(look_up(posix_files(), "c:Yearly.Ans").path, "YEARLY.ANS");
  EXPECT_EQ(look_up(posix_files(), "sub\\..\\new.txt").path, "new.txt");
  // Three steps up pass the second folder, the text folder and sbbs-3.20 and end in sysop, so the
  // name goes down into sbbs-3.20 again from there.
  EXPECT_EQ(look_up(posix_files(), "..\\..\\..\\sbbs-3.20").path,
            scratch.path() + "/home/sysop/sbbs-3.20");
  // The same file by its absolute name, long parts included. Since these spell out the working
  // directory, they are accepted, the look-up again gives a relative path, and the full name
  // equals that of the short form.
  std::string spelled_out = "C:" + board + "\\yearly.ans";
  std::replace(spelled_out.begin(), spelled_out.end(), '/', '\\');
  EXPECT_EQ(look_up(posix_files(), spelled_out).path, "YEARLY.ANS");
  EXPECT_EQ(parse_dos_name(posix_files(), spelled_out).full_name,
            parse_dos_name(posix_files(), "yearly.ans").full_name);
  EXPECT_EQ(raised_code([&] { look_up(posix_files(), "nodir\\x.txt"); }), 76);
  // The name's own part still has to follow the rules: being in a directory with a free-form name
  // does not relax them.
  EXPECT_EQ(raised_code([&] { look_up(posix_files(), "a+b"); }), 64);
  const DosPath path = parse_dos_name(posix_files(), "yearly.ans");
  // A full name may be longer than 129 characters when the excess comes from the working
  // directory, so code that uses full names must not assume a fixed size.
  EXPECT_GT(path.full_name.size(), 129u);
  EXPECT_TRUE(path.full_name.ends_with("\\YEARLY.ANS")) << path.full_name;
}

TEST(DosNames, RelativeAndAbsoluteNamesOfOneFileShareTheFullName) {
  const ShortDir dir;
  dir.add("TEXT/");
  const InDirectory in(dir.path() + "/TEXT");
  // No yearly.ans is ever created in this test: the full names agree through their text alone, so
  // they can be compared before a file exists.
  const std::string full = parse_dos_name(posix_files(), "yearly.ans").full_name;
  EXPECT_EQ(full, upper_case(dir.dos()) + "\\TEXT\\YEARLY.ANS");
  EXPECT_EQ(parse_dos_name(posix_files(), dir.dos() + "\\text\\Yearly.Ans").full_name, full);
  EXPECT_EQ(parse_dos_name(posix_files(), "..\\TEXT\\YEARLY.ANS").full_name, full);
  EXPECT_EQ(parse_dos_name(posix_files(), ".\\yearly.ans").full_name, full);
  EXPECT_NE(parse_dos_name(posix_files(), "monthly.ans").full_name, full);
}

TEST(DosNames, AnUnreadableWorkingDirectoryRaises68ForRelativeNamesOnly) {
  const ShortDir dir;
  dir.add("GONE/");
  const InDirectory in(dir.path() + "/GONE");
  // The directory is removed while the process is in it, after which the host can no longer report
  // a path for it. This has to follow the change of directory above.
  fs::remove(dir.path() + "/GONE");
  EXPECT_EQ(raised_code([&] { parse_dos_name(posix_files(), "yearly.ans"); }), 68);
  // raised_code gives 0 when nothing was raised: an absolute name does not depend on the working
  // directory.
  EXPECT_EQ(raised_code([&] { parse_dos_name(posix_files(), dir.dos() + "\\YEARLY.ANS"); }), 0);
}

TEST(DosNames, PlainSpellingsAreTriedBeforeAnyListing) {
  struct Case {
    std::string name;
    NameUse use;
    std::string found;
    int listings;
  };
  // "monthly.ans" fails as spelled, in upper case and in lower case, so Monthly.Ans takes one
  // listing. A missing NEW.ANS also costs one when an existing file is wanted, since another
  // mixing of case could be there, but none as a new name. "Sbbs" is found by the upper-case try
  // without a listing.
  const Case cases[] = {
      {"C:\\SBBS\\TEXT\\TRNYRLY.ANS", NameUse::existing, "/SBBS/TEXT/TRNYRLY.ANS", 0},
      {"yearly.ans", NameUse::existing, "yearly.ans", 0},
      {"YEARLY.ANS", NameUse::existing, "yearly.ans", 0},
      {"C:\\sbbs\\text\\trnyrly.ans", NameUse::existing, "/SBBS/TEXT/TRNYRLY.ANS", 0},
      {"C:\\Sbbs\\Text\\TrnYrly.Ans", NameUse::existing, "/SBBS/TEXT/TRNYRLY.ANS", 0},
      {"monthly.ans", NameUse::existing, "Monthly.Ans", 1},
      {"C:\\SBBS\\TEXT\\NEW.ANS", NameUse::existing, "/SBBS/TEXT/NEW.ANS", 1},
      {"C:\\SBBS\\TEXT\\NEW.ANS", NameUse::new_name, "/SBBS/TEXT/NEW.ANS", 0},
      {"C:\\Sbbs\\Text\\new.ans", NameUse::new_name, "/SBBS/TEXT/new.ans", 0},
  };
  for (const Case& c : cases) {
    // A host for each case starts the listing count at zero.
    testing::MemoryFiles host;
    host.files["/SBBS/TEXT/TRNYRLY.ANS"] = "";
    host.files["/board/yearly.ans"] = "";
    host.files["/board/Monthly.Ans"] = "";
    EXPECT_EQ(look_up(host, c.name, c.use).path, c.found) << c.name;
    EXPECT_EQ(host.listings, c.listings) << c.name;
  }
}

TEST(DosNames, ARunListsEachDirectoryOnceAndStillFindsWhatItMadeSince) {
  testing::MemoryFiles host;
  host.files["/board/Yearly.Ans"] = "";
  // Shared by the four look-ups below, as in one run. The first lists the directory and the second
  // finds no match in that held listing.
  DirectoryListings listings;
  EXPECT_EQ(host_entry(host, listings, "yearly.ans", NameUse::existing).path, "Yearly.Ans");
  EXPECT_EQ(host_entry(host, listings, "TRNYRLY.ANS", NameUse::existing).path, "TRNYRLY.ANS");
  // Added after the listing was taken, so the held names lack it. "trnyrly.ans" still finds it
  // through the upper-case try, which asks the host directly.
  host.files["/board/TRNYRLY.ANS"] = "";
  EXPECT_EQ(host_entry(host, listings, "trnyrly.ans", NameUse::existing).path, "TRNYRLY.ANS");
  EXPECT_EQ(host_entry(host, listings, "TRNMON.ANS", NameUse::existing).path, "TRNMON.ANS");
  EXPECT_EQ(host.listings, 1);
}

TEST(DosNames, AFileIsFoundByItsOwnNameOnlyAndADirectoryAlsoByAnUnsharedAlias) {
  struct Case {
    std::vector<std::string> entries;  // under /board, the working directory
    std::string name;
    std::string found;  // under /board; "" when the lookup raises 76
  };
  // An alias counts for a directory if a single entry has it: "synchronet" cuts to SYNCHRON.ET,
  // but with "SynchroNet" beside it neither is chosen and 76 follows. "Synchron.Et" matches by its
  // own name in another letter case and so comes before the alias of "synchronet". Files get no
  // such help: for "yearly.ans" beside "yearly.ansi" the result is a new file.
  const Case cases[] = {
      {{"yearly.ans_2024"}, "yearly.ans", "yearly.ans"},
      {{"yearly.ans~"}, "yearly.ans", "yearly.ans"},
      {{"yearly.ansi"}, "yearly.ans", "yearly.ans"},
      {{"rnkshr.cfg~"}, "rnkshr.cfg", "rnkshr.cfg"},
      {{"trnyrly.ansi"}, "TRNYRLY.ANS", "TRNYRLY.ANS"},
      {{"TRNMON.ASC (copy)"}, "trnmon.asc", "trnmon.asc"},
      {{"trnmon.ans", "TRNMON.ANS~"}, "TRNMON.ANS", "trnmon.ans"},
      {{"vell.exe~"}, "vell.exe", "vell.exe"},
      {{"Yearly.Ans", "YEARLY.ANS"}, "yearly.ans", "YEARLY.ANS"},
      {{"Yearly.Ans", "YEARLY.ans"},
       "yearly.ans",
       "YEARLY.ans"},  // neither plain: the first in byte order
      {{"synchronet/x.txt"}, "SYNCHRON.ET\\X.TXT", "synchronet/x.txt"},
      {{"synchronet/x.txt"}, "SYNCHRON.ET\\NEW.TXT", "synchronet/NEW.TXT"},
      {{"synchronet/x.txt", "SynchroNet/y.txt"}, "SYNCHRON.ET\\X.TXT", ""},  // two: neither
      {{"Synchron.Et/x.txt", "synchronet/y.txt"}, "SYNCHRON.ET\\X.TXT", "Synchron.Et/x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MemoryFiles host;
    // Directories come into being through the files under them, so "synchronet/x.txt" is enough to
    // make synchronet a directory.
    for (const std::string& entry : c.entries) host.files["/board/" + entry] = "";
    if (c.found.empty()) {
      EXPECT_EQ(raised_code([&] { look_up(host, c.name); }), 76);
    } else {
      EXPECT_EQ(look_up(host, c.name).path, c.found);
    }
    // Each directory of the name's own parts at most once.
    EXPECT_LE(host.listings, static_cast<int>(std::count(c.name.begin(), c.name.end(), '\\')) + 1);
  }
}

// Lists every directory in the order given, not the byte order MemoryFiles
// lists in, as a real file system does.
struct ListedInOrder : testing::ForwardingFiles {
  explicit ListedInOrder(HostFiles& target, std::vector<std::string> listed)
      : ForwardingFiles(target), order(std::move(listed)) {}
  // The real call goes first so that its failure is passed on unchanged. On success the fixed
  // order replaces the names whichever directory was asked for, so this host suits tests with a
  // single directory.
  int list_directory(const char* path, std::vector<std::string>& names) override {
    const int result = ForwardingFiles::list_directory(path, names);
    if (result == 0) names = order;
    return result;
  }
  std::vector<std::string> order;
};

// None of them in a plain spelling of the name: of the letter-case variants
// in the listing, the first in byte order is taken, wherever the host lists
// it (first, last or between).
TEST(DosNames, OfSeveralLetterCaseVariantsTheFirstInByteOrderIsTaken) {
  // Capitals sort before small letters in byte order, so "YEarly.ans" comes before "Yearly.ans"
  // and both before "yEarly.Ans". The name looked up, "yeArly.ans", matches none of them as
  // spelled, in upper case or in lower case, which forces the listing.
  const std::vector<std::string> variants = {"Yearly.ans", "YEarly.ans", "yEarly.Ans"};
  for (std::size_t first = 0; first < variants.size(); ++first) {
    std::vector<std::string> order = variants;
    // Starting at 0, 1 and 2 puts "YEarly.ans" second, first and last in the listing, so taking
    // the first or the last match seen would fail in at least one round.
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(first), order.end());
    SCOPED_TRACE("listed from " + order.front());
    testing::MemoryFiles memory;
    for (const std::string& name : variants) memory.files["/board/" + name] = "";
    ListedInOrder host(memory, order);
    EXPECT_EQ(look_up(host, "yeArly.ans").path, "YEarly.ans");
  }
}

TEST(DosNames, OtherSpellingsOfTheFileUsedAreNamed) {
  struct Case {
    std::vector<std::string> entries;
    std::string name;
    std::string used;
    std::vector<std::string> others;
  };
  // "Yearly.Asc" is satisfied by the upper-case try, yet the lower-case file is still reported. In
  // the mixed case the others come from the listing, where "yearly.ans" is left out as a different
  // name. The others are bare names, even where the path used is absolute.
  const Case cases[] = {
      {{"yearly.asc"}, "yearly.asc", "yearly.asc", {}},
      {{"yearly.asc", "YEARLY.ASC"}, "yearly.asc", "yearly.asc", {"YEARLY.ASC"}},
      {{"yearly.asc", "YEARLY.ASC"}, "Yearly.Asc", "YEARLY.ASC", {"yearly.asc"}},
      {{"Yearly.Asc", "YEARLY.asc", "yearly.ans"}, "yearly.asc", "YEARLY.asc", {"Yearly.Asc"}},
      {{"TRNYRLY.ANS", "trnyrly.ans"},
       "C:\\BOARD\\TRNYRLY.ANS",
       "/board/TRNYRLY.ANS",
       {"trnyrly.ans"}},
      {{}, "trnyrly.ans", "trnyrly.ans", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MemoryFiles host;
    for (const std::string& entry : c.entries) host.files["/board/" + entry] = "";
    const HostEntry entry = look_up(host, c.name);
    EXPECT_EQ(entry.path, c.used);
    EXPECT_EQ(entry.other_spellings, c.others);
  }
}

TEST(DosNames, TheSpellingNoteNamesTheFileUsedAndTheOthers) {
  // The note shows the last part of the path without its directory, and the others in the order
  // the entry holds them.
  EXPECT_EQ(spelling_note("yearly.asc",
                          HostEntry{"/board/YEARLY.ASC", false, {"Yearly.Asc", "yearly.asc"}}),
            "yearly.asc: using YEARLY.ASC, not Yearly.Asc, yearly.asc (the same name in another "
            "letter case)");
  EXPECT_EQ(spelling_note("yearly.asc", HostEntry{"/board/yearly.asc", false, {}}), "");
}

// The host as an account of its own (uid 4141) sees it.
struct AsAnotherUser : testing::ForwardingFiles {
  // Makes the code under test take 4141 for the user it runs as, while the process stays root and
  // can still give links to other owners.
  uid_t user_id() override { return 4141; }
};

TEST(WrittenFile, FollowsTheLinksOfTheRunnerAndOfRootAnywhereOnThePathAndNoOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to other owners";
  const ShortDir dir;
  dir.add("menu/");
  dir.add("old/");
  // The old entry is removed first because create_symlink fails on a name that exists. lchown sets
  // the owner of the link itself, where chown would follow it and change the target.
  const auto link = [&](const std::string& name, const std::string& target, uid_t owner) {
    fs::remove(dir.path() + "/" + name);
    fs::create_symlink(target, dir.path() + "/" + name);
    EXPECT_EQ(lchown((dir.path() + "/" + name).c_str(), owner, owner), 0);
  };
  // Owner 4141 is the runner, 0 is root and 4242 a third account; an empty `reached` stands for
  // error 75. In the chain, "a" may be followed but leads to "b" of the third account, so the
  // check has to be made at each link and not just at the first. "../menu" is resolved from old/,
  // where the link lies. The dangling link gives its missing target as the file to create.
  const struct {
    std::string what;
    std::function<void()> lay_out;
    std::string written;
    std::string reached;
  } cases[] = {
      {"the runner's directory link", [&] { link("board", "menu", 4141); }, "board/T.ANS",
       "menu/T.ANS"},
      {"root's directory link", [&] { link("board", dir.path() + "/menu", 0); }, "board/T.ANS",
       "menu/T.ANS"},
      {"a third account's directory link", [&] { link("board", "menu", 4242); }, "board/T.ANS", ""},
      {"a third account's file link", [&] { link("T.ANS", "menu/T.ANS", 4242); }, "T.ANS", ""},
      {"the runner's link to a third account's",
       [&] {
         link("a", "b", 4141);
         link("b", "menu", 4242);
       },
       "a/T.ANS", ""},
      {"a relative target that climbs", [&] { link("old/up", "../menu", 4141); }, "old/up/T.ANS",
       "menu/T.ANS"},
      {"a dangling link of the runner's", [&] { link("N.ANS", "menu/NEW.ANS", 4141); }, "N.ANS",
       "menu/NEW.ANS"},
  };
  AsAnotherUser host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.lay_out();
    const std::string path = dir.path() + "/" + c.written;
    if (c.reached.empty()) {
      EXPECT_EQ(raised_code([&] { written_place(host, path); }), 75);
    } else {
      // The path compared is the one with the links resolved. The temporary place closes its
      // directory at the end of this statement.
      EXPECT_EQ(written_place(host, path).path, dir.path() + "/" + c.reached);
    }
    // Removes the links of this case, so that a leftover cannot lead the next one elsewhere. Names
    // that were not made are no error, and removing a link leaves its target, so menu/ and old/
    // serve all the cases.
    for (const char* name : {"board", "T.ANS", "a", "b", "old/up", "N.ANS"})
      fs::remove(dir.path() + "/" + name);
  }
}

}  // namespace
}  // namespace qfn
