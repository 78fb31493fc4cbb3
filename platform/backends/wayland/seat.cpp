/*
 * Turns the seat's pointer and keyboard events into InputEvents on a queue shared with the owner.
 * Capabilities takes up and drops the devices as the seat gains and loses them. Pointer positions
 * go through place_ to a point on the screen, kept in at_ for the button events, while keys and
 * modifiers go to keyboard_. The cursor can be set only with the serial of a pointer's enter, so
 * the wish for it is stored and applied again at each enter.
 */
#include "backends/wayland/seat.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <string>

#include "backends/wayland/connection.h"

namespace drune::platform {

namespace {

InputEvent Event(InputEvent::Kind kind) {
  InputEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

WaylandSeat::WaylandSeat(WaylandConnection& connection, std::deque<InputEvent>& events,
                         std::function<std::uint32_t()> now, Place place)
    : connection_(connection), events_(events), now_(std::move(now)), place_(std::move(place)) {}

WaylandSeat::~WaylandSeat() {
  arrow_.reset();
  DropPointer();
  DropKeyboard();
  if (seat_ != nullptr) wl_seat_destroy(seat_);
}

// at_ stays: a pointer that comes back to the same point queues no move.
void WaylandSeat::DropPointer() {
  if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
  pointer_ = nullptr;
  over_ = nullptr;
}

void WaylandSeat::DropKeyboard() {
  if (keyboardProxy_ != nullptr) wl_keyboard_destroy(keyboardProxy_);
  keyboardProxy_ = nullptr;
  keyboardOver_ = nullptr;
  entered_ = false;
}

void WaylandSeat::Bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
  static const wl_seat_listener kSeat = {
      [](void* d, wl_seat*, std::uint32_t caps) { static_cast<WaylandSeat*>(d)->Capabilities(caps); },
      [](void*, wl_seat*, const char*) {},
  };
  // The first seat is the one used; later ones are ignored.
  if (seat_ != nullptr) return;
  // Version 5 at most, which is as far as the pointer listener in Capabilities has handlers.
  seat_ = static_cast<wl_seat*>(
      wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
  wl_seat_add_listener(seat_, &kSeat, this);
}

void WaylandSeat::Capabilities(std::uint32_t caps) {
  static const wl_pointer_listener kPointer = {
      [](void* d, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
         wl_fixed_t y) {
        auto& p = *static_cast<WaylandSeat*>(d);
        // Kept before SetCursor, which needs it. The compositor leaves the cursor undefined on
        // entering a surface, so it is set each time.
        p.serial_ = serial;
        p.PointerTo(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
        p.SetCursor();
      },
      [](void* d, wl_pointer*, std::uint32_t, wl_surface*) {
        static_cast<WaylandSeat*>(d)->over_ = nullptr;
      },
      [](void* d, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto& p = *static_cast<WaylandSeat*>(d);
        // A motion event does not name its surface; it is the one last entered.
        p.PointerTo(p.over_, wl_fixed_to_double(x), wl_fixed_to_double(y));
      },
      [](void* d, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
         std::uint32_t state) {
        auto& p = *static_cast<WaylandSeat*>(d);
        // Button events carry no position, so the last placed one serves; before there is one,
        // buttons are dropped.
        if (!p.at_) return;
        // A left press is offered to press_ first, and when that takes it nothing is queued. The
        // release is not offered, so a ButtonUp can come without its ButtonDown.
        if (button == BTN_LEFT && state == WL_POINTER_BUTTON_STATE_PRESSED && p.press_ &&
            p.press_(p.over_, *p.at_, serial))
          return;
        InputEvent e = Event(state == WL_POINTER_BUTTON_STATE_PRESSED ? InputEvent::Kind::ButtonDown
                                                                       : InputEvent::Kind::ButtonUp);
        switch (button) {
          case BTN_LEFT: e.button = 0; break;
          case BTN_RIGHT: e.button = 1; break;
          case BTN_MIDDLE: e.button = 2; break;
          // Other buttons return here, before anything is queued.
          default: return;
        }
        e.x = p.at_->x;
        e.y = p.at_->y;
        p.events_.push_back(e);
      },
      [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
      [](void*, wl_pointer*) {},
      [](void*, wl_pointer*, std::uint32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
      [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
  };
  static const wl_keyboard_listener kKeyboard = {
      [](void* d, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        std::string error;
        static_cast<WaylandSeat*>(d)->keyboard_.Keymap(format, fd, size, error);
      },
      [](void* d, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
        auto& k = *static_cast<WaylandSeat*>(d);
        k.keyboardOver_ = surface;
        k.entered_ = true;
      },
      [](void* d, wl_keyboard*, std::uint32_t, wl_surface*) {
        auto& k = *static_cast<WaylandSeat*>(d);
        k.keyboardOver_ = nullptr;
        k.keyboard_.Leave(k.events_);
      },
      [](void* d, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
        auto& k = *static_cast<WaylandSeat*>(d);
        // Stamped with our own clock, not with the time the event carries.
        k.keyboard_.Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED, k.now_(), k.events_);
      },
      [](void* d, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
         std::uint32_t locked, std::uint32_t group) {
        static_cast<WaylandSeat*>(d)->keyboard_.Modifiers(depressed, latched, locked, group);
      },
      [](void* d, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
        static_cast<WaylandSeat*>(d)->keyboard_.RepeatInfo(rate, delay);
      },
  };
  const bool hasPointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool hasKeyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  // The seat sends its whole set of capabilities at each change, so it is compared with the
  // devices held: going from pointer and keyboard to pointer alone keeps the pointer and drops the
  // keyboard.
  if (hasPointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointer, this);
  } else if (!hasPointer && pointer_ != nullptr) {
    DropPointer();
  }
  if (hasKeyboard && keyboardProxy_ == nullptr) {
    keyboardProxy_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboardProxy_, &kKeyboard, this);
  } else if (!hasKeyboard && keyboardProxy_ != nullptr) {
    DropKeyboard();
    // A destroyed keyboard sends no leave event, so keyboard_ is told here instead.
    keyboard_.Leave(events_);
  }
}

void WaylandSeat::PointerTo(wl_surface* over, double x, double y) {
  over_ = over;
  const std::optional<Point> p = place_(over, x, y);
  // Outside the screen's surfaces place_ gives no point and at_ keeps the last one. Motions that
  // land on the same point queue a single move.
  if (!p || (at_ && *at_ == *p)) return;
  at_ = p;
  InputEvent e = Event(InputEvent::Kind::MouseMove);
  e.x = p->x;
  e.y = p->y;
  events_.push_back(e);
}

// To be called before a surface is destroyed, so that press_ and PointerTo are not handed a dead
// pointer.
void WaylandSeat::Forget(wl_surface* surface) {
  if (over_ == surface) over_ = nullptr;
  if (keyboardOver_ == surface) keyboardOver_ = nullptr;
}

void WaylandSeat::ShowCursor(bool shown, wl_compositor* compositor, wl_shm* shm) {
  cursorShown_ = shown;
  compositor_ = compositor;
  shm_ = shm;
  SetCursor();
}

void WaylandSeat::SetCursor() {
  // Before the first enter there is no serial to set a cursor with; the enter handler calls this
  // again, with the wish ShowCursor stored.
  if (pointer_ == nullptr || serial_ == 0) return;
  // The arrow is made when first needed and then kept. If it cannot be had, the cursor is hidden
  // below and the next call tries again.
  if (cursorShown_ && !arrow_ && compositor_ != nullptr)
    arrow_ = ArrowCursor::Create(compositor_, shm_);
  if (cursorShown_ && arrow_) {
    wl_pointer_set_cursor(pointer_, serial_, arrow_->Surface(), arrow_->HotX(), arrow_->HotY());
  } else {
    // A null surface hides the cursor.
    wl_pointer_set_cursor(pointer_, serial_, nullptr, 0, 0);
  }
  connection_.Flush();
}

}  // namespace drune::platform
