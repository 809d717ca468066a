// Tests of the configuration menu: the frame, leaving, saving, a renamed reader put back.
#include "truncator/configuration_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "testing/fake_terminal.h"
#include "testing/test_support.h"
#include "truncator/settings.h"

namespace qfn {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::write_file;

const std::string kDefaultFile =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 "
    "\r\nNP\r\nTRNMON.ANS\r\nTRNMON.ASC\r\nTRNYRLY.ANS\r\nTRNYRLY.ASC\r\n";

// The menu run in a scratch board whose command interpreter (COMSPEC) only
// notes each command line it is given, one a line, in `commands`.
class ConfigurationMenu : public ::testing::Test {
 protected:
  ConfigurationMenu() : comspec_("COMSPEC", dir_.file("interpreter")) {
    write_file(dir_.file("interpreter"),
               "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" + dir_.file("commands") + "'\n");
    chmod(dir_.file("interpreter").c_str(), 0755);
    write_file(dir_.file("rnkshr.cfg"), kDefaultFile);
    write_file(dir_.file("vs.qfn"), "the reader");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    auto fake = std::make_unique<testing::FakeTerminal>();
    terminal_ = fake.get();
    rt_.terminal = std::move(fake);
    rt_.module_name = "RNKSHR  ";
  }
  ~ConfigurationMenu() override { std::filesystem::current_path(old_cwd_); }

  int run(const std::string& typed) {
    terminal_->type(typed);
    return run_program(rt_, [this](Runtime& r) {
      Settings settings = load_settings(r.files);
      configuration_menu(r, settings);
    });
  }
  std::string commands() const {
    return file_exists(dir_.file("commands")) ? read_file(dir_.file("commands")) : "";
  }

  testing::ScratchDir dir_;
  testing::ScopedVariable comspec_;
  std::filesystem::path old_cwd_;
  Runtime rt_;
  testing::FakeTerminal* terminal_;
};

TEST_F(ConfigurationMenu, PaintsTheFrameThroughTheReaderThenLeavesWithoutSaving) {
  EXPECT_EQ(run("Q\rN"), 0);
  EXPECT_EQ(commands(),
            "/C rename vs.qfn vell.exe\n/C vell.exe qfnbox.vls\n/C rename vell.exe vs.qfn\n");
  EXPECT_EQ(read_file(dir_.file("rnkshr.cfg")), kDefaultFile);
  EXPECT_EQ(terminal_->keys_read, 3u);
  EXPECT_EQ(rt_.console.image.at(1, 1).ch, 'T');  // "Thanks for using"
}

TEST_F(ConfigurationMenu, SavesTheChangedSettingsWhenAskedTo) {
  // 1 and Enter open the pause question, N answers it, Q and Enter open the leave box, Y saves.
  EXPECT_EQ(run("1\rNQ\rY"), 0);
  // The first three characters, " 1 ", are the only ones to change.
  EXPECT_EQ(read_file(dir_.file("rnkshr.cfg")), " 0 " + kDefaultFile.substr(3));
}

// A start cut short earlier left the reader renamed: it gets its stored
// name back before the frame is painted.
TEST_F(ConfigurationMenu, AReaderLeftRenamedIsPutBackFirst) {
  // The script renames nothing, so only the menu's own rename can bring the name back.
  std::filesystem::rename(dir_.file("vs.qfn"), dir_.file("vell.exe"));
  EXPECT_EQ(run("Q\rN"), 0);
  EXPECT_TRUE(file_exists(dir_.file("vs.qfn")));
  EXPECT_FALSE(file_exists(dir_.file("vell.exe")));
}

// With the real interpreter the reader comes back under the spelling it
// was stored in, whatever its letter case.
class ReaderSpelling : public ConfigurationMenu,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(ReaderSpelling, IsKeptAfterTheFrameIsPainted) {
  testing::ScopedVariable interpreter("COMSPEC", testing::bin_path("qfncmd"));
  std::filesystem::rename(dir_.file("vs.qfn"), dir_.file(GetParam()));
  EXPECT_EQ(run("Q\rN"), 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "rnkshr.cfg" && name != "interpreter") names.push_back(name);
  }
  EXPECT_EQ(names, std::vector<std::string>{GetParam()});
  EXPECT_EQ(read_file(dir_.file(GetParam())), "the reader");
}

INSTANTIATE_TEST_SUITE_P(Spellings, ReaderSpelling,
                         ::testing::Values("vs.qfn", "VS.QFN", "Vs.Qfn", "vS.qFN"),
                         [](const auto& param_info) {
                           std::string name;
                           for (const char ch : std::string(param_info.param))
                             name += ch == '.' ? '_' : ch;
                           return name;
                         });

}  // namespace
}  // namespace qfn
