// The Wayland lock backend.
//
// Choices worth knowing:
// - Every output found gets a record at once and, the lock made, a lock
//   surface (the protocol demands one per output while locked, new ones
//   included). A configure gives the surface's size; the screen's layout is
//   made again whenever an output comes, goes or changes, and reaches the
//   platform as a Resize once every surface has its size.
// - An output's rectangle in the screen is its logical one times the largest
//   scale of all outputs (with the usual single scale: its own), and its
//   surface's buffer scale is that factor, so a screen pixel is a buffer pixel.
// - Presents: the presenter (presenter.h) gathers changes; a show attaches the
//   current frame's buffer on every surface, damages the changed rectangles,
//   asks for a frame callback and commits. The next show waits for the
//   callbacks, so at most one goes out a refresh; an output that stopped
//   drawing (off, hidden) holds up no other, and while all have, no present
//   is due (frame_pacing.h); nothing else ever waits on the compositor.
// - Input: keys through the compositor's keymap (keyboard.h); the pointer in
//   screen pixels, its surface's origin added. No cursor over the saver; the
//   platform's arrow with the prompt.
// - SIGTERM, SIGINT and SIGHUP (those not ignored at the start) are read from a
//   signalfd beside the display's descriptor and end the run (its Stop carries
//   the signal, which the host raises again once everything is written).
#include "backends/wayland/wayland_backend.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>

#include "backends/present/frame_pacing.h"
#include "backends/present/presenter.h"
#include "backends/wayland/cursor.h"
#include "backends/wayland/keyboard.h"
#include "backends/wayland/layout.h"
#include "backends/wayland/shm_frames.h"
#include "backends/wayland/wl_ptr.h"
#include "core/end_signals.h"
#include "core/run_clock.h"
#include "ext-session-lock-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace drune::platform {

namespace {

// How long the lock may take to be confirmed and configured.
constexpr int kLockTimeoutMs = 5000;

template <class T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* iface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, iface, std::min(offered, wanted)));
}

InputEvent Event(InputEvent::Kind kind) {
  InputEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

struct WaylandBackend::State {
  struct Output {
    State* s = nullptr;
    std::uint32_t name = 0;  // the registry's
    WlPtr<wl_output, wl_output_destroy> output;
    WlPtr<zxdg_output_v1, zxdg_output_v1_destroy> xdg;
    WlPtr<wl_surface, wl_surface_destroy> surface;
    WlPtr<ext_session_lock_surface_v1, ext_session_lock_surface_v1_destroy> lockSurface;
    WlPtr<wl_callback, wl_callback_destroy> frame;  // the frame callback awaited
    std::uint32_t frameAsked = 0;                   // when it was asked for
    std::int32_t scale = 1;
    Point logical{};        // xdg-output's logical position
    bool hasLogical = false;
    Point geometry{};       // wl_output's position, for a compositor without xdg-output
    // The size the compositor announces before the lock (xdg-output's logical
    // size, else the mode over the scale), for the frames made beforehand.
    std::int32_t announcedWidth = 0;
    std::int32_t announcedHeight = 0;
    std::int32_t modeWidth = 0;
    std::int32_t modeHeight = 0;
    std::int32_t width = 0;  // the lock surface's size (logical), 0 until configured
    std::int32_t height = 0;
    std::uint32_t configureSerial = 0;
    bool ackPending = false;
    std::optional<std::size_t> piece;  // its index in the layout, once laid out
    Rect rect;                         // screen pixels, in the layout
  };

  wl_display* display = nullptr;
  WlPtr<wl_registry, wl_registry_destroy> registry;
  WlPtr<wl_compositor, wl_compositor_destroy> compositor;
  WlPtr<wl_shm, wl_shm_destroy> shm;
  WlPtr<zxdg_output_manager_v1, zxdg_output_manager_v1_destroy> xdgOutputs;
  WlPtr<ext_session_lock_manager_v1, ext_session_lock_manager_v1_destroy> lockManager;
  // Ended by unlock_and_destroy (Unlock), by destroy once finished, or else
  // left to the compositor, which keeps the session locked as if we had died.
  ext_session_lock_v1* lock = nullptr;
  bool locked = false;
  bool finished = false;
  std::uint32_t seatName = 0;
  WlPtr<wl_seat, wl_seat_destroy> seat;
  WlPtr<wl_pointer, wl_pointer_destroy> pointer;
  WlPtr<wl_keyboard, wl_keyboard_destroy> keyboardProxy;
  WaylandKeyboard keyboard;
  std::vector<std::unique_ptr<Output>> outputs;  // registry order: the first is the primary

  // The layout the platform has, and the outputs it lays out (in its order).
  ScreenLayout layout;
  std::vector<Output*> laidOut;
  bool layoutChanged = false;  // the outputs differ from the layout

  std::unique_ptr<ShmFrames> frames;
  std::vector<Rect> overwritten;  // what the coming write covers (Overwrites)
  std::unique_ptr<Presenter> presenter;
  std::uint64_t presentsBefore = 0;

  std::deque<InputEvent> events;
  // The pointer: the surface it is over and where, in screen pixels.
  Output* pointerOver = nullptr;
  std::uint32_t pointerSerial = 0;
  std::optional<Point> pointerAt;
  bool cursorShown = false;
  std::unique_ptr<ArrowCursor> arrow;

  std::unique_ptr<EndSignals> signals;
  bool lost = false;    // the connection broke
  std::string failure;  // why the run cannot go on (frames for a new layout), once it cannot
  std::string socket;     // the compositor's, for the message on a loss
  RunClock clock;

  ~State();

  // Registry.
  static void Global(void* data, wl_registry* r, std::uint32_t name, const char* iface,
                     std::uint32_t version);
  static void GlobalRemove(void* data, wl_registry* r, std::uint32_t name);
  void AddOutput(std::uint32_t name, std::uint32_t version);
  void Watch(Output& o);
  void GiveLockSurface(Output& o);
  // Reads the display's events without waiting; false when the connection broke.
  bool Pump();
  bool Flush();

  // Layout.
  bool AllConfigured() const;
  // The outputs as configured (or, before the lock, as announced).
  ScreenLayout Configured(bool announced = false) const;
  // Frames and a presenter for `next`, which becomes the platform's layout;
  // false (nothing changed) when the frames cannot be made.
  bool Adopt(const ScreenLayout& next, std::string& error);
  void Ack();
  Output* OutputOf(wl_surface* surface);

  // Presents.
  std::vector<FrameWait> waits;  // each laid-out output's, reused
  std::span<const FrameWait> Waits();
  bool Ready();
  std::optional<std::uint32_t> ReadyAt();
  void Show(std::span<const Rect> rects);
  void MakeWritable();

  // Input.
  void PointerTo(Output* over, wl_fixed_t sx, wl_fixed_t sy);
  void SetCursor();
  std::uint32_t Now() const { return clock.Now(); }
};

// The presenter's side of the lock surfaces.
class LockOutput final : public PresentOutput {
 public:
  explicit LockOutput(WaylandBackend::State& s) : s_(s) {}
  int Width() const override { return s_.layout.width; }
  int Height() const override { return s_.layout.height; }
  std::string Name() const override { return "wl-shm"; }
  std::optional<PixelRows> Framebuffer() override { return s_.frames->Rows(); }
  void BeginDraw() override { s_.MakeWritable(); }
  void Show(std::span<const Rect> rects) override { s_.Show(rects); }
  bool Ready() override { return s_.Ready(); }
  std::optional<std::uint32_t> ReadyAt() override { return s_.ReadyAt(); }

 private:
  WaylandBackend::State& s_;
};

// ---- registry and outputs ----

void WaylandBackend::State::Global(void* data, wl_registry* r, std::uint32_t name,
                                   const char* iface, std::uint32_t version) {
  auto& s = *static_cast<State*>(data);
  const std::string_view i(iface);
  if (i == wl_compositor_interface.name) {
    if (version >= 4) s.compositor.reset(Bind<wl_compositor>(r, name, &wl_compositor_interface, version, 4));
  } else if (i == wl_shm_interface.name) {
    s.shm.reset(Bind<wl_shm>(r, name, &wl_shm_interface, version, 1));
  } else if (i == zxdg_output_manager_v1_interface.name) {
    s.xdgOutputs.reset(
        Bind<zxdg_output_manager_v1>(r, name, &zxdg_output_manager_v1_interface, version, 3));
    for (auto& o : s.outputs) s.Watch(*o);
  } else if (i == ext_session_lock_manager_v1_interface.name) {
    s.lockManager.reset(Bind<ext_session_lock_manager_v1>(
        r, name, &ext_session_lock_manager_v1_interface, version, 1));
  } else if (i == wl_seat_interface.name && !s.seat) {
    static const wl_seat_listener kSeat = {
        [](void* d, wl_seat* seat, std::uint32_t caps) {
          auto& st = *static_cast<State*>(d);
          static const wl_pointer_listener kPointer = {
              [](void* pd, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                 wl_fixed_t y) {
                auto& p = *static_cast<State*>(pd);
                p.pointerSerial = serial;
                p.PointerTo(p.OutputOf(surface), x, y);
                p.SetCursor();
              },
              [](void* pd, wl_pointer*, std::uint32_t, wl_surface*) {
                static_cast<State*>(pd)->pointerOver = nullptr;
              },
              [](void* pd, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
                auto& p = *static_cast<State*>(pd);
                p.PointerTo(p.pointerOver, x, y);
              },
              [](void* pd, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                 std::uint32_t state) {
                auto& p = *static_cast<State*>(pd);
                if (!p.pointerAt) return;
                InputEvent e = Event(state == WL_POINTER_BUTTON_STATE_PRESSED
                                         ? InputEvent::Kind::ButtonDown
                                         : InputEvent::Kind::ButtonUp);
                switch (button) {
                  case BTN_LEFT: e.button = 0; break;
                  case BTN_RIGHT: e.button = 1; break;
                  case BTN_MIDDLE: e.button = 2; break;
                  default: return;
                }
                e.x = p.pointerAt->x;
                e.y = p.pointerAt->y;
                p.events.push_back(e);
              },
              [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
              [](void*, wl_pointer*) {},
              [](void*, wl_pointer*, std::uint32_t) {},
              [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
              [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
              [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
          };
          static const wl_keyboard_listener kKeyboard = {
              [](void* kd, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
                std::string error;
                static_cast<State*>(kd)->keyboard.Keymap(format, fd, size, error);
              },
              [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
              [](void* kd, wl_keyboard*, std::uint32_t, wl_surface*) {
                auto& k = *static_cast<State*>(kd);
                k.keyboard.Leave(k.events);
              },
              [](void* kd, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                 std::uint32_t state) {
                auto& k = *static_cast<State*>(kd);
                k.keyboard.Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED, k.Now(), k.events);
              },
              [](void* kd, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
                static_cast<State*>(kd)->keyboard.Modifiers(depressed, latched, locked, group);
              },
              [](void* kd, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
                static_cast<State*>(kd)->keyboard.RepeatInfo(rate, delay);
              },
          };
          const bool hasPointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
          const bool hasKeyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
          if (hasPointer && !st.pointer) {
            st.pointer.reset(wl_seat_get_pointer(seat));
            wl_pointer_add_listener(st.pointer.get(), &kPointer, &st);
          } else if (!hasPointer && st.pointer) {
            st.pointer.reset();
            st.pointerOver = nullptr;
          }
          if (hasKeyboard && !st.keyboardProxy) {
            st.keyboardProxy.reset(wl_seat_get_keyboard(seat));
            wl_keyboard_add_listener(st.keyboardProxy.get(), &kKeyboard, &st);
          } else if (!hasKeyboard && st.keyboardProxy) {
            st.keyboardProxy.reset();
            st.keyboard.Leave(st.events);
          }
        },
        [](void*, wl_seat*, const char*) {},
    };
    s.seatName = name;
    s.seat.reset(Bind<wl_seat>(r, name, &wl_seat_interface, version, 5));
    wl_seat_add_listener(s.seat.get(), &kSeat, &s);
  } else if (i == wl_output_interface.name) {
    s.AddOutput(name, version);
  }
}

void WaylandBackend::State::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto& s = *static_cast<State*>(data);
  auto it = std::find_if(s.outputs.begin(), s.outputs.end(),
                         [name](const auto& o) { return o->name == name; });
  if (it == s.outputs.end()) return;
  if (s.pointerOver == it->get()) s.pointerOver = nullptr;
  // Shows until the next layout must not reach it.
  std::erase(s.laidOut, it->get());
  s.outputs.erase(it);
  s.layoutChanged = true;
}

void WaylandBackend::State::AddOutput(std::uint32_t name, std::uint32_t version) {
  static const wl_output_listener kOutput = {
      [](void* d, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
         std::int32_t, const char*, const char*, std::int32_t) {
        static_cast<Output*>(d)->geometry = {x, y};
      },
      [](void* d, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t) {
        if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
        static_cast<Output*>(d)->modeWidth = w;
        static_cast<Output*>(d)->modeHeight = h;
      },
      [](void* d, wl_output*) { static_cast<Output*>(d)->s->layoutChanged = true; },
      [](void* d, wl_output*, std::int32_t f) {
        static_cast<Output*>(d)->scale = std::max(1, f);
      },
      [](void*, wl_output*, const char*) {},
      [](void*, wl_output*, const char*) {},
  };
  auto o = std::make_unique<Output>();
  o->s = this;
  o->name = name;
  o->output.reset(Bind<wl_output>(registry.get(), name, &wl_output_interface, version, 3));
  wl_output_add_listener(o->output.get(), &kOutput, o.get());
  Watch(*o);
  if (lock != nullptr) GiveLockSurface(*o);
  outputs.push_back(std::move(o));
  layoutChanged = true;
}

void WaylandBackend::State::Watch(Output& o) {
  static const zxdg_output_v1_listener kXdg = {
      [](void* d, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto& out = *static_cast<Output*>(d);
        out.logical = {x, y};
        out.hasLogical = true;
        out.s->layoutChanged = true;
      },
      [](void* d, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
        static_cast<Output*>(d)->announcedWidth = w;
        static_cast<Output*>(d)->announcedHeight = h;
      },
      [](void*, zxdg_output_v1*) {},
      [](void*, zxdg_output_v1*, const char*) {},
      [](void*, zxdg_output_v1*, const char*) {},
  };
  if (!xdgOutputs || o.xdg) return;
  o.xdg.reset(zxdg_output_manager_v1_get_xdg_output(xdgOutputs.get(), o.output.get()));
  zxdg_output_v1_add_listener(o.xdg.get(), &kXdg, &o);
}

void WaylandBackend::State::GiveLockSurface(Output& o) {
  static const ext_session_lock_surface_v1_listener kLockSurface = {
      [](void* d, ext_session_lock_surface_v1*, std::uint32_t serial, std::uint32_t w,
         std::uint32_t h) {
        auto& out = *static_cast<Output*>(d);
        out.configureSerial = serial;
        out.ackPending = true;
        if (static_cast<std::int32_t>(w) != out.width || static_cast<std::int32_t>(h) != out.height)
          out.s->layoutChanged = true;
        out.width = static_cast<std::int32_t>(w);
        out.height = static_cast<std::int32_t>(h);
      },
  };
  o.surface.reset(wl_compositor_create_surface(compositor.get()));
  o.lockSurface.reset(ext_session_lock_v1_get_lock_surface(lock, o.surface.get(), o.output.get()));
  ext_session_lock_surface_v1_add_listener(o.lockSurface.get(), &kLockSurface, &o);
}

WaylandBackend::State::Output* WaylandBackend::State::OutputOf(wl_surface* surface) {
  for (auto& o : outputs)
    if (o->surface.get() == surface && surface != nullptr) return o.get();
  return nullptr;
}

bool WaylandBackend::State::Flush() {
  while (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) return !(lost = true);
    pollfd p{wl_display_get_fd(display), POLLOUT, 0};
    poll(&p, 1, 100);
  }
  return true;
}

bool WaylandBackend::State::Pump() {
  if (lost) return false;
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return !(lost = true);
  }
  if (!Flush()) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd p{wl_display_get_fd(display), POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    if (wl_display_read_events(display) < 0) return !(lost = true);
  } else {
    wl_display_cancel_read(display);
    if ((p.revents & (POLLERR | POLLHUP)) != 0) return !(lost = true);
  }
  if (wl_display_dispatch_pending(display) < 0) return !(lost = true);
  return true;
}

// ---- layout ----

bool WaylandBackend::State::AllConfigured() const {
  if (outputs.empty()) return false;
  for (const auto& o : outputs)
    if (o->width <= 0 || o->height <= 0) return false;
  return true;
}

ScreenLayout WaylandBackend::State::Configured(bool announced) const {
  std::vector<OutputPlace> places;
  for (const auto& o : outputs) {
    OutputPlace p{o->hasLogical ? o->logical : o->geometry, o->width, o->height, o->scale};
    if (announced) {
      p.width = o->announcedWidth > 0 ? o->announcedWidth : o->modeWidth / std::max(1, o->scale);
      p.height = o->announcedHeight > 0 ? o->announcedHeight : o->modeHeight / std::max(1, o->scale);
    }
    places.push_back(p);
  }
  return LayOut(places);
}

bool WaylandBackend::State::Adopt(const ScreenLayout& next, std::string& error) {
  std::unique_ptr<ShmFrames> made = ShmFrames::Create(shm.get(), next.width, next.height, next.rects, error);
  if (!made) return false;
  if (presenter) presentsBefore += presenter->Presents();
  presenter.reset();
  frames = std::move(made);
  layout = next;
  laidOut.clear();
  for (auto& o : outputs) {
    o->piece = laidOut.size();
    o->rect = layout.rects[laidOut.size()];
    laidOut.push_back(o.get());
  }
  presenter = std::make_unique<Presenter>(std::make_unique<LockOutput>(*this), 0);
  return true;
}

void WaylandBackend::State::Ack() {
  for (auto& o : outputs) {
    if (!o->ackPending || !o->lockSurface) continue;
    // A new size is acknowledged with the first buffer of that size: until the
    // layout follows, the buffers committed are the old size's.
    if (o->rect.Width() != o->width * layout.factor || o->rect.Height() != o->height * layout.factor)
      continue;
    ext_session_lock_surface_v1_ack_configure(o->lockSurface.get(), o->configureSerial);
    o->ackPending = false;
  }
}

// ---- presents ----

std::span<const FrameWait> WaylandBackend::State::Waits() {
  waits.clear();
  for (const auto& o : outputs) waits.push_back({o->frame != nullptr, o->frameAsked});
  return waits;
}

bool WaylandBackend::State::Ready() { return FramesReady(Waits(), Now()); }

std::optional<std::uint32_t> WaylandBackend::State::ReadyAt() {
  return FramesReadyAt(Waits(), Now());
}

void WaylandBackend::State::Show(std::span<const Rect> rects) {
  static const wl_callback_listener kFrame = {
      [](void* d, wl_callback*, std::uint32_t) { static_cast<Output*>(d)->frame.reset(); },
  };
  Ack();
  const std::uint32_t now = Now();
  const std::span<const FrameWait> before = Waits();
  for (Output* o : laidOut) {
    if (!o->surface || !o->piece) continue;
    wl_surface_set_buffer_scale(o->surface.get(), layout.factor);
    wl_surface_attach(o->surface.get(), frames->Attach(*o->piece), 0, 0);
    for (const Rect& r : rects) {
      const Rect d = r.Intersect(o->rect);
      if (d.Empty()) continue;
      wl_surface_damage_buffer(o->surface.get(), d.left - o->rect.left, d.top - o->rect.top,
                               d.Width(), d.Height());
    }
    // One that stopped drawing keeps the callback it waits for.
    if (AsksFrame(before, {o->frame != nullptr, o->frameAsked})) {
      o->frame.reset(wl_surface_frame(o->surface.get()));
      wl_callback_add_listener(o->frame.get(), &kFrame, o);
      o->frameAsked = now;
    }
    wl_surface_commit(o->surface.get());
  }
  frames->Shown(rects);
  Flush();
}

void WaylandBackend::State::MakeWritable() {
  if (!frames) return;
  if (frames->Writable()) {
    overwritten.clear();
    return;
  }
  Pump();  // the releases that came meanwhile
  // Normally a frame is free at once; when every one is held, the releases
  // are read until one comes (or the connection is gone, and nobody reads).
  while (!frames->Writable() && !frames->MoveToFree(overwritten)) {
    if (lost || wl_display_roundtrip(display) < 0) {
      lost = true;
      break;
    }
  }
  overwritten.clear();
}

// ---- input ----

void WaylandBackend::State::PointerTo(Output* over, wl_fixed_t sx, wl_fixed_t sy) {
  pointerOver = over;
  const int width = layout.width, height = layout.height, factor = layout.factor;
  if (over == nullptr || width <= 0 || height <= 0) return;
  const int x = over->rect.left + static_cast<int>(std::floor(wl_fixed_to_double(sx) * factor));
  const int y = over->rect.top + static_cast<int>(std::floor(wl_fixed_to_double(sy) * factor));
  const Point p{std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)};
  if (pointerAt && *pointerAt == p) return;
  pointerAt = p;
  InputEvent e = Event(InputEvent::Kind::MouseMove);
  e.x = p.x;
  e.y = p.y;
  events.push_back(e);
}

void WaylandBackend::State::SetCursor() {
  if (!pointer || pointerSerial == 0) return;
  if (cursorShown && !arrow) arrow = ArrowCursor::Create(compositor.get(), shm.get());
  if (cursorShown && arrow) {
    wl_pointer_set_cursor(pointer.get(), pointerSerial, arrow->Surface(), arrow->HotX(),
                          arrow->HotY());
  } else {
    wl_pointer_set_cursor(pointer.get(), pointerSerial, nullptr, 0, 0);
  }
  Flush();
}

// ---- lifetime ----

WaylandBackend::State::~State() {
  presenter.reset();
  if (display != nullptr && lock != nullptr && !finished) {
    // Left to the compositor, which keeps the session locked as if we had died:
    // the connection ends first, so that nothing destroyed below reaches it.
    shutdown(wl_display_get_fd(display), SHUT_RDWR);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(lock));
  } else if (display != nullptr && lock != nullptr) {
    ext_session_lock_v1_destroy(lock);  // refused or ended by the compositor
    wl_display_roundtrip(display);
  } else if (lock != nullptr) {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(lock));
  }
  lock = nullptr;
  outputs.clear();
  frames.reset();
  arrow.reset();
  pointer.reset();
  keyboardProxy.reset();
  seat.reset();
  lockManager.reset();
  xdgOutputs.reset();
  shm.reset();
  compositor.reset();
  registry.reset();
  if (display != nullptr) wl_display_disconnect(display);
}

WaylandBackend::WaylandBackend(std::unique_ptr<State> state) : s_(std::move(state)) {}
WaylandBackend::~WaylandBackend() = default;

namespace {

// Descriptors the run needs beyond those it holds when it checks: the frames'
// shared memory (and its copy while the request goes out), a keymap the
// compositor sends for each new keyboard, the cursor's shared memory, the
// settings file and a screenshot. A run with the prompt, a new keyboard and
// the cursor takes 3 at most; twice that leaves room.
constexpr int kSpareFds = 6;

// Whether `n` more descriptors can be opened now.
bool FdsToSpare(int near, int n) {
  std::vector<int> taken;
  for (int i = 0; i < n; ++i) {
    const int fd = fcntl(near, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  const bool enough = static_cast<int>(taken.size()) == n;
  for (int fd : taken) close(fd);
  return enough;
}

}  // namespace

std::unique_ptr<WaylandBackend> WaylandBackend::Create(Refusal& refusal, std::string& error) {
  auto s = std::make_unique<State>();
  const char* named = std::getenv("WAYLAND_DISPLAY");
  const std::string name = named != nullptr && *named != '\0' ? named : "wayland-0";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (name.front() != '/' && (runtime == nullptr || *runtime == '\0')) {
    // libwayland would say so on a line of its own, in its own words.
    refusal = Refusal::NoDisplay;
    error = "cannot find the Wayland compositor '" + name + "': XDG_RUNTIME_DIR is not set";
    return nullptr;
  }
  s->socket = name;
  s->display = wl_display_connect(nullptr);
  if (s->display == nullptr) {
    refusal = Refusal::NoDisplay;
    error = "cannot connect to the Wayland compositor '" + name + "': " + std::strerror(errno);
    return nullptr;
  }
  static const wl_registry_listener kRegistry = {&State::Global, &State::GlobalRemove};
  s->registry.reset(wl_display_get_registry(s->display));
  wl_registry_add_listener(s->registry.get(), &kRegistry, s.get());
  // Two more rounds: the outputs' and the seat's first events, then the keymap.
  const bool answered = wl_display_roundtrip(s->display) >= 0 &&
                        wl_display_roundtrip(s->display) >= 0 &&
                        wl_display_roundtrip(s->display) >= 0;
  refusal = Refusal::Failed;
  if (!answered) {
    error = "wayland: the compositor '" + name + "' closed the connection";
    return nullptr;
  }
  if (!s->lockManager) {
    refusal = Refusal::NoLock;
    error = "wayland: the compositor cannot lock the session (it offers no ext-session-lock-v1)";
    return nullptr;
  }
  if (!s->compositor || !s->shm) {
    error = "wayland: the compositor offers no wl_compositor 4 or no wl_shm";
    return nullptr;
  }
  if (s->outputs.empty()) {
    error = "wayland: the compositor has no outputs to lock";
    return nullptr;
  }

  // Everything the run needs is had before the session is locked: once it
  // is, only the password (or a signal to an unprotected saver) lets it go.
  s->signals = EndSignals::Watch();
  if (!s->signals) {
    error = std::string("cannot watch for signals: ") + std::strerror(errno);
    return nullptr;
  }
  if (!FdsToSpare(wl_display_get_fd(s->display), kSpareFds)) {
    error = "too few file descriptors to hold the lock (" + std::to_string(kSpareFds) +
            " more are needed; see ulimit -n)";
    return nullptr;
  }
  // The frames as the outputs announce themselves; the lock's configure
  // confirms the sizes (a compositor that announces none gets them then).
  const ScreenLayout announced = s->Configured(true);
  const bool sized = std::none_of(announced.rects.begin(), announced.rects.end(),
                                  [](const Rect& r) { return r.Empty(); });
  if (sized && !s->Adopt(announced, error)) return nullptr;

  static const ext_session_lock_v1_listener kLock = {
      [](void* d, ext_session_lock_v1*) { static_cast<State*>(d)->locked = true; },
      [](void* d, ext_session_lock_v1*) { static_cast<State*>(d)->finished = true; },
  };
  s->lock = ext_session_lock_manager_v1_lock(s->lockManager.get());
  ext_session_lock_v1_add_listener(s->lock, &kLock, s.get());
  for (auto& o : s->outputs) s->GiveLockSurface(*o);
  s->Flush();

  // From here on a failure leaves the session locked, as a crash would.
  const std::string stays = "; the session stays locked";
  RunClock waited;
  while (!s->finished && !(s->locked && s->AllConfigured())) {
    if (waited.Now() > static_cast<std::uint32_t>(kLockTimeoutMs)) {
      error = "wayland: the compositor '" + name + "' did not confirm the lock in " +
              std::to_string(kLockTimeoutMs / 1000) + " s" + stays;
      return nullptr;
    }
    if (wl_display_dispatch(s->display) < 0) {
      error = "wayland: the compositor '" + name + "' closed the connection while locking" + stays;
      return nullptr;
    }
  }
  if (s->finished) {
    // Refused: the lock is destroyed, never unlocked.
    refusal = Refusal::Refused;
    error = "wayland: the compositor '" + name +
            "' refused to lock the session (is another locker running?)";
    return nullptr;
  }
  // xdg-output's positions come in the same round of events as the outputs'
  // first configure; one more round trip makes sure they are in.
  wl_display_roundtrip(s->display);
  if (const ScreenLayout configured = s->Configured(); !s->frames || !(configured == s->layout)) {
    s->presenter.reset();
    s->frames.reset();  // the memory for the new ones
    if (!s->Adopt(configured, error)) {
      error += stays;
      return nullptr;
    }
  }
  s->layoutChanged = false;
  s->clock.Restart();
  s->presenter->Show(s->Now(), true);
  return std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(s)));
}

// ---- the Backend ----

int WaylandBackend::ScreenWidth() const { return s_->layout.width; }
int WaylandBackend::ScreenHeight() const { return s_->layout.height; }
std::uint32_t WaylandBackend::Now() const { return s_->Now(); }
std::size_t WaylandBackend::Outputs() const { return s_->laidOut.size(); }

std::optional<PixelRows> WaylandBackend::Framebuffer() { return s_->frames->Rows(); }
void WaylandBackend::BeginDraw() { s_->MakeWritable(); }
void WaylandBackend::Overwrites(std::span<const Rect> rects) {
  s_->overwritten.assign(rects.begin(), rects.end());
}
bool WaylandBackend::PresentDue() { return s_->presenter->Due(Now()); }

std::uint64_t WaylandBackend::Presents() const {
  return s_->presentsBefore + (s_->presenter ? s_->presenter->Presents() : 0);
}

void WaylandBackend::Present(const Surface& screen, std::span<const Rect> changed) {
  s_->presenter->Present(screen, changed, Now());
}

void WaylandBackend::Resize(int, int) {
  State& s = *s_;
  std::string error;
  if (!s.Adopt(s.Configured(), error)) {
    // Without memory for the new layout the saver cannot go on drawing: the
    // screen keeps its size and frames, and the next Wait ends the run.
    s.failure = error + " (for the outputs' new layout)";
    return;
  }
  s.presenter->Show(Now(), true);
}

bool WaylandBackend::Locks() const { return s_->lock != nullptr && !s_->finished && !s_->lost; }

void WaylandBackend::Unlock() {
  State& s = *s_;
  if (!Locks() || !s.locked) return;
  ext_session_lock_v1_unlock_and_destroy(s.lock);
  s.lock = nullptr;
  wl_display_roundtrip(s.display);
}

std::vector<Rect> WaylandBackend::Monitors() {
  std::vector<Rect> rects;
  for (const auto* o : s_->laidOut) rects.push_back(o->rect);
  return rects;
}

std::optional<Point> WaylandBackend::PointerPosition() { return s_->pointerAt; }

void WaylandBackend::ShowCursor(bool shown) {
  s_->cursorShown = shown;
  s_->SetCursor();
}

// Wayland has no bell a client may ring here; the refusal is traced all the same.
void WaylandBackend::Beep() {}

std::optional<InputEvent> WaylandBackend::Wait(std::optional<std::uint32_t> deadline) {
  State& s = *s_;
  for (;;) {
    if (s.signals->Came()) {
      InputEvent stop = Event(InputEvent::Kind::Stop);
      stop.status = 0;
      stop.signal = s.signals->Taken();
      return stop;
    }
    if (s.lost || !s.failure.empty() || (s.finished && s.locked)) {
      // The compositor went or broke the lock (nothing is held any more), or
      // the saver cannot go on.
      if (s.lost) {
        std::fprintf(stderr, "drune: lost the connection to the Wayland compositor '%s'\n",
                     s.socket.c_str());
      } else if (!s.failure.empty()) {
        std::fprintf(stderr, "drune: %s\n", s.failure.c_str());
      }
      InputEvent stop = Event(InputEvent::Kind::Stop);
      stop.status = s.lost || !s.failure.empty() ? 4 : 0;
      return stop;
    }
    if (!s.events.empty()) {
      const InputEvent e = s.events.front();
      s.events.pop_front();
      return e;
    }
    if (s.layoutChanged && s.AllConfigured()) {
      // The platform answers with Resize(), which lays the outputs out anew.
      s.layoutChanged = false;
      const ScreenLayout next = s.Configured();
      InputEvent resize = Event(InputEvent::Kind::Resize);
      resize.x = next.width;
      resize.y = next.height;
      return resize;
    }
    const std::uint32_t now = Now();
    // A present the Screen held back because none was due goes out now.
    if (s.presenter->BecameDue(now)) return std::nullopt;
    s.presenter->Show(now, false);
    s.keyboard.Repeat(now, s.events);
    if (!s.events.empty()) continue;

    WakeUp wake(now);
    if (deadline) {
      if (wake.Passed(*deadline)) return std::nullopt;
      wake.At(*deadline);
    }
    if (const auto due = s.presenter->WakeAt()) wake.At(*due);
    if (std::optional<std::uint32_t> repeat = s.keyboard.RepeatDue()) wake.At(*repeat);

    while (wl_display_prepare_read(s.display) != 0) {
      if (wl_display_dispatch_pending(s.display) < 0) {
        s.lost = true;
        break;
      }
    }
    if (s.lost) continue;
    s.Flush();
    pollfd fds[2] = {{wl_display_get_fd(s.display), POLLIN, 0}, {s.signals->Fd(), POLLIN, 0}};
    if (!s.events.empty()) wake = WakeUp(now), wake.At(now);
    const int got = poll(fds, 2, s.events.empty() ? wake.Ms() : 0);
    if (got > 0 && (fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(s.display) < 0) s.lost = true;
    } else {
      wl_display_cancel_read(s.display);
      if (got > 0 && (fds[0].revents & (POLLERR | POLLHUP)) != 0) s.lost = true;
    }
    if (!s.lost && wl_display_dispatch_pending(s.display) < 0) s.lost = true;
  }
}

}  // namespace drune::platform
