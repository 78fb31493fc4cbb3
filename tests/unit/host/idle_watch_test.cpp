// The idle watch's settings from WIN.INI and the command line of its saver runs.
// (The watch itself runs against a real X server in tests/e2e/idle_test.cpp.)
#include "host/idle_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"

namespace fs = std::filesystem;
using drune::host::HostEnvironment;
using drune::host::IdleSettings;
using drune::host::kDefaultIdleSeconds;
using drune::host::ParseHostOptions;
using drune::host::ReadIdleSettings;
using drune::host::SaverArguments;

namespace {

class IdleSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "drune-idle-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    windir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(windir_, ec);
  }
  fs::path windir_;
};

TEST_F(IdleSettingsTest, ReadFromWinIniWithTheProfileRules) {
  const IdleSettings byDefault{true, kDefaultIdleSeconds};
  struct Case {
    const char* ini;
    IdleSettings expected;
  } cases[] = {
      {nullptr, byDefault},  // no WIN.INI at all
      {"", byDefault},
      {"[desktop]\nScreenSaveTimeOut=5\n", byDefault},
      {"[windows]\nScreenSaveActive=1\nScreenSaveTimeOut=300\n", {true, 300}},
      {"[Windows]\r\n screensaveactive = 1 \r\nSCREENSAVETIMEOUT= 2\r\n", {true, 2}},
      {"[windows]\nScreenSaveActive=0\nScreenSaveTimeOut=60\n", {false, 60}},
      {"[windows]\nScreenSaveActive=no\n", {false, kDefaultIdleSeconds}},  // "no" reads as 0
      {"[windows]\nScreenSaveActive=2\n", byDefault},
      {"[windows]\nScreenSaveTimeOut=90s\n", {true, 90}},  // leading digits count
      {"[windows]\nScreenSaveTimeOut=0\n", byDefault},     // 0 cannot mean "at once"
      {"[windows]\nScreenSaveTimeOut=-30\n", byDefault},
      {"[windows]\nScreenSaveTimeOut=soon\n", byDefault},
      {"[windows]\nScreenSaveTimeOut=65535\n", {true, 65535}},
      {"[windows]\nScreenSaveTimeOut=\n", byDefault},
  };
  for (const Case& c : cases) {
    const fs::path ini = windir_ / "WIN.INI";
    fs::remove(ini);
    if (c.ini != nullptr) std::ofstream(ini, std::ios::binary) << c.ini;
    EXPECT_EQ(ReadIdleSettings(windir_), c.expected) << (c.ini ? c.ini : "(no file)");
  }
  // Reading never writes: no WIN.INI appears where there was none.
  fs::remove(windir_ / "WIN.INI");
  ReadIdleSettings(windir_);
  EXPECT_FALSE(fs::exists(windir_ / "WIN.INI"));
}

TEST(IdleSaverArguments, PassOnWhatMakesSenseForEachRun) {
  const HostEnvironment env{":0", std::nullopt, std::nullopt, "/home/u"};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> saver;
  } cases[] = {
      {{"--idle"}, {"--backend=sdl", "--windir=/home/u/.config/drune", "--", "/s"}},
      {{"--idle=3", "--windir=w", "--screen=800x600", "--trace=t.txt", "--trace-gdi",
        "--cursor=1,2", "--pen", "--shot=s.png", "--dump"},
       {"--backend=sdl", "--windir=w", "--screen=800x600", "--trace=t.txt", "--trace-gdi",
        "--cursor=1,2", "--pen", "--shot=s.png", "--dump", "--", "/s"}},
      {{"--backend=sdl", "--idle", "--windir=/a b"},
       {"--backend=sdl", "--windir=/a b", "--", "/s"}},
      {{"--idle", "-fps", "--windir=w"}, {"--backend=sdl", "--windir=w", "--fps", "--", "/s"}},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseHostOptions(c.args, env);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(SaverArguments(parsed.options), c.saver) << c.args.back();
  }
}

}  // namespace
