// Tests of the screen hand-over: its bytes, its private file, write-back, links, signals.
#include "console/screen_handover.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/forwarding_files.h"
#include "testing/memory_files.h"
#include "testing/test_support.h"

namespace qfn {
namespace {

using testing::ScratchDir;

// The bytes i * 7 and i * 13 are cut to eight bits (cell 37 gets character 259 - 256 = 3), so
// neighbouring cells differ and a shifted or swapped byte shows. Row 25 and column 81 are the
// highest values a decoded screen may hold, and the generation has four different bytes, so a
// wrong byte order shows too.
HandedScreen sample_screen() {
  HandedScreen screen;
  for (std::size_t i = 0; i < screen.image.cells.size(); ++i) {
    screen.image.cells[i] =
        Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)};
  }
  screen.image.row = 25;
  screen.image.column = 81;
  screen.full_screen = true;
  screen.generation = 0xDEADBEEF;
  return screen;
}

using qfn::testing::ScopedVariable;

TEST(ScreenHandover, EncodedScreenDecodesToTheSame) {
  const std::optional<TerminalFindings> findings[] = {
      std::nullopt, TerminalFindings{true, true, false}, TerminalFindings{false, false, true},
      TerminalFindings{false, true, false}};
  for (const auto& found : findings) {
    HandedScreen screen = sample_screen();
    screen.findings = found;
    const std::string bytes = encode_screen(screen);
    EXPECT_EQ(bytes.size(), kHandoverFileSize);
    // The number is for the failure message only, -1 standing for no findings; it is not the value
    // of the byte in the file.
    EXPECT_EQ(decode_screen(bytes), screen)
        << (found ? found->utf8 * 1 + found->repeat_works * 2 + found->latin1 * 4 : -1);
  }
}

TEST(ScreenHandover, DamagedBytesReadAsNone) {
  const std::string good = encode_screen(sample_screen());
  // The position damages sit just outside the accepted ranges: the sample's own row 25 and column
  // 81 decode, 26 and 82 must not. Of the findings bytes, 8 and 2 both lack the bit 1 that 11 = 8
  // + 2 + 1 has, so 11 is refused for its combination.
  const std::function<void(std::string&)> damages[] = {
      [](std::string& b) { b.pop_back(); }, [](std::string& b) { b.push_back('x'); },
      [](std::string& b) { b.clear(); },    [](std::string& b) { b[0] = 'q'; },
      [](std::string& b) { b[7] = '2'; },  // an earlier layout
      [](std::string& b) { b[12] = 0; },  // row 0
      [](std::string& b) { b[12] = 26; },  // row 26
      [](std::string& b) { b[13] = 0; },  // column 0
      [](std::string& b) { b[13] = 82; },  // column 82
      [](std::string& b) { b[14] = 2; },  // full-screen flag
      [](std::string& b) { b[4015] = 16; },  // an unknown finding
      [](std::string& b) { b[4015] = 8; },  // findings without their known bit
      [](std::string& b) { b[4015] = 11; },  // UTF-8 and Latin-1 at once
      [](std::string& b) { b[4015] = 2; },  // findings without their known bit
  };
  for (std::size_t i = 0; i < std::size(damages); ++i) {
    // Each damage gets a fresh copy, so it is the only thing wrong with the bytes; the index in
    // the message counts from 0, which makes row 0 damage 5.
    std::string bytes = good;
    damages[i](bytes);
    EXPECT_FALSE(decode_screen(bytes)) << "damage " << i;
  }
}

TEST(ScreenHandover, ParentFileIsPrivateReadableAndRemoved) {
  ScratchDir dir;
  ScopedVariable tmp("TMPDIR", dir.path());
  const auto file = create_handover_file(posix_files(), sample_screen());
  ASSERT_TRUE(file);
  // rfind with position 0 finds the text only at the very start, so this tells that the file lies
  // directly under TMPDIR's directory.
  EXPECT_EQ(file->path.rfind(dir.path() + "/", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(file->path.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_handover_file(posix_files(), *file), sample_screen());
  remove_handover_file(posix_files(), *file);
  EXPECT_FALSE(testing::file_exists(file->path));
}

// The whole lending, parent and child, on a host held in memory: nothing
// of it touches the disk.
TEST(ScreenHandover, ParentAndChildMeetOnAnyHost) {
  testing::MemoryFiles host;
  // TMPDIR is read from the real environment even with a host in memory, so the directory has to
  // exist under the same name in that host.
  host.directories.insert("/tmp");
  ScopedVariable tmp("TMPDIR", "/tmp");
  const auto file = create_handover_file(host, sample_screen());
  ASSERT_TRUE(file);
  ASSERT_EQ(host.files.size(), 1u);
  {
    ScopedVariable named(kScreenVariable, file->path);
    const auto origin = handed_screen_from_environment(host);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->screen, sample_screen());
    HandedScreen back = origin->screen;
    // The higher generation is how a parent knows that the child wrote back; the changed cell
    // shows that the contents came along with it.
    back.generation += 1;
    back.image.at(1, 1) = Cell{'X', 0x1F};
    ASSERT_TRUE(write_handover_file(host, origin->file, back));
  }
  // The parent reads with the device and inode noted at creation, so this succeeds only if the
  // write-back kept the same file instead of putting a new one in its place.
  const auto back = read_handover_file(host, *file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->generation, sample_screen().generation + 1);
  EXPECT_EQ(back->image.at(1, 1), (Cell{'X', 0x1F}));
  remove_handover_file(host, *file);
  EXPECT_TRUE(host.files.empty());
  // Creating, the child's read, the write-back and the parent's read each open the file, and each
  // has to close it again.
  EXPECT_EQ(host.open_handles(), 0);
}

TEST(ScreenHandover, AFileThatCannotBeFilledIsNotLent) {
  testing::MemoryFiles host;
  host.directories.insert("/tmp");
  host.space = 100;  // less than one screen
  ScopedVariable tmp("TMPDIR", "/tmp");
  // The write comes back short, so create_handover_file closes the descriptor and removes the file
  // it had already made; the two checks below look for leftovers of both.
  EXPECT_FALSE(create_handover_file(host, sample_screen()));
  EXPECT_TRUE(host.files.empty());
  EXPECT_EQ(host.open_handles(), 0);
}

// The file as a child meets it: named in its environment.
HandoverFile handed_file(const std::string& path) {
  ScopedVariable variable(kScreenVariable, path);
  const auto origin = handed_screen_from_environment(posix_files());
  // If the file is refused, device and inode stay 0, which a test can check before it relies on
  // the identity.
  return origin ? origin->file : HandoverFile{path};
}

TEST(ScreenHandover, WriteBackReplacesButNeverCreates) {
  ScratchDir dir;
  const std::string path = dir.file("screen");
  testing::write_file(path, encode_screen(sample_screen()));
  const HandoverFile file = handed_file(path);
  std::remove(path.c_str());
  HandedScreen screen = sample_screen();
  // The open asks for writing without O_CREAT, so a missing file makes it fail and nothing appears
  // under the name.
  EXPECT_FALSE(write_handover_file(posix_files(), file, screen));
  EXPECT_FALSE(testing::file_exists(path));

  testing::write_file(path, encode_screen(sample_screen()));
  // The file was made anew, so its identity is taken again, and before the extra bytes go in: a
  // file of the wrong length would not be accepted as handed over.
  const HandoverFile longer = handed_file(path);
  testing::write_file(path,
                      encode_screen(sample_screen()) + std::string(100, 'z'));  // the same file
  screen.generation = 2;
  // The size differs from one screen, so the file is emptied before the write. Otherwise the 100
  // extra bytes would remain behind the new screen and the read would take the file as damaged.
  ASSERT_TRUE(write_handover_file(posix_files(), longer, screen));
  EXPECT_EQ(read_handover_file(posix_files(), longer), screen);
}

// A write-back of a screen over one of its size writes over it in place:
// emptying the file first would have the file system write it to disk.
TEST(ScreenHandover, WriteBackOverAScreenOfItsSizeDoesNotEmptyTheFileFirst) {
  testing::MemoryFiles memory;
  struct CountingFiles : testing::ForwardingFiles {
    using ForwardingFiles::ForwardingFiles;
    int truncations = 0;
    int truncate(int fd, off_t length) override {
      ++truncations;
      return ForwardingFiles::truncate(fd, length);
    }
  } host(memory);
  memory.directories.insert("/tmp");
  ScopedVariable tmp("TMPDIR", "/tmp");
  const auto file = create_handover_file(host, sample_screen());
  ASSERT_TRUE(file);
  HandedScreen back = sample_screen();
  back.generation += 1;
  // The last cell of the screen changes, so the comparison below also covers the end of what was
  // written in place.
  back.image.at(25, 80) = Cell{'Z', 0x4E};
  ASSERT_TRUE(write_handover_file(host, *file, back));
  EXPECT_EQ(host.truncations, 0);
  EXPECT_EQ(read_handover_file(host, *file), back);
  remove_handover_file(host, *file);
}

// What another user could put under the name while the child runs, where
// the temporary directory is shared: none of it is read or written.
TEST(ScreenHandover, AFileSwappedInUnderTheNameIsLeftAlone) {
  ScratchDir dir;
  const std::string path = dir.file("screen");
  const std::string victim = dir.file("victim");
  testing::write_file(path, encode_screen(sample_screen()));
  const HandoverFile file = handed_file(path);
  // Kept under another name, so no new file can get its inode number.
  ASSERT_EQ(link(path.c_str(), dir.file("kept").c_str()), 0);
  HandedScreen later = sample_screen();
  // The other contents are a valid screen that differs from the sample, so a refusal cannot come
  // from damage, and an unwanted write to the victim would show.
  later.generation = 9;
  // Each swap meets a different guard in open_handover: O_NOFOLLOW fails on the symlink, the
  // device and inode comparison turns down the other file, and with O_NONBLOCK the FIFO either
  // fails to open for writing without a reader or opens for reading and is refused as not regular.
  const std::vector<std::pair<std::string, std::function<void()>>> swaps = {
      {"a symlink to another file", [&] { ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); }},
      {"another regular file", [&] { testing::write_file(path, encode_screen(later)); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
  };
  for (const auto& [what, swap] : swaps) {
    SCOPED_TRACE(what);
    testing::write_file(victim, encode_screen(later));
    // Removing a symlink takes away the link and not its target, so the victim outlives the first
    // round.
    std::remove(path.c_str());
    swap();
    EXPECT_FALSE(write_handover_file(posix_files(), file, sample_screen()));
    EXPECT_FALSE(read_handover_file(posix_files(), file));
    EXPECT_EQ(testing::read_file(victim), encode_screen(later));
  }
  std::remove(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ScopedVariable variable(kScreenVariable, path);
  // A starting child has no earlier identity to compare with, so here the check for a regular file
  // alone has to refuse the FIFO.
  EXPECT_FALSE(handed_screen_from_environment(posix_files()));  // and does not wait for a writer
}

// A link is not followed even where it leads to the very file that was
// handed over: the name is the link's, not the file's.
TEST(ScreenHandover, ASymlinkUnderTheNameIsNeverFollowed) {
  ScratchDir dir;
  const std::string real = dir.file("screen");
  const std::string link = dir.file("link");
  testing::write_file(real, encode_screen(sample_screen()));
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  {
    ScopedVariable variable(kScreenVariable, link);
    EXPECT_FALSE(handed_screen_from_environment(posix_files()));
  }
  HandoverFile through_link = handed_file(real);
  // With inode 0 the refusals below would follow from a mismatch and prove nothing about links.
  ASSERT_NE(through_link.inode, 0u);
  // The identity is that of the real file, so following the link would pass the device and inode
  // check; only O_NOFOLLOW can refuse it.
  through_link.path = link;
  EXPECT_FALSE(read_handover_file(posix_files(), through_link));
  HandedScreen later = sample_screen();
  later.generation = 9;
  EXPECT_FALSE(write_handover_file(posix_files(), through_link, later));
  EXPECT_EQ(testing::read_file(real), encode_screen(sample_screen()));
}

TEST(ScreenHandover, EnvironmentNamesTheHandedScreen) {
  ScratchDir dir;
  const std::string path = dir.file("screen");
  testing::write_file(path, encode_screen(sample_screen()));
  {
    ScopedVariable variable(kScreenVariable, path);
    const auto origin = handed_screen_from_environment(posix_files());
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->file.path, path);
    EXPECT_EQ(origin->screen, sample_screen());
  }
  testing::write_file(path, "QFNSCRN1 short");
  {
    ScopedVariable variable(kScreenVariable, path);
    EXPECT_FALSE(handed_screen_from_environment(posix_files()));
  }
  ScopedVariable variable(kScreenVariable, dir.file("missing"));
  EXPECT_FALSE(handed_screen_from_environment(posix_files()));
}

TEST(ScreenHandover, TerminatingSignalRemovesThePendingFile) {
  ScratchDir dir;
  ScopedVariable tmp("TMPDIR", dir.path());
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto file = create_handover_file(posix_files(), sample_screen());
    // The path goes to the parent before the signal, since the child cannot report anything
    // afterwards. _exit leaves without running the exit handlers and buffer flushes inherited from
    // the test process.
    if (!file || write(report[1], file->path.c_str(), file->path.size()) < 0) _exit(2);
    kill(getpid(), SIGTERM);
    // Reached only if the signal did not end the process; the parent then sees a normal exit and
    // fails the WIFSIGNALED check.
    _exit(0);
  }
  // With its own write end open, the parent would wait forever in read if the child ended without
  // writing; closed, the read returns 0.
  close(report[1]);
  char buffer[4096];
  const ssize_t got = read(report[0], buffer, sizeof buffer);
  close(report[0]);
  int status = 0;
  // The path arrives while the file may still exist, so the parent waits for the child's end
  // before it looks for the file.
  waitpid(child, &status, 0);
  ASSERT_GT(got, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(testing::file_exists(std::string(buffer, static_cast<std::size_t>(got))));
}

}  // namespace
}  // namespace qfn
