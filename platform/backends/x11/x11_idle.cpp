/*
 * Reads the server's idle count over a private connection, reusing one reply buffer for the
 * object's life. Create() checks for the extension and takes over the connection's loss before it
 * hands the object out; Idle() then turns a loss into an empty result.
 */
#include "backends/x11/x11_idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "backends/x11/x11_loss.h"

namespace drune::platform {

struct X11IdleTime::X {
  Display* display = nullptr;
  XScreenSaverInfo* info = nullptr;

  // The early returns in Create() rely on this to free whatever was made so far.
  ~X() {
    if (info != nullptr) XFree(info);
    if (display != nullptr) XCloseDisplay(display);
  }
};

X11IdleTime::X11IdleTime(std::unique_ptr<X> x) : x_(std::move(x)) {}
X11IdleTime::~X11IdleTime() = default;

std::unique_ptr<X11IdleTime> X11IdleTime::Create(const std::string& displayName,
                                                 std::string& error) {
  auto x = std::make_unique<X>();
  x->display = XOpenDisplay(displayName.c_str());
  if (x->display == nullptr) {
    error = "cannot open the X display '" + displayName + "'";
    return nullptr;
  }
  int events = 0, errors = 0;
  if (!XScreenSaverQueryExtension(x->display, &events, &errors)) {
    error = "the X display '" + displayName + "' has no screen-saver extension (MIT-SCREEN-SAVER)";
    return nullptr;
  }
  x->info = XScreenSaverAllocInfo();
  if (x->info == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  TakeLoss(x->display);
  return std::unique_ptr<X11IdleTime>(new X11IdleTime(std::move(x)));
}

std::optional<std::uint32_t> X11IdleTime::Idle() {
  Display* d = x_->display;
  if (!Lost(d)) XScreenSaverQueryInfo(d, DefaultRootWindow(d), x_->info);
  // Asked again because the query itself may be what finds the connection broken; info would then
  // hold no fresh answer.
  if (Lost(d)) return std::nullopt;
  return static_cast<std::uint32_t>(x_->info->idle);
}

}  // namespace drune::platform
