// The seat: its pointer in screen pixels and its keyboard through the
// compositor's keymap (keyboard.h), as the platform's input events, and the
// cursor over our surfaces (none, or the platform's arrow). Modifiers come
// from the compositor's events only; repeat is the keyboard's deadline.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "backends/wayland/cursor.h"
#include "backends/wayland/keyboard.h"
#include "core/backend.h"
#include "gfx/geometry.h"

struct wl_compositor;
struct wl_keyboard;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;

namespace drune::platform {

class WaylandConnection;

class WaylandSeat {
 public:
  // Where a position on a surface (surface coordinates) stands on the
  // screen; nothing for a surface not laid out (or no screen yet).
  using Place = std::function<std::optional<Point>(wl_surface*, double x, double y)>;

  // Events go to `events`, stamped by `now` (the repeat's clock).
  WaylandSeat(WaylandConnection& connection, std::deque<InputEvent>& events,
              std::function<std::uint32_t()> now, Place place);
  ~WaylandSeat();
  WaylandSeat(const WaylandSeat&) = delete;
  WaylandSeat& operator=(const WaylandSeat&) = delete;

  // The first seat the registry announces; later ones are ignored.
  void Bind(wl_registry* registry, std::uint32_t name, std::uint32_t version);
  wl_seat* proxy() const { return seat_; }

  // A left button's press at `at` (screen pixels) on `surface`, with its
  // serial: true when the backend takes it (a window's caption, which the
  // compositor then moves), and the platform never hears of it.
  using Press = std::function<bool(wl_surface* surface, Point at, std::uint32_t serial)>;
  void OnPress(Press press) { press_ = std::move(press); }

  // The platform's arrow over our surfaces, or no cursor.
  void ShowCursor(bool shown, wl_compositor* compositor, wl_shm* shm);
  // Where the pointer stands, once it has entered one of our surfaces.
  std::optional<Point> Position() const { return at_; }
  // The surface goes: the pointer over it is over nothing.
  void Forget(wl_surface* surface);
  WaylandKeyboard& keyboard() { return keyboard_; }
  // The seat's keyboard was over one of our surfaces and has left them all
  // (a shell's own view took it, as GNOME's overview does).
  bool KeyboardAway() const { return keyboardProxy_ != nullptr && entered_ && keyboardOver_ == nullptr; }

 private:
  void Capabilities(std::uint32_t caps);
  void DropPointer();
  void DropKeyboard();
  void PointerTo(wl_surface* over, double x, double y);
  void SetCursor();

  WaylandConnection& connection_;
  std::deque<InputEvent>& events_;
  std::function<std::uint32_t()> now_;
  Place place_;
  Press press_;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboardProxy_ = nullptr;
  WaylandKeyboard keyboard_;
  wl_surface* over_ = nullptr;  // the surface the pointer is over
  wl_surface* keyboardOver_ = nullptr;  // the surface the keyboard is over
  bool entered_ = false;                // the keyboard entered one of ours
  std::uint32_t serial_ = 0;    // its enter's, for the cursor
  std::optional<Point> at_;
  bool cursorShown_ = false;
  std::unique_ptr<ArrowCursor> arrow_;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
};

}  // namespace drune::platform
