// The server's idle time on a private Xvfb: it grows while nothing happens,
// input starts it again, and a display it cannot use says why.
#include "backends/x11/x11_idle.h"

#include <gtest/gtest.h>

#include <thread>

#include "x_server.h"

namespace drune::platform {
namespace {

using testing::Millis;

TEST(X11IdleTime, GrowsWithoutInputAndInputStartsItAgain) {
  testing::Xvfb server(320, 200, kX11FirstDisplay, kX11LastDisplay);
  if (server.Empty()) GTEST_SKIP() << server.Failure();
  std::string error;
  const std::unique_ptr<X11IdleTime> idle = X11IdleTime::Create(server.Display(), error);
  ASSERT_TRUE(idle) << error;

  const std::optional<std::uint32_t> first = idle->Idle();
  ASSERT_TRUE(first);
  // The check below asks for 400 ms of the 500 slept, leaving 100 ms of slack between the two
  // clocks: a first reading of 30 needs a later one of at least 430.
  std::this_thread::sleep_for(Millis(500));
  const std::optional<std::uint32_t> later = idle->Idle();
  ASSERT_TRUE(later);
  EXPECT_GE(*later, *first + 400);

  // Time goes on while the command finishes, so the new reading is only required to be below the
  // last one, not to be 0.
  ASSERT_EQ(server.Run("xdotool mousemove 50 50"), 0);
  const std::optional<std::uint32_t> moved = idle->Idle();
  ASSERT_TRUE(moved);
  EXPECT_LT(*moved, *later) << "input counts the idle time from 0 again";
}

TEST(X11IdleTime, ADisplayItCannotUseIsNamedWithTheReason) {
  // The server runs without the extension, so a connection can be opened and the failure has to
  // come from the step after it.
  testing::Xvfb bare(320, 200, kX11FirstDisplay, kX11LastDisplay, {"-extension", "MIT-SCREEN-SAVER"});
  if (bare.Empty()) GTEST_SKIP() << bare.Failure();
  struct Case {
    std::string display;
    std::string said;
  };
  // Two different failures, each with its own message: no server answers on the first display,
  // while the second answers but lacks the extension.
  for (const Case& c : {Case{":59999", "cannot open the X display ':59999'"},
                        Case{bare.Display(), "the X display '" + bare.Display() +
                                                 "' has no screen-saver extension (MIT-SCREEN-SAVER)"}}) {
    // Declared anew for each case, so a message left by the one before cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(X11IdleTime::Create(c.display, error)) << c.display;
    EXPECT_EQ(error, c.said);
  }
}

}  // namespace
}  // namespace drune::platform
