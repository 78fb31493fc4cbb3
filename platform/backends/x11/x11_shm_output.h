// The X11 output: the screen lives in memory the X server reads directly (a
// MIT-SHM segment), so the platform draws straight into what is shown and a
// show sends only the changed rectangles, with no copy on our side. The puts
// go out on a connection of our own, without waiting: the server copies while
// the next tick is computed, and the next write first makes sure it is done.
// Without MIT-SHM (a display across the network) the image travels in the
// requests instead, from the same memory.
#pragma once

#include <memory>
#include <string>

#include "backends/present/present_output.h"

struct _XDisplay;

namespace drune::platform {

class X11ShmOutput final : public PresentOutput {
 public:
  // Over `window` (an X window id) on the display named `displayName`, at the
  // window's size now, through a connection of its own. Null and a one-line
  // message when the display cannot be opened, the window is not there, or
  // its pixels are not 32-bit XRGB in this machine's byte order.
  static std::unique_ptr<X11ShmOutput> Create(const std::string& displayName, unsigned long window,
                                              std::string& error);
  // The same over `window` of another connection (SDL's, which made it):
  // that one is synced first, so that the server knows the window when ours
  // asks for it.
  static std::unique_ptr<X11ShmOutput> Over(_XDisplay* owner, unsigned long window,
                                            std::string& error);
  ~X11ShmOutput() override;
  X11ShmOutput(const X11ShmOutput&) = delete;
  X11ShmOutput& operator=(const X11ShmOutput&) = delete;

  int Width() const override;
  int Height() const override;
  std::string Name() const override;
  std::optional<PixelRows> BeginDraw(std::span<const Rect> covered) override;
  // Copies only a picture drawn elsewhere than the framebuffer.
  void Take(const Surface& screen, const Rect& r) override;
  void Show(std::span<const Rect> rects) override;

 private:
  struct X;
  explicit X11ShmOutput(std::unique_ptr<X> x);
  // Waits until the server has read the puts still outstanding.
  void Settle();
  std::unique_ptr<X> x_;
};

}  // namespace drune::platform
