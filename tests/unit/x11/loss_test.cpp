// A server that goes away under every X helper's connection: none of them
// ends the process (Xlib's default), each says the connection is gone in its
// own way, and the owner ends the run.
#include "backends/x11/x11_loss.h"

#include <gtest/gtest.h>

#include "backends/x11/x11_blank.h"
#include "backends/x11/x11_cover.h"
#include "backends/x11/x11_idle.h"
#include "backends/x11/x11_shm_output.h"
#include "x_server.h"

namespace drune::platform {
namespace {

TEST(X11Loss, AServerGoneEndsNoConnectionsProcessAndEachSaysSo) {
  auto server = std::make_unique<testing::Xvfb>(320, 200, kX11FirstDisplay, kX11LastDisplay);
  if (server->Empty()) GTEST_SKIP() << server->Failure();
  XConnection owner(server->Display());  // as SDL's, the loss taken over
  ASSERT_NE(owner.display, nullptr);
  TakeLoss(owner.display);
  const ::Window window = owner.MapWindow(0, 0, 320, 200);
  std::string error;
  const std::unique_ptr<X11ShmOutput> output = X11ShmOutput::Over(owner.display, window, error);
  ASSERT_TRUE(output) << error;
  const std::unique_ptr<X11Blank> blank = X11Blank::Watch(server->Display());
  const std::unique_ptr<X11CoverWatch> cover = X11CoverWatch::Watch(server->Display(), window);
  const std::unique_ptr<X11IdleTime> idle = X11IdleTime::Create(server->Display(), error);
  ASSERT_TRUE(blank && cover && idle) << error;
  EXPECT_FALSE(Lost(owner.display));

  server.reset();

  XSync(owner.display, False);
  EXPECT_TRUE(Lost(owner.display));
  EXPECT_FALSE(blank->Dark(0));
  EXPECT_EQ(blank->Fd(), -1);
  const X11CoverWatch::News news = cover->Read();
  EXPECT_FALSE(news.screen || news.covered);
  EXPECT_TRUE(cover->Monitors().empty());
  EXPECT_EQ(cover->Fd(), -1);
  EXPECT_EQ(idle->Idle(), std::nullopt);
  // The output's own connection breaks too; drawing and showing go nowhere.
  const std::optional<PixelRows> rows = output->BeginDraw({});
  ASSERT_TRUE(rows);
  const Rect all{0, 0, 320, 200};
  output->Show({&all, 1});
  output->BeginDraw({});
}

}  // namespace
}  // namespace drune::platform
