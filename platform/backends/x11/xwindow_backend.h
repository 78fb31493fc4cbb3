// A window another program gives us to draw in: a saver daemon's (its
// XSCREENSAVER_WINDOW, or the preview of its settings program), or the root
// window. The screen is that window at its size and follows its resizes; no
// window of our own is made, and no input is read, since input and locking
// belong to the daemon. The run ends with status 0 when the window goes; at
// SIGTERM (SIGINT and SIGHUP too, unless they were ignored at the start) with
// a Stop that carries the signal; with status 4 when the connection to the
// display is lost. While the display shows nothing (the server's own saver,
// DPMS) nothing is presented.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backends/present/presenter.h"
#include "backends/x11/x11_blank.h"
#include "core/backend.h"
#include "core/end_signals.h"
#include "core/run_clock.h"
#include "core/wait.h"

namespace drune::platform {


struct XWindowOptions {
  std::optional<unsigned long> window;  // an X window id; none: the root window
};

class XWindowBackend final : public Backend {
 public:
  // Null and a one-line message when the display cannot be opened or the
  // window is not there or cannot be drawn into.
  static std::unique_ptr<XWindowBackend> Create(const XWindowOptions& options, std::string& error);
  ~XWindowBackend() override;
  XWindowBackend(const XWindowBackend&) = delete;
  XWindowBackend& operator=(const XWindowBackend&) = delete;

  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }
  std::uint32_t Now() const override { return clock_.Now(); }
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  FrameTarget& Frames() override { return *presenter_; }
  void Resize(int width, int height) override;
  // The pointer and the keyboard are the daemon's.
  void ShowCursor(bool) override {}
  void GrabInput(bool) override {}
  void WarpCursor(int, int) override {}

 private:
  struct X;
  XWindowBackend();
  // Reads what the server sent; a Stop when the window went.
  std::optional<InputEvent> TakeEvents();
  // The presenter's output over the window at its size now; false when it
  // cannot be had (the presenter then shows nowhere).
  bool Output(std::string& error);

  std::unique_ptr<X> x_;
  unsigned long window_ = 0;
  std::unique_ptr<X11Blank> blank_;  // the server's own saver and DPMS
  std::unique_ptr<Presenter> presenter_;
  int width_ = 0;
  int height_ = 0;
  std::optional<std::pair<int, int>> resized_;  // a size the platform has not heard of
  bool gone_ = false;                            // the window went away
  std::unique_ptr<EndSignals> signals_;
  RunClock clock_;
};

}  // namespace drune::platform
