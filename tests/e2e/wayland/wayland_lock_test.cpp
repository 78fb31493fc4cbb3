// The saver as the session's lock on a real Wayland compositor (a private
// headless sway 1.8.1): it covers every output with its drawing, holds the
// keyboard against the other programs, ends on input or a signal, and a
// lock left behind by a dead saver stays until a new one takes it over.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "e2e_support.h"
#include "support/image_checks.h"
#include "support/process.h"
#include "support/sway.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr Millis kStart(10000);
constexpr Millis kEnd(5000);
// What sway shows on an output of a lock whose locker died.
constexpr std::uint32_t kAbandonedLock = 0xFF0000;
// foot's background, where its window covers the desktop.
constexpr std::uint32_t kFootBackground = 0x111111;

bool Desktop(std::uint32_t pixel) { return pixel == kSwayBackground || pixel == kFootBackground; }

std::string WaitForText(const fs::path& file, const std::string& text, Millis timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::string got;
  while ((got = ReadFile(file)).find(text) == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(Millis(20));
  return got;
}

class WaylandLock : public ::testing::Test {
 protected:
  void Start(std::vector<OutputMode> outputs = {{1280, 720}, {800, 600}}) {
    sway_ = std::make_unique<Sway>(SwayVersion::Lock, std::move(outputs));
    if (!sway_->Running()) GTEST_SKIP() << "no headless sway 1.8.1: " << sway_->Failure();
    windir_ = dir_.Path() / "windows";
    fs::create_directories(windir_);
  }

  void TearDown() override {
    if (HasFailure() && sway_) PrintOutputAndTraceTail(log_, trace_);
  }

  // drune /s on the compositor, with a trace; waits until the session is locked.
  std::unique_ptr<Child> Lock(const std::vector<std::string>& extra = {}) {
    fs::remove(trace_);  // a trace of a run before must not answer for this one
    std::vector<std::string> args = {DRUNE_BIN, "--windir=" + windir_.string(),
                                     "--trace=" + trace_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("/s");
    auto child = std::make_unique<Child>(args, sway_->Environment(), log_);
    EXPECT_TRUE(WaitForTrace(trace_, " locked ", *child, kStart)) << ReadFile(log_);
    EXPECT_TRUE(WaitForTrace(trace_, "timer-set", *child, kStart));
    return child;
  }

  void SetPassword(const std::string& password) {
    WriteFile(windir_ / "CONTROL.INI", "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" +
                                           e2e::StoredForm(password) + "\n");
  }

  // A foot window that writes the lines typed into it to `typed`, with the focus.
  std::unique_ptr<Child> Terminal() {
    auto foot = sway_->Foot("cat > " + typed_.string(), "typist", dir_.Path() / "foot.log");
    EXPECT_TRUE(sway_->WaitForFocus("typist")) << sway_->Log();
    return foot;
  }

  // Shots until the outputs show neither the desktop nor an empty lock.
  Image ShotOfTheSaver(const Area& first) {
    return sway_->ShotWhen(
        [&](const Image& shot) {
          return !shot.Empty() && Count(shot, first, kSwayBackground) == 0 &&
                 Count(shot, first, 0x000000) < (first.right - first.left) * (first.bottom - first.top);
        },
        kStart);
  }

  std::unique_ptr<Sway> sway_;
  TempDir dir_;
  fs::path windir_, trace_ = dir_.Path() / "trace.txt", log_ = dir_.Path() / "drune.log",
                    typed_ = dir_.Path() / "typed.txt";
};

TEST_F(WaylandLock, EveryOutputShowsItsPartOfTheTilesOfATick) {
  Start();
  auto drune = Lock({"--trace-gdi"});
  ASSERT_TRUE(drune->Running()) << ReadFile(log_);
  EXPECT_NE(ReadFile(trace_).find(" locked outputs=2"), std::string::npos);
  std::this_thread::sleep_for(Millis(500));

  // A frame with drune held still; the compositor shows what was committed
  // last. Held between the commits of its two surfaces, the outputs show
  // ticks one apart: then once more.
  const Area first{0, 0, 1280, 720}, second{1280, 0, 2080, 600};
  Image shot;
  int edge = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    drune->Signal(SIGSTOP);
    std::this_thread::sleep_for(Millis(100));
    shot = sway_->Shot();
    drune->Signal(SIGCONT);
    ASSERT_EQ(shot.width, 2080);
    ASSERT_EQ(shot.height, 720);
    edge = TilePeriod(shot, first);
    if (edge != 0 && TilePeriod(shot, second) == edge) break;
    std::this_thread::sleep_for(Millis(50));
  }
  EXPECT_EQ(Count(shot, first, kSwayBackground) + Count(shot, second, kSwayBackground), 0);
  ASSERT_NE(edge, 0) << "the first output is not a grid of equal tiles";
  EXPECT_EQ(TilePeriod(shot, second), edge);

  // Pixel for pixel what the headless platform draws on a screen of the
  // outputs' union at that tick (edges grow by 2 from 70 on tick 1).
  const int tick = (edge - 70) / 2 + 1;
  const fs::path png = dir_.Path() / "headless.png";
  const e2e::RunResult headless = e2e::RunDrune(
      {"--screen=2080x720", "--shot=" + png.string(), "/s"}, "wait " + std::to_string(10 * tick));
  ASSERT_EQ(headless.status, 3) << headless.err;
  const Image drawn = ReadPng(png, 2080, 720);
  ASSERT_FALSE(drawn.Empty());
  EXPECT_EQ(Differences(shot, drawn, first), 0);
  EXPECT_EQ(Differences(shot, drawn, second), 0);

  drune->Signal(SIGTERM);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(-1));  // killed by it, once unlocked
}

TEST_F(WaylandLock, KeysGoToTheSaverAloneAndOneEndsItWithoutAPassword) {
  Start();
  auto foot = Terminal();
  ASSERT_EQ(sway_->Type("before -k Return"), 0);
  ASSERT_NE(WaitForText(typed_, "before\n", kStart).find("before\n"), std::string::npos);

  auto drune = Lock();
  ASSERT_TRUE(drune->Running());
  ASSERT_EQ(sway_->Type("-k Shift_L"), 0);  // a key that types nothing, should it get through
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
  EXPECT_NE(ReadFile(trace_).find("exit value=0"), std::string::npos);

  // The desktop is back on both outputs, and the terminal gets keys again,
  // none from the lock.
  const Image desktop = sway_->ShotWhen(
      [](const Image& s) { return !s.Empty() && Desktop(s.At(640, 360)) && Desktop(s.At(1680, 300)); },
      kStart);
  EXPECT_TRUE(Desktop(desktop.At(640, 360)) && Desktop(desktop.At(1680, 300)));
  ASSERT_TRUE(sway_->WaitForFocus("typist"));
  ASSERT_EQ(sway_->Type("after -k Return"), 0);
  EXPECT_EQ(WaitForText(typed_, "after\n", kStart), "before\nafter\n");
}

TEST_F(WaylandLock, ThePasswordUnlocksAndAWrongOneBringsTheNotice) {
  Start();
  SetPassword("secret");
  auto foot = Terminal();
  auto drune = Lock();
  ASSERT_TRUE(drune->Running());

  // Keys that type nothing open the prompt, so the field starts empty. It
  // stands on the primary output (its frame and caption the one navy there).
  ASSERT_EQ(sway_->Type("-k Shift_L"), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2001", *drune, kStart));
  const Area primary{0, 0, 1280, 720}, other{1280, 0, 2080, 600};
  const Image prompt = sway_->ShotWhen(
      [&](const Image& s) { return !s.Empty() && Count(s, primary, 0x000080) > 3000; }, kStart);
  EXPECT_GT(Count(prompt, primary, 0x000080), 3000);
  EXPECT_EQ(Count(prompt, other, 0x000080), 0);
  ASSERT_EQ(sway_->Type("nope -k Return"), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2002", *drune, kStart));
  ASSERT_EQ(sway_->Type("-k Return"), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-end template=2001", *drune, kStart));
  EXPECT_TRUE(drune->Running()) << "a wrong password keeps the saver";

  ASSERT_EQ(sway_->Type("-k Shift_L"), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2001", *drune, kStart, 2));
  ASSERT_EQ(sway_->Type("secret -k Return"), 0);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);

  // Nothing typed while locked reached the terminal.
  ASSERT_TRUE(sway_->WaitForFocus("typist"));
  ASSERT_EQ(sway_->Type("after -k Return"), 0);
  EXPECT_EQ(WaitForText(typed_, "after\n", kStart), "after\n");
}

TEST_F(WaylandLock, SigtermUnlocksWithoutAPasswordAndKeepsTheLockWithOne) {
  Start({{1280, 720}});
  // The host's outputs work as on X: the rate display, the screenshot and the dump.
  const fs::path png = dir_.Path() / "end.png";
  auto drune = Lock({"-fps", "--shot=" + png.string(), "--dump"});
  ASSERT_TRUE(WaitForTrace(trace_, " rate ticks=", *drune, kStart));
  drune->Signal(SIGTERM);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(-1));
  EXPECT_FALSE(ReadPng(png, 1280, 720).Empty());
  EXPECT_NE(ReadFile(log_).find("class=\"WindowsScreenSaverClass\" id=0 text=\"\" rect=0,0,1280,720"),
            std::string::npos)
      << ReadFile(log_);
  Image shot =
      sway_->ShotWhen([](const Image& s) { return !s.Empty() && Desktop(s.At(640, 360)); }, kStart);
  EXPECT_TRUE(Desktop(shot.At(640, 360))) << "unlocked: the desktop shows";

  SetPassword("secret");
  auto foot = Terminal();
  drune = Lock();
  drune->Signal(SIGTERM);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(-1));
  shot = sway_->ShotWhen([](const Image& s) { return !s.Empty() && s.At(640, 360) == kAbandonedLock; },
                         kStart);
  EXPECT_EQ(shot.At(640, 360), kAbandonedLock) << "the session stays locked";
  ASSERT_EQ(sway_->Type("leak -k Return"), 0);
  std::this_thread::sleep_for(Millis(300));
  EXPECT_EQ(ReadFile(typed_), "") << "the terminal gets nothing while the lock stays";
}

TEST_F(WaylandLock, ANewSaverTakesOverTheLockOfOneThatDied) {
  Start({{1280, 720}});
  auto foot = Terminal();
  auto drune = Lock();
  drune->Signal(SIGKILL);
  drune->Wait(kEnd);
  const Image red = sway_->ShotWhen(
      [](const Image& s) { return !s.Empty() && s.At(10, 10) == kAbandonedLock; }, kStart);
  EXPECT_EQ(red.At(10, 10), kAbandonedLock);
  ASSERT_EQ(sway_->Type("leak -k Return"), 0);
  std::this_thread::sleep_for(Millis(300));
  EXPECT_EQ(ReadFile(typed_), "");

  fs::remove(trace_);
  auto again = Lock();
  ASSERT_TRUE(again->Running()) << ReadFile(log_);
  ASSERT_EQ(sway_->Type("-k Shift_L"), 0);
  EXPECT_EQ(again->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
  ASSERT_TRUE(sway_->WaitForFocus("typist"));
  ASSERT_EQ(sway_->Type("after -k Return"), 0);
  EXPECT_EQ(WaitForText(typed_, "after\n", kStart), "after\n");
}

TEST_F(WaylandLock, AnOutputAddedWhileLockedIsCovered) {
  Start({{1280, 720}});
  auto drune = Lock({"--trace-gdi"});
  std::string name;
  ASSERT_TRUE(sway_->AddOutput(640, 480, 1280, 0, &name));
  const Area added{1280, 0, 1920, 480};
  const Image shot = sway_->ShotWhen(
      [&](const Image& s) {
        return s.width == 1920 && Count(s, added, kSwayBackground) == 0 &&
               Count(s, added, 0x000000) < 640 * 480 / 2;
      },
      kStart);
  ASSERT_EQ(shot.width, 1920);
  EXPECT_EQ(Count(shot, added, kSwayBackground), 0);
  EXPECT_LT(Count(shot, added, 0x000000), 640 * 480 / 2) << "the new output shows tiles";

  // And one removed goes; the saver draws on.
  ASSERT_TRUE(sway_->RemoveOutput(name));
  std::this_thread::sleep_for(Millis(300));
  EXPECT_TRUE(drune->Running());
  ASSERT_EQ(sway_->Type("x"), 0);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(0));
}

TEST_F(WaylandLock, AnotherLockerHoldingTheLockIsAClearError) {
  Start({{1280, 720}});
  auto first = Lock();
  // Another locker: a saver of another Windows directory.
  const fs::path log = dir_.Path() / "second.log", other = dir_.Path() / "other";
  Child second({DRUNE_BIN, "--windir=" + other.string(), "/s"}, sway_->Environment(), log);
  EXPECT_EQ(second.Wait(kEnd), std::optional<int>(4));
  EXPECT_NE(ReadFile(log).find("refused to lock the session"), std::string::npos) << ReadFile(log);
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(kEnd), std::optional<int>(-1));
}

TEST(WaylandFallback, ACompositorThatCannotLockGetsTheFullScreenSaverAndALine) {
  Sway sway(SwayVersion::Debian, {{1280, 720}});
  if (!sway.Running()) GTEST_SKIP() << "no headless sway 1.7: " << sway.Failure();
  TempDir dir;
  const fs::path windir = dir.Path() / "w", log = dir.Path() / "drune.log";
  fs::create_directories(windir);
  WriteFile(windir / "CONTROL.INI", "[ScreenSaver.Drune!]\nPWProtected=1\n");
  Child drune({DRUNE_BIN, "--windir=" + windir.string(), "/s"}, sway.Environment(), log);
  const std::string said = WaitForText(log, "cannot lock", kStart);
  EXPECT_NE(said.find("drune: this compositor cannot lock the session"), std::string::npos) << said;
  EXPECT_NE(said.find("the password prompt does not protect the session"), std::string::npos);
  drune.Signal(SIGTERM);
  drune.Wait(kEnd);
}

}  // namespace
}  // namespace drune::testing

namespace drune::testing {
namespace {

TEST_F(WaylandLock, ThePromptStaysOnAnOutputThatRemains) {
  Start({{1280, 720}, {1024, 768}});
  SetPassword("secret");
  auto drune = Lock();
  ASSERT_EQ(sway_->Type("-k Shift_L"), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2001", *drune, kStart));

  // The primary output goes: the other one is the screen now, and the prompt,
  // still asking, stands on it.
  ASSERT_TRUE(sway_->RemoveOutput("HEADLESS-1"));
  // The prompt's frame and caption are the one navy of the screen.
  const auto navy = [](const Image& s) { return Count(s, Whole(s), 0x000080); };
  const Image shot = sway_->ShotWhen(
      [&](const Image& s) { return !s.Empty() && s.width == 1024 && navy(s) > 3000; }, kStart);
  ASSERT_EQ(shot.width, 1024);
  EXPECT_GT(navy(shot), 3000) << "the prompt shows on the remaining output";
  ASSERT_EQ(sway_->Type("secret -k Return"), 0);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
}

}  // namespace
}  // namespace drune::testing

namespace drune::testing {
namespace {

TEST_F(WaylandLock, APasswordSetThroughTheDialogOnAGermanLayoutUnlocks) {
  Start({{1280, 720}});
  ASSERT_TRUE(sway_->SetKeyboardLayout("de"));

  // The configuration dialog, a window of its own, worked by keys: "Use
  // Password", then "Change Password", the new one twice, then OK.
  Child config({DRUNE_BIN, "--windir=" + windir_.string(), "--trace=" + trace_.string(), "/c"},
               sway_->Environment(), log_);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", config, kStart)) << ReadFile(log_);
  ASSERT_TRUE(sway_->WaitForFocus(config.Pid())) << sway_->MsgOutput("-t get_tree");
  for (const char* keys : {"-k Tab", "-k space", "-P Shift_L -k Tab -p Shift_L", "-k space"})
    ASSERT_EQ(sway_->Type(keys), 0) << keys;
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2000", config, kStart));
  std::this_thread::sleep_for(Millis(300));  // its own window takes the focus
  for (const char* keys : {"äb", "-k Tab", "äb", "-k Return"})
    ASSERT_EQ(sway_->Type(keys), 0) << keys;
  ASSERT_TRUE(WaitForTrace(trace_, "key=\"Password\"", config, kStart)) << ReadFile(trace_);
  for (const char* keys : {"-k Tab", "-k Tab", "-k Return"}) ASSERT_EQ(sway_->Type(keys), 0) << keys;
  ASSERT_EQ(config.Wait(kEnd), std::optional<int>(1)) << ReadFile(log_);
  ASSERT_NE(ReadFile(windir_ / "CONTROL.INI").find("Password=" + e2e::StoredForm("\xE4" "b")),
            std::string::npos)
      << ReadFile(windir_ / "CONTROL.INI");

  // The saver asks for it, and the same keys unlock.
  auto drune = Lock();
  ASSERT_EQ(sway_->Type("-k Shift_L"), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2001", *drune, kStart));
  ASSERT_EQ(sway_->Type("äb -k Return"), 0);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(0)) << ReadFile(log_);
}

}  // namespace
}  // namespace drune::testing

namespace drune::testing {
namespace {

TEST_F(WaylandLock, AnOutputAtScaleTwoIsDrawnAPixelABufferPixel) {
  Start({{1280, 720}});
  ASSERT_EQ(sway_->Msg("output HEADLESS-1 scale 2"), 0);
  auto drune = Lock({"--trace-gdi"});
  // The output is 640 by 360 in the layout, 1280 by 720 pixels: the screen.
  EXPECT_NE(ReadFile(trace_).find("class=\"WindowsScreenSaverClass\" rect=0,0,1280,720"),
            std::string::npos);
  std::this_thread::sleep_for(Millis(300));
  drune->Signal(SIGSTOP);
  std::this_thread::sleep_for(Millis(100));
  const Image shot = sway_->Shot();
  drune->Signal(SIGCONT);
  ASSERT_EQ(shot.width, 1280) << "grim shoots at the output's scale";
  const int edge = TilePeriod(shot, Whole(shot));
  EXPECT_NE(edge, 0) << "tiles drawn in buffer pixels repeat in the shot's pixels";
  drune->Signal(SIGTERM);
  EXPECT_EQ(drune->Wait(kEnd), std::optional<int>(-1));
}

}  // namespace
}  // namespace drune::testing

namespace drune::testing {
namespace {

// A lock whose saver died stays until the password is given: nothing a later
// start meets (another drune on the same Windows directory, too few file
// descriptors, a rival started at the same moment) lets it go.
class LeftLock : public WaylandLock {
 protected:
  void SetUp() override {
    Start({{1280, 720}, {800, 600}});
    if (IsSkipped()) return;
    SetPassword("secret");
    foot_ = Terminal();
    auto drune = Lock();
    drune->Signal(SIGKILL);
    drune->Wait(kEnd);
    ExpectStillLocked("the saver killed");
  }

  // No output shows the desktop, and the terminal gets no key.
  void ExpectStillLocked(const std::string& after) {
    SCOPED_TRACE(after);
    const Image shot = sway_->Shot();
    ASSERT_FALSE(shot.Empty());
    int desktop = 0;
    for (int y = 0; y < shot.height; y += 4)
      for (int x = 0; x < shot.width; x += 4) desktop += Desktop(shot.At(x, y));
    EXPECT_EQ(desktop, 0) << "the desktop shows";
    ASSERT_EQ(sway_->Type("leak -k Return"), 0);
    std::this_thread::sleep_for(Millis(200));
    EXPECT_EQ(ReadFile(typed_), "") << "the terminal got keys";
  }

  // Ends a saver that holds the lock as a crash would (it is protected).
  static void EndProtected(Child& drune) {
    drune.Signal(SIGTERM);
    EXPECT_EQ(drune.Wait(kEnd), std::optional<int>(-1));
  }

  std::unique_ptr<Child> foot_;
};

TEST_F(LeftLock, TheConfigurationOpenOnTheSameWindowsDirectoryKeepsASaverFromLocking) {
  Child config({DRUNE_BIN, "--windir=" + windir_.string(), "--trace=" + trace_.string(), "/c"},
               sway_->Environment(), dir_.Path() / "config.log");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", config, kStart));
  const fs::path log = dir_.Path() / "second.log";
  Child saver({DRUNE_BIN, "--windir=" + windir_.string(), "/s"}, sway_->Environment(), log);
  EXPECT_EQ(saver.Wait(kEnd), std::optional<int>(0));
  EXPECT_NE(ReadFile(log).find("another drune runs on the Windows directory"), std::string::npos)
      << ReadFile(log);
  ExpectStillLocked("a saver beside the configuration");
}

TEST_F(LeftLock, TooFewFileDescriptorsNeverLetItGo) {
  for (int limit = 7; limit <= 10; ++limit) {
    const std::string n = std::to_string(limit);
    SCOPED_TRACE("nofile " + n);
    const fs::path log = dir_.Path() / ("nofile" + n + ".log");
    Child saver({"prlimit", "--nofile=" + n + ":" + n, "--", DRUNE_BIN, "--windir=" + windir_.string(),
                 "/s"},
                sway_->Environment(), log);
    const std::optional<int> status = saver.Wait(Millis(1500));
    if (status) {
      EXPECT_EQ(*status, 4) << ReadFile(log);
      EXPECT_EQ(e2e::Lines(ReadFile(log)).size(), 1u) << "one line: " << ReadFile(log);
    }
    ExpectStillLocked("a saver with " + n + " file descriptors");
    if (!status) EndProtected(saver);
  }
}

TEST_F(LeftLock, TwoSaversStartedAtOnceNeverLetItGo) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<std::string> args = {DRUNE_BIN, "--windir=" + windir_.string(), "/s"};
    Child a(args, sway_->Environment(), dir_.Path() / "a.log");
    Child b(args, sway_->Environment(), dir_.Path() / "b.log");
    // One holds the lock; the other ends at once without it.
    WaitUntil([&] { return !a.Running() || !b.Running(); }, kStart);
    Child& left = a.Running() ? a : b;
    Child& ended = a.Running() ? b : a;
    EXPECT_EQ(ended.Wait(kEnd), std::optional<int>(0));
    ASSERT_TRUE(left.Running()) << ReadFile(dir_.Path() / "a.log") << ReadFile(dir_.Path() / "b.log");
    std::this_thread::sleep_for(Millis(200));  // the lock drawn
    ExpectStillLocked("two savers at once");
    EndProtected(left);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace drune::testing

namespace drune::testing {
namespace {

// Frames for the outputs' new layout that cannot be had end the run with
// status 4 and say why; the session stays locked, as a crash would leave it.
TEST_F(WaylandLock, FramesThatCannotBeMadeForANewLayoutEndTheRunAndKeepTheLock) {
  Start({{1280, 720}});
  SetPassword("secret");
  auto foot = Terminal();
  // Three frames of 1280x720 fit either limit; of 2560x1440 they do not. (The
  // sanitizers need more address space than any such limit leaves.)
  std::vector<std::pair<std::string, std::string>> limits = {
      {"the file size", "trap '' XFSZ; exec prlimit --fsize=20000000 -- "}};
#if !defined(__SANITIZE_ADDRESS__)
  limits.push_back({"the address space", "ulimit -v 65536; exec "});
#endif
  for (const auto& [name, limit] : limits) {
    SCOPED_TRACE(name);
    fs::remove(trace_);
    ASSERT_EQ(sway_->Msg("output HEADLESS-1 mode 1280x720"), 0);
    Child drune({"sh", "-c",
                 limit + DRUNE_BIN + " --windir=" + windir_.string() + " --trace=" + trace_.string() +
                     " /s"},
                sway_->Environment(), log_);
    ASSERT_TRUE(WaitForTrace(trace_, "timer-set", drune, kStart)) << ReadFile(log_);
    ASSERT_EQ(sway_->Msg("output HEADLESS-1 mode 2560x1440"), 0);
    EXPECT_EQ(drune.Wait(kEnd), std::optional<int>(4)) << ReadFile(log_);
    const std::string said = ReadFile(log_);
    EXPECT_NE(said.find("(for the outputs' new layout)\n"), std::string::npos) << said;
    EXPECT_NE(said.find("drune: the session stays locked (the saver ended before it was let go)\n"),
              std::string::npos)
        << said;
    const Image shot = sway_->Shot();
    ASSERT_FALSE(shot.Empty());
    EXPECT_FALSE(Desktop(shot.At(10, 10))) << "the desktop shows";
    ASSERT_EQ(sway_->Type("leak -k Return"), 0);
    std::this_thread::sleep_for(Millis(200));
    EXPECT_EQ(ReadFile(typed_), "") << "the terminal got keys";
  }
}

}  // namespace
}  // namespace drune::testing
