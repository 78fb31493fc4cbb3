// The idle watch's settings from WIN.INI, its idle sources, and the command
// line of its saver runs.
// (The watch itself runs against a real X server in tests/e2e/idle_test.cpp and
// a real Wayland compositor in tests/e2e/wayland_idle_test.cpp.)
#include "host/idle_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"

namespace fs = std::filesystem;
using drune::host::BackendKind;
using drune::host::HostEnvironment;
using drune::host::IdleMilliseconds;
using drune::host::IdleSettings;
using drune::host::kDefaultIdleSeconds;
using drune::host::kMaxIdleMs;
using drune::host::ParseHostOptions;
using drune::host::ReadIdleSettings;
using drune::host::SaverArguments;
using drune::host::SaverDisplay;
using drune::host::SaverRun;
using drune::host::IdleSource;
using drune::host::IdleSources;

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
  const HostEnvironment x{":0", std::nullopt, std::nullopt, "/home/u"};
  const HostEnvironment wayland{":0", "wayland-1", std::nullopt, "/home/u"};
  using enum SaverDisplay;
  struct Case {
    std::vector<std::string> args;
    SaverDisplay display;
    std::vector<std::string> saver;
    BackendKind backend;  // what the saver's own parse makes of it
    SaverRun run = SaverRun::Idle;
  } cases[] = {
      {{"--idle"}, X, {"--backend=sdl", "--windir=/home/u/.config/drune", "--", "/s"},
       BackendKind::Sdl},
      {{"--idle=3", "--windir=w", "--screen=800x600", "--trace=t.txt", "--trace-gdi",
        "--cursor=1,2", "--pen", "--shot=s.png", "--dump"},
       X,
       {"--backend=sdl", "--windir=w", "--screen=800x600", "--trace=t.txt", "--trace-gdi",
        "--cursor=1,2", "--pen", "--shot=s.png", "--dump", "--", "/s"},
       BackendKind::Sdl},
      {{"--backend=sdl", "--idle", "--windir=/a b"}, X,
       {"--backend=sdl", "--windir=/a b", "--", "/s"}, BackendKind::Sdl},
      {{"--idle", "-fps", "--windir=w"}, X, {"--backend=sdl", "--windir=w", "--fps", "--", "/s"},
       BackendKind::Sdl},
      // Under a compositor that can lock, the saver is the session's lock.
      {{"--idle", "--windir=w", "--trace=t.txt", "--fps"}, WaylandLock,
       {"--backend=wayland", "--windir=w", "--trace=t.txt", "--fps", "--", "/s"},
       BackendKind::Wayland},
      // A --screen size asks for a window, which the lock has not.
      {{"--idle", "--windir=w", "--screen=800x600"}, WaylandLock,
       {"--backend=sdl", "--windir=w", "--screen=800x600", "--", "/s"}, BackendKind::Sdl},
      // Under one that cannot, the saver full screen, on our own Wayland windows as well.
      {{"--idle", "--windir=w"}, WaylandWithoutLock,
       {"--backend=wayland", "--windir=w", "--", "/s"}, BackendKind::Wayland},
      // The watch's --lock reaches every saver, and its --lock-after those the delay started.
      {{"--idle", "--lock", "--lock-after=30", "--windir=w"}, X,
       {"--backend=sdl", "--windir=w", "--lock", "--lock-after=30", "--", "/s"}, BackendKind::Sdl},
      {{"--idle", "--lock", "--lock-after=30", "--windir=w"}, WaylandLock,
       {"--backend=wayland", "--windir=w", "--lock", "--", "/s"}, BackendKind::Wayland,
       SaverRun::Lock},
      // The session's Lock and a sleep start a lock whatever the watch was given.
      {{"--idle", "--windir=w"}, X, {"--backend=sdl", "--windir=w", "--lock", "--", "/s"},
       BackendKind::Sdl, SaverRun::Lock},
  };
  for (const Case& c : cases) {
    const HostEnvironment& env = c.display == X ? x : wayland;
    const auto parsed = ParseHostOptions(c.args, env);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const std::vector<std::string> saver = SaverArguments(parsed.options, c.display, c.run);
    EXPECT_EQ(saver, c.saver) << c.args.back();
    // The saver takes its command line, as the saver on that display.
    const auto run = ParseHostOptions(saver, env);
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.options.backend, c.backend) << c.args.back();
    EXPECT_EQ(run.options.command, "/s");
    EXPECT_FALSE(run.options.idle);
    EXPECT_EQ(run.options.lock, c.run == SaverRun::Lock || parsed.options.lock);
  }
}

TEST(IdleSources, TheCompositorFirstThenGnomesMonitorAndXOnlyWithoutWayland) {
  using enum IdleSource;
  struct Case {
    std::optional<std::string> display, wayland;
    std::vector<IdleSource> sources;
    std::vector<SaverDisplay> saversWhenItCanLock;
  } cases[] = {
      {":0", std::nullopt, {XServer}, {SaverDisplay::X}},
      // XWayland's DISPLAY beside the compositor is not watched: X sees too little input.
      {":0", "wayland-1", {WaylandNotify, MutterMonitor},
       {SaverDisplay::WaylandLock, SaverDisplay::WaylandWithoutLock}},
      {std::nullopt, "wayland-1", {WaylandNotify, MutterMonitor},
       {SaverDisplay::WaylandLock, SaverDisplay::WaylandWithoutLock}},
      {"", "", {}, {}},
  };
  for (const Case& c : cases) {
    const HostEnvironment env{c.display, c.wayland, std::nullopt, "/home/u"};
    std::vector<IdleSource> sources;
    std::vector<SaverDisplay> savers;
    for (const auto& row : IdleSources(env)) {
      sources.push_back(row.source);
      savers.push_back(row.savers(true));
    }
    EXPECT_EQ(sources, c.sources) << c.display.value_or("-") << " " << c.wayland.value_or("-");
    EXPECT_EQ(savers, c.saversWhenItCanLock);
  }
}

TEST(IdleMilliseconds, TheDelayInMsNeverWrapsToAShortOne) {
  struct Case {
    std::uint32_t seconds, ms;
  } cases[] = {
      {1, 1000},
      {2, 2000},
      {kDefaultIdleSeconds, kDefaultIdleSeconds * 1000},
      {65535, 65535000},
      {2147483, 2147483000},
      {2147484, kMaxIdleMs},  // a little over 24 days
      {4294968, kMaxIdleMs},  // 2^32 ms and more: wrapped, this would be 32 ms
      {0xffffffff, kMaxIdleMs},
  };
  for (const Case& c : cases) EXPECT_EQ(IdleMilliseconds(c.seconds), c.ms) << c.seconds;
}

}  // namespace
