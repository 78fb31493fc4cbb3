// The module's saver window on this platform: DefScreenSaverProc drops the
// platform's requests to start a saver or to close the window.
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

}  // namespace
}  // namespace drune::platform::testing
