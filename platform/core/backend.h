// The one narrow interface between the platform and a display backend. A
// backend shows a framebuffer, keeps a clock and delivers raw input; it knows
// nothing about windows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/frame_target.h"
#include "gfx/geometry.h"
#include "gfx/icon.h"
#include "gfx/surface.h"

namespace drune::platform {

struct InputEvent {
  enum class Kind {
    KeyDown,      // vk: virtual key; ch: the Windows-1252 character it types, 0 for none
    KeyUp,        // vk
    Char,         // ch: a Windows-1252 character typed through the display's text input,
                  // after its key's KeyDown (which then carries none); 0: a character the
                  // set cannot hold, refused
    MouseMove,    // x, y: absolute screen position
    ButtonDown,   // button: 0 left, 1 right, 2 middle; x, y
    ButtonUp,     // button; x, y
    AppActivate,  // another application gave back the activation
    AppDeactivate,// another application took the activation
    Quit,         // the display closed the screen: end like WM_CLOSE from elsewhere
    Stop,         // the run is over (a script ran out, a time limit passed): end with
                  // `status`; `signal`: the end signal that stopped it, 0 for none
    Resize,       // x, y: the screen's new width and height (the window drawn into changed
                  // size); the platform answers with Resize()
    Moved,        // window: a top-level window's own display window was moved (by the
                  // window manager) to x, y, screen pixels
    Close,        // window: its own display window's close button was pressed
  };
  Kind kind = Kind::KeyDown;
  std::uint16_t vk = 0;
  std::uint8_t ch = 0;
  int button = 0;
  int x = 0;
  int y = 0;
  int status = 0;
  int signal = 0;
  std::uint16_t window = 0;  // a top-level window's handle (Moved, Close)
};

// A visible top-level window as the display may show it: a window of its own.
struct TopLevelWindow {
  std::uint16_t id = 0;     // the window's handle
  std::uint16_t owner = 0;  // its owner's; 0: none
  Rect rect;                // screen pixels
  std::string title;
  Rect caption;             // the part of its caption that moves it, in the window's pixels
  friend bool operator==(const TopLevelWindow&, const TopLevelWindow&) = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;

  // Milliseconds since the run started, on the backend's clock.
  virtual std::uint32_t Now() const = 0;

  // Waits until an input event arrives or the clock reaches `deadline`
  // (no deadline: wait for input only). Returns the event, or nothing when
  // the deadline came first. A virtual clock jumps straight to the deadline.
  // After a Stop event the backend is not asked again.
  virtual std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) = 0;

  // Where the screen's pictures go (frame_target.h). It may be another
  // after Resize().
  virtual FrameTarget& Frames() = 0;
  // The platform takes up a Resize event: from now on the screen is `width`
  // by `height` (ScreenWidth and ScreenHeight say so; a backend that cannot
  // follow keeps its size, says which, and ends the run at its next Wait),
  // and the frames handed out before are given up for new ones of that size.
  virtual void Resize(int width, int height) {
    (void)width;
    (void)height;
  }

  // Show or hide the pointer on the display.
  virtual void ShowCursor(bool shown) = 0;

  // Hold the keyboard and the pointer for the saver while it covers the
  // screen: no other window receives input meanwhile, whoever moves the focus,
  // and the hold is taken back whenever something loosens it, until released.
  // A headless backend ignores this.
  virtual void GrabInput(bool grab) = 0;

  // Move the display's own pointer (SetCursorPos).
  virtual void WarpCursor(int x, int y) = 0;

  // Sound the display's bell (a refused key); a headless backend has none.
  virtual void Beep() {}

  // The monitors, in screen pixels, the primary first; none: one monitor, the
  // whole screen.
  virtual std::vector<Rect> Monitors() { return {}; }

  // Where the display's pointer stands now, in screen pixels, when the backend
  // can tell; the platform's cursor starts there.
  virtual std::optional<Point> PointerPosition() { return std::nullopt; }

  // The display's dots per inch for text, when it says; dialogs then scale
  // their fonts (96: as that desktop drew them).
  virtual std::optional<int> Dpi() { return std::nullopt; }

  // The visible top-level windows, top of the z-order first, each time the
  // list changes and before the frame that shows the change is presented,
  // to a backend that shows each as a window of its own (ShowsTopLevels);
  // the others show the whole screen and never hear.
  virtual bool ShowsTopLevels() const { return false; }
  virtual void TopLevels(std::span<const TopLevelWindow> windows) { (void)windows; }
  // The module's icon, once at the start, for such a backend's windows.
  virtual void AppIcon(const IconImage& icon) { (void)icon; }

  // Whether the backend holds the session locked now: the display shows
  // nothing but the saver and keeps it so if the program dies.
  virtual bool Locks() const { return false; }
  // The run is over and the saver was let go: its password was given (or,
  // without one, the input that ends it came), or an ending signal came to an
  // unprotected saver. A backend that locks lets the lock go only here; at
  // every other end the session stays locked.
  virtual void Unlock() {}
};

}  // namespace drune::platform
