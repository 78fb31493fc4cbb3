#include "backends/x11/xwindow_backend.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "backends/x11/x11_errors.h"
#include "backends/x11/x11_loss.h"
#include "backends/x11/x11_shm_output.h"
#include "core/exit_status.h"

namespace drune::platform {

namespace {

std::string Hex(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

}  // namespace

struct XWindowBackend::X {
  Display* display = nullptr;
  std::string name;  // the display's name, for the output's own connection
  // Puts to a window its owner has just destroyed are refused until we hear
  // of it; the refusal must not end the process.
  ErrorTrap trap;
  ~X() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

XWindowBackend::XWindowBackend() : x_(std::make_unique<X>()) {}

XWindowBackend::~XWindowBackend() {
  presenter_.reset();
  if (x_->display != nullptr) {
    XSelectInput(x_->display, window_, NoEventMask);
    XSync(x_->display, False);
  }
}

std::unique_ptr<XWindowBackend> XWindowBackend::Create(const XWindowOptions& options,
                                                       std::string& error) {
  std::unique_ptr<XWindowBackend> b(new XWindowBackend());
  X& x = *b->x_;
  x.display = XOpenDisplay(nullptr);
  if (x.display == nullptr) {
    const char* named = XDisplayName(nullptr);
    error = std::string("cannot open the X display '") + (named != nullptr ? named : "") + "'";
    return nullptr;
  }
  TakeLoss(x.display);
  x.name = DisplayString(x.display);
  b->window_ = options.window.value_or(DefaultRootWindow(x.display));

  XWindowAttributes attributes{};
  const bool there = XGetWindowAttributes(x.display, b->window_, &attributes) != 0;
  if (x.trap.Caught(x.display) || !there) {
    error = "x11: no window " + Hex(b->window_) + " on the display '" + x.name + "'";
    return nullptr;
  }
  // Only what happens to the window itself; its input is the daemon's.
  XSelectInput(x.display, b->window_, StructureNotifyMask | ExposureMask);
  if (x.trap.Caught(x.display)) {
    error = "x11: cannot watch the window " + Hex(b->window_);
    return nullptr;
  }
  b->presenter_ = std::make_unique<Presenter>(nullptr, [raw = b.get()] { return raw->Now(); });
  if (!b->Output(error)) return nullptr;
  b->blank_ = X11Blank::Watch(x.name);
  b->presenter_->WatchDark(b->blank_.get());

  b->signals_ = EndSignals::Watch();
  if (!b->signals_) {
    error = "cannot watch for signals";
    return nullptr;
  }
  b->clock_.Restart();
  b->presenter_->Show(true);
  return b;
}

bool XWindowBackend::Output(std::string& error) {
  std::unique_ptr<X11ShmOutput> output = X11ShmOutput::Create(x_->name, window_, error);
  if (!output) {
    presenter_->SetOutput(nullptr);
    return false;
  }
  width_ = output->Width();
  height_ = output->Height();
  presenter_->SetOutput(std::move(output));
  return true;
}

void XWindowBackend::Resize(int width, int height) {
  std::string error;
  if (!Output(error)) {
    // The window went between its last resize and now: draw nowhere until we hear of it.
    width_ = width;
    height_ = height;
    gone_ = true;
  }
}

std::optional<InputEvent> XWindowBackend::TakeEvents() {
  Display* d = x_->display;
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    switch (ev.type) {
      case ConfigureNotify:
        if (ev.xconfigure.window != window_) break;
        if (ev.xconfigure.width != width_ || ev.xconfigure.height != height_) {
          resized_ = std::make_pair(ev.xconfigure.width, ev.xconfigure.height);
        } else {
          resized_.reset();
        }
        break;
      case DestroyNotify:
        if (ev.xdestroywindow.window == window_) gone_ = true;
        break;
      case Expose:
        if (ev.xexpose.count == 0) presenter_->Exposed();
        break;
      default:
        break;
    }
  }
  x_->trap.CaughtSoFar();  // refused puts to a window that is going: nothing to do
  // A server on its way out destroys the window too: that is the display's
  // loss, not the daemon's end of the run.
  if (gone_ && !Lost(d)) XSync(d, False);
  if (Lost(d)) {
    SayLost(x_->name);
    InputEvent stop;
    stop.kind = InputEvent::Kind::Stop;
    stop.status = kExitNoDisplay;
    return stop;
  }
  if (gone_) {
    InputEvent stop;
    stop.kind = InputEvent::Kind::Stop;
    stop.status = kExitOk;
    return stop;
  }
  if (resized_) {
    InputEvent resize;
    resize.kind = InputEvent::Kind::Resize;
    resize.x = resized_->first;
    resize.y = resized_->second;
    resized_.reset();
    return resize;
  }
  return std::nullopt;
}

std::optional<InputEvent> XWindowBackend::Wait(std::optional<std::uint32_t> deadline) {
  for (;;) {
    if (signals_->Came()) {
      InputEvent stop;
      stop.kind = InputEvent::Kind::Stop;
      stop.status = kExitOk;
      stop.signal = signals_->Taken();
      return stop;
    }
    if (auto e = TakeEvents()) return e;
    // A present the Screen held back because none was due goes out now.
    if (presenter_->BecameDue()) return std::nullopt;
    presenter_->Show(false);

    WakeUp wake(Now());
    if (deadline) {
      if (wake.Passed(*deadline)) return std::nullopt;
      wake.At(*deadline);
    }
    if (const auto due = presenter_->WakeAt()) wake.At(*due);
    pollfd fds[2] = {{ConnectionNumber(x_->display), POLLIN, 0},
                     {blank_ ? blank_->Fd() : -1, POLLIN, 0}};
    WaitFor(fds, wake.Ms(), signals_.get());
  }
}

}  // namespace drune::platform
