/*
 * Keeps the keyboard and the pointer grabbed for one window, with the caller's clock deciding when
 * to try again. Hold(true) narrows the window's event mask and makes the first attempt; Grab()
 * records both answers and sets due_, and Keep() and Loosened() lead back to it. Release() undoes
 * grabs and mask, from the destructor too, so the connection must still be open when an object
 * that holds is destroyed.
 */
#include "backends/x11/x11_hold.h"

#include <X11/Xlib.h>

#include "backends/x11/x11_errors.h"

namespace drune::platform {

namespace {

// The events on which SDL lets its connection's grabs go.
constexpr long kLoosening = FocusChangeMask | EnterWindowMask | LeaveWindowMask;

}  // namespace

struct X11Hold::X {
  ::Display* display = nullptr;
  ::Window window = 0;
  long selected = 0;  // the window's event mask before the hold
};

X11Hold::X11Hold(std::unique_ptr<X> x) : x_(std::move(x)) {}

X11Hold::~X11Hold() { Release(); }

std::unique_ptr<X11Hold> X11Hold::Over(Display* display, unsigned long window) {
  auto x = std::make_unique<X>();
  x->display = display;
  x->window = window;
  return std::unique_ptr<X11Hold>(new X11Hold(std::move(x)));
}

void X11Hold::Hold(bool on, std::uint32_t now) {
  // A repeated Hold(true) must stop here: it would read the narrowed mask into selected, and
  // Release() could no longer restore the full one.
  if (on == on_) return;
  if (!on) {
    Release();
    return;
  }
  on_ = true;
  since_ = now;
  told_ = false;
  XWindowAttributes a;
  if (XGetWindowAttributes(x_->display, x_->window, &a) != 0) {
    x_->selected = a.your_event_mask;
    XSelectInput(x_->display, x_->window, x_->selected & ~kLoosening);
  }
  Grab(now);
}

void X11Hold::Grab(std::uint32_t now) {
  ::Display* d = x_->display;
  const ::Window w = x_->window;
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) != 0 && a.map_state != IsViewable) {
    // Unmapped by someone else: back on top at once. An override-redirect
    // window is mapped as soon as the server reads the request.
    XMapRaised(d, w);
    XSync(d, False);
  }
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus != w) XSetInputFocus(d, w, RevertToParent, CurrentTime);
  keyboard_ = XGrabKeyboard(d, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  pointer_ = XGrabPointer(d, w, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                          GrabModeAsync, GrabModeAsync, w, None, CurrentTime);
  XFlush(d);
  const bool held = keyboard_ == GrabSuccess && pointer_ == GrabSuccess;
  held_ |= held;
  // An attempt at 5000 is due again at 5250 when both grabs held, at 5010 when either was refused.
  due_ = now + (held ? kCheckMs : kRetryMs);
}

std::optional<std::string> X11Hold::Overdue(std::uint32_t now) {
  // The unsigned difference survives the clock's wrap: since_ 0xFFFFFF00 and now 0x100 are 512 ms
  // apart, under kTakeMs, so nothing is said yet.
  if (!on_ || held_ || told_ || now - since_ < kTakeMs) return std::nullopt;
  told_ = true;
  std::string why;
  if (keyboard_ != GrabSuccess) why = "the keyboard grab (" + GrabRefusal(keyboard_) + ")";
  if (pointer_ != GrabSuccess)
    why += (why.empty() ? "" : " and ") + std::string("the pointer grab (") + GrabRefusal(pointer_) + ")";
  return why;
}

void X11Hold::Release() {
  if (!on_) return;
  on_ = false;
  XUngrabKeyboard(x_->display, CurrentTime);
  XUngrabPointer(x_->display, CurrentTime);
  if (x_->selected != 0) XSelectInput(x_->display, x_->window, x_->selected);
  XFlush(x_->display);
}

void X11Hold::Loosened(std::uint32_t now) {
  if (on_) Grab(now);
}

void X11Hold::Keep(std::uint32_t now) {
  // Read as signed, the difference keeps its order across a wrap: due_ 5 and now 0xFFFFFFFB give
  // -10, not yet due.
  if (on_ && static_cast<std::int32_t>(now - due_) >= 0) Grab(now);
}

void X11Hold::Raise() const {
  XRaiseWindow(x_->display, x_->window);
  XFlush(x_->display);
}

void X11Hold::Beneath(unsigned long sibling) const {
  XWindowChanges changes{};
  changes.sibling = sibling;
  changes.stack_mode = Below;
  // The saver's window may be gone again already: the refusal means nothing.
  ErrorTrap trap;
  XConfigureWindow(x_->display, x_->window, CWSibling | CWStackMode, &changes);
  // Waits for the server's answer while the trap still lives; without it the refusal could arrive
  // after the previous handler is back.
  trap.Caught(x_->display);
}

}  // namespace drune::platform
