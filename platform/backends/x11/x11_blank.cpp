#include "backends/x11/x11_blank.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include "backends/x11/x11_loss.h"

namespace drune::platform {

struct X11Blank::X {
  Display* display = nullptr;
  int saverEvents = -1;       // the extension's first event; -1: no extension
  bool saverOn = false;       // the server's own saver covers the screen
  unsigned long saverWindow = 0;  // its window, while it does
  bool dpms = false;          // the server has DPMS and the monitors can be powered down
  bool dpmsOff = false;       // DPMS holds them in standby, suspend or off
  bool asked = false;
  std::uint32_t askedAt = 0;  // when DPMS was last asked

  ~X() {
    if (display != nullptr) XCloseDisplay(display);
  }
  // Only the server's blank screen or its own pattern hides us.
  static bool Blanks(int state, int kind) {
    return state == ScreenSaverOn && kind != ScreenSaverExternal;
  }
  // The saver's state and window now.
  void Query() {
    saverOn = false;
    saverWindow = 0;
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
      if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
        saverOn = Blanks(info->state, info->kind);
        if (saverOn) saverWindow = info->window;
      }
      XFree(info);
    }
  }
  void Read() {
    bool changed = false;
    while (XPending(display) > 0) {
      XEvent ev;
      XNextEvent(display, &ev);
      // Cycle comes while the saver stays on.
      if (saverEvents >= 0 && ev.type == saverEvents + ScreenSaverNotify &&
          reinterpret_cast<const XScreenSaverNotifyEvent&>(ev).state != ScreenSaverCycle)
        changed = true;
    }
    if (changed) Query();
  }
  void AskDpms(std::uint32_t now) {
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    dpmsOff = DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn;
    asked = true;
    askedAt = now;
  }
};

X11Blank::X11Blank(std::unique_ptr<X> x) : x_(std::move(x)) {}
X11Blank::~X11Blank() = default;

std::unique_ptr<X11Blank> X11Blank::Watch(const std::string& displayName) {
  auto x = std::make_unique<X>();
  x->display = XOpenDisplay(displayName.c_str());
  if (x->display == nullptr) return nullptr;
  // Its loss is the owner's to report, with the owner's own connection.
  TakeLoss(x->display);
  const ::Window root = DefaultRootWindow(x->display);
  int events = 0, errors = 0;
  if (XScreenSaverQueryExtension(x->display, &events, &errors)) {
    x->saverEvents = events;
    XScreenSaverSelectInput(x->display, root, ScreenSaverNotifyMask);
    x->Query();
  }
  x->dpms = DPMSQueryExtension(x->display, &events, &errors) && DPMSCapable(x->display);
  XFlush(x->display);
  return std::unique_ptr<X11Blank>(new X11Blank(std::move(x)));
}

int X11Blank::Fd() const { return Lost(x_->display) ? -1 : ConnectionNumber(x_->display); }

bool X11Blank::Dark(std::uint32_t now) {
  X& x = *x_;
  if (Lost(x.display)) return false;
  x.Read();
  if (x.dpms && (!x.asked || now - x.askedAt >= (x.dpmsOff ? kDpmsDarkPollMs : kDpmsPollMs)))
    x.AskDpms(now);
  return !Lost(x.display) && (x.saverOn || x.dpmsOff);
}

unsigned long X11Blank::Covering() const { return x_->saverOn ? x_->saverWindow : 0; }

std::optional<std::uint32_t> X11Blank::DueAt() const {
  if (!x_->dpmsOff) return std::nullopt;
  return x_->askedAt + kDpmsDarkPollMs;
}

void X11Blank::Woken(std::uint32_t) { x_->asked = false; }

}  // namespace drune::platform
