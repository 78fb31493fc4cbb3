// The module's saver window on this platform: DefScreenSaverProc drops the
// platform's requests to start a saver or to close the window; where the
// desktop keeps its own lock, the gate hands the session to it.
#include "user_fixture.h"
#include "shell/skeleton.h"

namespace drune::platform::testing {
namespace {

using SaverWindow = CoreTest;

TEST_F(SaverWindow, DropsScreenSaveAndCloseWithOrWithoutTheLowBits) {
  char cmdLine[] = "/s";
  ASSERT_TRUE(AppInit(kInst, 0, SW_SHOW, cmdLine));
  HWND saver = hMainWindow;
  ASSERT_TRUE(IsWindow(saver));
  // Dropped: the four bits below the command are the platform's own.
  for (WPARAM command : {SC_SCREENSAVE, static_cast<WPARAM>(SC_SCREENSAVE | 0x000F), SC_CLOSE,
                         static_cast<WPARAM>(SC_CLOSE | 0x0003)}) {
    EXPECT_EQ(DefScreenSaverProc(saver, WM_SYSCOMMAND, command, 0), 0) << std::hex << command;
    EXPECT_TRUE(IsWindow(saver)) << std::hex << command;
    EXPECT_EQ(bClosing, 0) << "no close attempt";
  }
  // Other commands take the default, which answers them with 0 and leaves the
  // window; the same default closes it on SC_CLOSE, which the saver dropped.
  for (WPARAM command : {SC_NEXTWINDOW, SC_TASKLIST, SC_MOVE, static_cast<WPARAM>(SC_MINIMIZE | 2)}) {
    EXPECT_EQ(DefScreenSaverProc(saver, WM_SYSCOMMAND, command, 0), 0) << std::hex << command;
    EXPECT_TRUE(IsWindow(saver));
  }
  DefWindowProc(saver, WM_SYSCOMMAND, SC_CLOSE | 0x0003, 0);
  EXPECT_FALSE(IsWindow(saver));
  EXPECT_EQ(Pump(), 0) << "the saver's WM_DESTROY ends the loop";
  hMainWindow = 0;
}

TEST_F(SaverWindow, TheDisplaysCloseRequestsNeverEndIt) {
  bClosing = 0;  // left by an earlier saver in this process
  char cmdLine[] = "/s";
  ASSERT_TRUE(AppInit(kInst, 0, SW_SHOW, cmdLine));
  HWND saver = hMainWindow;
  // Each request is the saver's close command, which it drops; none ends the
  // run (it ends only through its own input rules).
  bool stayed = false;
  Queue({CloseRequest(), CloseRequest(), CloseRequest(), Do([&] { stayed = IsWindow(saver); })});
  Pump(100);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(bClosing, 0) << "no close attempt";
  DefWindowProc(saver, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(Pump(), 0);
  hMainWindow = 0;
}

// A desktop's lock that locks, or fails, when the test says.
struct TestDesktopLock final : DesktopLock {
  State state = State::kIdle;
  int asked = 0;
  void Lock() override {
    if (state != State::kIdle) return;
    state = State::kAsked;
    ++asked;
  }
  State Progress() override { return state; }
};

// The gate asks the desktop's lock once and waits for it with the messages
// going on (a key meanwhile refused aloud), TRUE once it locked; once it
// failed, FALSE at once and never asked again; with none, FALSE at once.
TEST_F(SaverWindow, TheDesktopsLockIsAwaitedWhereThePromptWouldShow) {
  EXPECT_FALSE(LockDesktopSession(Top())) << "no desktop lock here";

  struct Case {
    DesktopLock::State ends;
    BOOL result;
  };
  for (const Case c : {Case{DesktopLock::State::kLocked, TRUE},
                       Case{DesktopLock::State::kFailed, FALSE}}) {
    TestDesktopLock lock;
    desktopLock = &lock;
    StartPlatform();
    const HWND w = Top();
    bool ticked = false;
    SetTimer(w, 7, 10, 0);
    wndAnswer = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_TIMER) ticked = true;
      return std::nullopt;
    };
    const int beeps = backend.beeps;
    Queue({At(backend.now + 30), Down(VK_RETURN, 13), At(backend.now + 60),
           Do([&] { lock.state = c.ends; })});
    EXPECT_EQ(LockDesktopSession(w), c.result);
    EXPECT_EQ(lock.asked, 1);
    EXPECT_TRUE(ticked) << "the timers went on while it waited";
    EXPECT_EQ(backend.beeps, beeps + 1) << "the key was refused aloud";
    if (c.ends == DesktopLock::State::kFailed) {
      EXPECT_FALSE(LockDesktopSession(w)) << "a lock that failed is not awaited again";
      EXPECT_EQ(lock.asked, 1);
    }
    KillTimer(w, 7);
    wndAnswer = nullptr;
    desktopLock = nullptr;
    StartPlatform();
  }
}

}  // namespace
}  // namespace drune::platform::testing
