// The installed program and its documents: `cmake --install` of this build
// tree into a scratch prefix, the installed drune run from another directory,
// the man page and the XScreenSaver settings entry well formed; and a
// packager's configuration that needs neither the test libraries nor -Werror.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "host/options.h"
#include "gfx/png.h"

#if !defined(DRUNE_BUILD_DIR) || !defined(DRUNE_CMAKE) || !defined(DRUNE_CMAKE_GENERATOR)
#error "the install tests need the build tree and the cmake that made it"
#endif

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

struct Shell {
  int status = -1;
  std::string out;  // standard output and error
};

Shell Sh(const std::string& command) {
  Shell r;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

bool Have(const std::string& tool) { return Sh("command -v " + tool).status == 0; }

// The long options that --help lists at the start of its lines ("--idle" of "--idle[=MINUTES]").
std::vector<std::string> HelpOptions() {
  std::vector<std::string> names;
  static const std::regex option(R"(^  (--[a-z-]+))");
  for (const std::string& line : Lines(host::HelpText())) {
    std::smatch m;
    if (std::regex_search(line, m, option)) names.push_back(m[1]);
  }
  return names;
}

class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new fs::path(TempDir() / "prefix");
    install_ = new Shell(Sh(std::string(DRUNE_CMAKE) + " --install " + Q(DRUNE_BUILD_DIR) +
                            " --prefix " + Q(*prefix_)));
  }
  static void TearDownTestSuite() {
    delete prefix_;
    delete install_;
  }
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out; }

  static fs::path* prefix_;
  static Shell* install_;
};

fs::path* InstalledTree::prefix_ = nullptr;
Shell* InstalledTree::install_ = nullptr;

TEST_F(InstalledTree, ProgramRunsFromAnotherDirectory) {
  const fs::path drune = *prefix_ / "bin" / "drune";
  struct stat st {};
  ASSERT_EQ(stat(drune.c_str(), &st), 0) << install_->out;
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  // A user's run: in a directory of its own, away from the source and build
  // trees, with the default Windows directory under a fresh HOME and no display.
  const fs::path work = TempDir();
  const fs::path home = TempDir();
  const std::string env = "cd " + Q(work) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u " +
                          "XDG_CONFIG_HOME HOME=" + Q(home) + " " + Q(drune);
  EXPECT_EQ(Sh(env + " --version").out, "drune 0.1.0\n");

  const Shell saver = Sh(env + " --max-ms=3000 --shot=saver.png --dump /s");
  EXPECT_EQ(saver.status, 3) << saver.out;
  EXPECT_NE(SaverLine(saver.out), "") << saver.out;
  EXPECT_TRUE(fs::exists(home / ".config" / "drune")) << "the default Windows directory";
  // The artwork is in the program: the tiles' screen has more than one colour.
  std::string error;
  const auto shot = platform::ReadPng(work / "saver.png", error);
  ASSERT_TRUE(shot.has_value()) << error;
  bool varied = false;
  for (int y = 0; y < shot->Height() && !varied; y += 7)
    for (int x = 0; x < shot->Width() && !varied; x += 7) varied = shot->At(x, y) != shot->At(0, 0);
  EXPECT_TRUE(varied) << "the saver drew nothing";

  // The configuration dialog, whose text needs fonts from fontconfig.
  const Shell config = Sh(env + " --max-ms=500 --dump /c");
  EXPECT_EQ(config.status, 3) << config.out;
  EXPECT_NE(Dialog(config.out, 2003), "") << config.out;
}

TEST_F(InstalledTree, ManPageIsWellFormedAndDocumentsEveryOption) {
  const fs::path page = *prefix_ / "share" / "man" / "man1" / "drune.1";
  const std::string source = ReadFile(page);
  ASSERT_EQ(source.rfind(".TH DRUNE 1 ", 0), 0u) << "no title line in " << page;

  // The text as a reader sees it: through groff where it is installed, else the
  // source with its escaped hyphens made plain.
  std::string text;
  if (Have("groff")) {
    const Shell warnings = Sh("groff -man -Tutf8 -ww -z " + Q(page));
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.out, "") << "groff warns about the man page";
    text = Sh("groff -man -Tascii -P-cbou " + Q(page)).out;
    if (Have("man")) {
      EXPECT_EQ(Sh("MANWIDTH=80 man -l " + Q(page) + " >/dev/null").status, 0);
    }
  } else {
    std::printf("note: groff is not installed; the man page is checked as source only\n");
    text = std::regex_replace(source, std::regex(R"(\\-)"), "-");
  }

  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "MODES", "OPTIONS",
                              "SAVER-DAEMON OPTIONS", "IDLE WATCH", "SCRIPTS", "EXIT STATUS",
                              "FILES", "ENVIRONMENT", "EXAMPLES", "XSCREENSAVER", "SEE ALSO"}) {
    EXPECT_NE(source.find(std::string("\n.SH ") + section + "\n"), std::string::npos)
        << "no section " << section;
  }
  // Every option of --help, the saver-daemon options, the script commands,
  // the exit statuses and the settings files.
  std::vector<std::string> words = HelpOptions();
  EXPECT_GE(words.size(), 10u) << "the options of --help were not found";
  for (const char* w : {"-root", "--window-id", "-fps", "XSCREENSAVER_WINDOW", "wait MS",
                        "keydown KEY", "moveby DX DY", "deactivate", "echo TEXT", "CONTROL.INI",
                        "WIN.INI", "ScreenSaveActive", "ScreenSaveTimeOut", "xautolock",
                        "xss-lock", "drune -root"})
    words.push_back(w);
  for (const std::string& w : words) EXPECT_NE(text.find(w), std::string::npos) << w;
  const std::string exits = text.substr(text.find("EXIT STATUS"));
  for (int status = 0; status <= 5; ++status) {
    EXPECT_TRUE(std::regex_search(exits, std::regex("\\n +" + std::to_string(status) + " +[A-Z]")))
        << "exit status " << status;
  }
}

TEST_F(InstalledTree, SettingsEntryIsWellFormedXml) {
  const fs::path entry = *prefix_ / "share" / "xscreensaver" / "config" / "drune.xml";
  const std::string xml = ReadFile(entry);
  ASSERT_FALSE(xml.empty()) << "no " << entry;
  if (Have("xmllint")) {
    const Shell lint = Sh("xmllint --noout " + Q(entry));
    EXPECT_EQ(lint.status, 0) << lint.out;
    EXPECT_EQ(lint.out, "");
  } else {
    std::printf("note: xmllint is not installed; the entry is checked by its structure only\n");
  }
  // The program's name (the installed program's), its label, the command
  // line XScreenSaver gives it, and a description.
  EXPECT_TRUE(std::regex_search(xml, std::regex(R"(^<\?xml version="1.0"[^>]*\?>)")));
  EXPECT_TRUE(
      std::regex_search(xml, std::regex(R"(\n<screensaver name="drune" _label="Drune!">)")));
  EXPECT_TRUE(fs::exists(*prefix_ / "bin" / "drune"));
  EXPECT_NE(xml.find("<command arg=\"-root\"/>"), std::string::npos);
  const std::smatch description = [&] {
    std::smatch m;
    std::regex_search(xml, m, std::regex(R"(<_description>([^<]*)</_description>)"));
    return m;
  }();
  ASSERT_FALSE(description.empty()) << "no description";
  EXPECT_GT(description[1].length(), 40);
  EXPECT_TRUE(std::regex_search(xml, std::regex(R"(</screensaver>\s*$)")));
}

// The lock's PAM service lands where libpam looks, below the prefix's
// configuration directory (etc; /etc for a packager's /usr).
TEST_F(InstalledTree, PamServiceIsInstalled) {
  const std::string service = ReadFile(*prefix_ / "etc" / "pam.d" / "drune");
  EXPECT_EQ(service, ReadFile(fs::path(DRUNE_SOURCE_DIR) / "share" / "pam.d" / "drune"));
  EXPECT_NE(service.find("\n@include common-auth\n"), std::string::npos) << service;
}

// A packager's configuration: without tests it must not look for GoogleTest
// or Google Benchmark (they are made impossible to find here), and it builds
// without -Werror and installs nothing of the tests. With tests, the same
// configuration fails, which shows that the libraries really were hidden.
TEST(PackagerBuild, NeedsNeitherTestLibrariesNorWerror) {
  struct Case {
    const char* testing;
    bool configures;
  } cases[] = {{"OFF", true}, {"ON", false}};
  for (const Case& c : cases) {
    const fs::path tree = TempDir() / "packager";
    const Shell configure = Sh(std::string(DRUNE_CMAKE) + " -S " + Q(DRUNE_SOURCE_DIR) + " -B " +
                               Q(tree) + " -G " + Q(DRUNE_CMAKE_GENERATOR) +
                               " -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=" + c.testing +
                               " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
                               " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON");
    EXPECT_EQ(configure.status == 0, c.configures) << configure.out;
    if (!c.configures) continue;
    const std::string commands = ReadFile(tree / "compile_commands.json");
    ASSERT_NE(commands.find("main.cpp"), std::string::npos) << "no drune program in the build";
    // -Werror=format-security and the like come from the packager's own flags.
    EXPECT_FALSE(std::regex_search(commands, std::regex("-Werror(?!=)"))) << "warnings are errors";
    EXPECT_EQ(commands.find(DRUNE_SOURCE_DIR "/tests/"), std::string::npos);
    EXPECT_EQ(commands.find(DRUNE_SOURCE_DIR "/bench/"), std::string::npos);
    EXPECT_FALSE(fs::exists(tree / "CTestTestfile.cmake"));
  }
}

}  // namespace
}  // namespace drune::e2e
