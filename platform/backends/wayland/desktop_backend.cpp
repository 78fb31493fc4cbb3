#include "backends/wayland/desktop_backend.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backends/present/frame_pacing.h"
#include "backends/present/presenter.h"
#include "backends/wayland/display.h"
#include "backends/wayland/frame_callback.h"
#include "backends/wayland/layout.h"
#include "backends/wayland/shm_frames.h"
#include "backends/wayland/toplevel.h"
#include "core/display_dpi.h"
#include "core/focus_activation.h"
#include "core/window_look.h"
#include "gfx/region.h"

namespace drune::platform {

// A platform window shown as a window of ours.
struct WaylandDesktopBackend::Window {
  std::uint16_t id = 0;
  std::uint16_t owner = 0;
  Rect rect;  // screen pixels, where the platform has it
  std::string title;
  Rect caption;        // window pixels: a press there moves it
  std::int32_t scale = 1;  // its buffer scale
  wl_surface* surface = nullptr;
  std::unique_ptr<XdgToplevel> toplevel;
  std::unique_ptr<ShmFrames> frames;  // none when its memory could not be had: it shows nothing
  FrameCallback frame;
  Region taken;  // window pixels, drawn into its frame and not shown yet
  bool activated = false;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    toplevel.reset();
    frames.reset();
    if (surface != nullptr) wl_surface_destroy(surface);
  }
};

struct WaylandDesktopBackend::State {
  std::unique_ptr<WaylandDisplay> display;
  ScreenLayout layout;
  std::vector<std::unique_ptr<Window>> windows;  // top first
  std::unique_ptr<Presenter> presenter;
  const Surface* screen = nullptr;  // the last one taken from
  FocusActivation activation{kFocusSettleMs};
  std::vector<FrameWait> waits;  // reused
  bool reshow = false;           // a window was configured: what it holds goes out

  std::uint32_t Now() const { return display->Now(); }
  Window* BySurface(wl_surface* surface) const {
    for (const auto& w : windows)
      if (w->surface == surface) return w.get();
    return nullptr;
  }
  Window* ById(std::uint16_t id) const {
    for (const auto& w : windows)
      if (w->id == id) return w.get();
    return nullptr;
  }
  // Some window is the compositor's active one; before any is configured the
  // application counts as active, as the platform starts.
  bool Activated() const {
    bool configured = false;
    for (const auto& w : windows) {
      if (!w->toplevel->Configured()) continue;
      configured = true;
      if (w->activated) return true;
    }
    return !configured;
  }

  // What window `i` shows of `from` (screen pixels): its rectangle, but for
  // what windows above cover there.
  Region Visible(std::size_t i, const Surface& from) const {
    Region visible(windows[i]->rect.Intersect(from.Bounds()));
    for (std::size_t j = 0; j < i; ++j) visible.Subtract(windows[j]->rect);
    return visible;
  }
  // `area` (screen pixels) of `from` into every window it shows in.
  void Take(const Surface& from, const Rect& area) {
    screen = &from;
    for (std::size_t i = 0; i < windows.size(); ++i)
      Visible(i, from).ForEachIntersected(area, [&](const Rect& r) { Copy(*windows[i], from, r); });
  }
  void Copy(Window& w, const Surface& from, const Rect& r) {
    if (!w.frames) return;
    w.frames->MakeWritable(*display->connection, {});
    const PixelRows rows = w.frames->Rows();
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(rows.Row(y - w.rect.top) + (r.left - w.rect.left), from.Row(y) + r.left,
                  static_cast<std::size_t>(r.Width()) * sizeof(Pixel));
    w.taken.Add(r.Offset(-w.rect.left, -w.rect.top));
  }

  std::span<const FrameWait> Waits() {
    waits.clear();
    for (const auto& w : windows)
      if (w->toplevel->Configured()) waits.push_back(w->frame.Wait());
    return waits;
  }

  // Every configured window with something new shows it.
  void Show() {
    const std::uint32_t now = Now();
    const std::span<const FrameWait> before = Waits();
    for (const auto& p : windows) {
      Window& w = *p;
      if (!w.frames || w.taken.Empty() || !w.toplevel->Configured()) continue;
      w.toplevel->Acknowledge();
      const Rect whole{0, 0, w.rect.Width(), w.rect.Height()};
      CommitFrame(w.surface, w.scale, w.frames->Attach(0), w.taken.Rects(), whole, w.frame, before,
                  now);
      w.frames->Shown(w.taken.Rects());
      w.taken.Clear();
    }
    display->connection->Flush();
  }

  void Push(InputEvent::Kind kind, std::uint16_t window, Point at = {}) {
    InputEvent e;
    e.kind = kind;
    e.window = window;
    e.x = at.x;
    e.y = at.y;
    display->events.push_back(e);
  }

  // `place`: a new window, placed as a window manager would.
  std::unique_ptr<Window> Make(const TopLevelWindow& from, bool place) {
    auto w = std::make_unique<Window>();
    Window* raw = w.get();
    w->id = from.id;
    w->owner = from.owner;
    w->rect = from.rect;
    w->title = from.title;
    w->caption = from.caption;
    const int width = std::max(1, from.rect.Width()), height = std::max(1, from.rect.Height());
    w->rect.right = w->rect.left + width;
    w->rect.bottom = w->rect.top + height;
    if (place && from.owner == 0 && !layout.rects.empty()) {
      // Placed as a window manager places a new one: centred on the primary
      // output. The platform's window follows.
      const Rect& m = layout.rects.front();
      const Point at{m.left + (m.Width() - width) / 2, m.top + (m.Height() - height) / 2};
      if (at.x != w->rect.left || at.y != w->rect.top) {
        w->rect = w->rect.Offset(at.x - w->rect.left, at.y - w->rect.top);
        Push(InputEvent::Kind::Moved, from.id, at);
      }
    }
    const std::int32_t f = layout.factor;
    w->scale = width % f == 0 && height % f == 0 ? f : 1;
    const WaylandRegistry& globals = *display->registry;
    w->surface = wl_compositor_create_surface(globals.compositor());
    XdgToplevel::Hooks hooks;
    hooks.configured = [this, raw](const XdgToplevel::Configure& c) {
      raw->activated = c.activated;
      reshow = true;
    };
    hooks.closed = [this, raw] {
      // A window of its own is the program's: closing it closes the program.
      Push(raw->owner == 0 ? InputEvent::Kind::Quit : InputEvent::Kind::Close, raw->id);
    };
    w->toplevel =
        std::make_unique<XdgToplevel>(globals.shell(), globals.decorations(), w->surface, hooks);
    w->toplevel->SetTitle(WindowTitle(from.title));
    w->toplevel->HoldSize(width / w->scale, height / w->scale);
    if (const Window* owner = ById(from.owner)) w->toplevel->SetParent(owner->toplevel.get());
    wl_surface_set_buffer_scale(w->surface, w->scale);
    wl_surface_commit(w->surface);  // empty: the compositor configures it
    std::string ignored;  // no memory: the window shows nothing
    const Rect whole{0, 0, width, height};
    w->frames = ShmFrames::Create(globals.shm(), width, height, {&whole, 1}, ignored);
    return w;
  }

  // A window's whole rectangle from the last screen, when there is one.
  void Fill(Window& w) {
    if (screen == nullptr) return;
    const auto at = std::find_if(windows.begin(), windows.end(),
                                 [&](const auto& p) { return p.get() == &w; });
    if (at == windows.end()) return;
    Visible(static_cast<std::size_t>(at - windows.begin()), *screen).ForEach([&](const Rect& r) {
      Copy(w, *screen, r);
    });
  }
};

// The presenter's side of the windows.
class WaylandDesktopBackend::WindowsOutput final : public PresentOutput {
 public:
  explicit WindowsOutput(State& s) : s_(s) {}
  int Width() const override { return s_.layout.width; }
  int Height() const override { return s_.layout.height; }
  std::string Name() const override { return "wl-shm"; }
  void Take(const Surface& screen, const Rect& r) override { s_.Take(screen, r); }
  bool Ready() override { return FramesReady(s_.Waits(), s_.Now()); }
  std::optional<std::uint32_t> ReadyAt() override { return FramesReadyAt(s_.Waits(), s_.Now()); }
  void Show(std::span<const Rect>) override { s_.Show(); }

 private:
  State& s_;
};

WaylandDesktopBackend::WaylandDesktopBackend(std::unique_ptr<State> state) : s_(std::move(state)) {}

WaylandDesktopBackend::~WaylandDesktopBackend() {
  // Owned windows go before their owners.
  while (!s_->windows.empty()) s_->windows.erase(s_->windows.begin());
}

std::unique_ptr<WaylandDesktopBackend> WaylandDesktopBackend::Create(
    const WaylandDesktopOptions& options, std::string& error) {
  auto s = std::make_unique<State>();
  State* st = s.get();
  bool noDisplay = false;
  s->display = WaylandDisplay::Connect(options.displays, noDisplay, error);
  if (!s->display) return nullptr;
  WaylandDisplay& d = *s->display;
  if (d.registry->shell() == nullptr) {
    error = "wayland: the compositor '" + d.connection->name() +
            "' has no desktop shell for windows (xdg_wm_base)";
    return nullptr;
  }
  if (!d.WatchSignals(error)) return nullptr;
  s->layout = d.outputs.Layout(true);
  if (s->layout.width <= 0 || s->layout.height <= 0) {
    error = "wayland: the compositor '" + d.connection->name() + "' tells no output's size";
    return nullptr;
  }
  d.outputs.changed = false;
  d.place = [st](wl_surface* surface, double x, double y) -> std::optional<Point> {
    const Window* w = st->BySurface(surface);
    if (w == nullptr || st->layout.width <= 0) return std::nullopt;
    return OnScreen({w->rect.left, w->rect.top}, w->scale, x, y, st->layout.width,
                    st->layout.height);
  };
  d.seat->OnPress([st](wl_surface* surface, Point at, std::uint32_t serial) {
    Window* w = st->BySurface(surface);
    if (w == nullptr || !w->caption.Contains(Point{at.x - w->rect.left, at.y - w->rect.top}))
      return false;
    w->toplevel->Move(st->display->seat->proxy(), serial);
    return true;
  });
  s->presenter = std::make_unique<Presenter>(std::make_unique<WindowsOutput>(*st),
                                             [st] { return st->Now(); }, 0);
  d.clock.Restart();
  return std::unique_ptr<WaylandDesktopBackend>(new WaylandDesktopBackend(std::move(s)));
}

int WaylandDesktopBackend::ScreenWidth() const { return s_->layout.width; }
int WaylandDesktopBackend::ScreenHeight() const { return s_->layout.height; }
std::uint32_t WaylandDesktopBackend::Now() const { return s_->Now(); }
FrameTarget& WaylandDesktopBackend::Frames() { return *s_->presenter; }
std::vector<Rect> WaylandDesktopBackend::Monitors() { return s_->layout.rects; }
std::optional<Point> WaylandDesktopBackend::PointerPosition() { return s_->display->seat->Position(); }

void WaylandDesktopBackend::WatchAlso(int fd, Readable readable) {
  s_->display->also.Add(fd, std::move(readable));
}

void WaylandDesktopBackend::ShowCursor(bool shown) {
  const WaylandRegistry& globals = *s_->display->registry;
  s_->display->seat->ShowCursor(shown, globals.compositor(), globals.shm());
}

std::optional<int> WaylandDesktopBackend::Dpi() {
  if (s_->layout.factor > 1) return 96 * s_->layout.factor;
  const auto& outputs = s_->display->outputs.all();
  if (outputs.empty()) return 96;
  const WaylandOutput& primary = *outputs.front();
  return SnapDpi(DpiOfSize(primary.modeWidth, primary.physicalWidth).value_or(0));
}

void WaylandDesktopBackend::Resize(int, int) {
  s_->layout = s_->display->outputs.Layout(true);
  s_->presenter->Exposed();
}

void WaylandDesktopBackend::TopLevels(std::span<const TopLevelWindow> windows) {
  State& s = *s_;
  // Windows no longer shown go first.
  std::erase_if(s.windows, [&](const std::unique_ptr<Window>& w) {
    return std::none_of(windows.begin(), windows.end(),
                        [&](const TopLevelWindow& t) { return t.id == w->id; });
  });
  // Owners before the windows they own, so that each can be made the dialog of its owner.
  std::vector<Window*> refill;
  for (auto t = windows.rbegin(); t != windows.rend(); ++t) {
    Window* w = s.ById(t->id);
    if (w == nullptr) {
      s.windows.push_back(s.Make(*t, true));
      refill.push_back(s.windows.back().get());
      continue;
    }
    if (w->rect.Width() != t->rect.Width() || w->rect.Height() != t->rect.Height()) {
      // A new size: a window of that size in its place, the whole of it from the screen.
      for (auto& p : s.windows)
        if (p.get() == w) p = s.Make(*t, false);
      w = s.ById(t->id);
      // Its dialogs stay its own, not the compositor's top level windows.
      for (const auto& p : s.windows)
        if (p->owner == w->id) p->toplevel->SetParent(w->toplevel.get());
      refill.push_back(w);
    } else if (!(w->rect == t->rect)) {
      w->rect = t->rect;
      refill.push_back(w);
    }
    if (w->title != t->title) {
      w->toplevel->SetTitle(WindowTitle(t->title));
      w->title = t->title;
    }
    w->caption = t->caption;
  }
  // The platform's order, top first.
  auto rank = [&](std::uint16_t id) {
    return std::find_if(windows.begin(), windows.end(),
                        [&](const TopLevelWindow& t) { return t.id == id; }) -
           windows.begin();
  };
  std::sort(s.windows.begin(), s.windows.end(),
            [&](const auto& a, const auto& b) { return rank(a->id) < rank(b->id); });
  for (Window* w : refill) s.Fill(*w);
  if (!refill.empty()) s.presenter->Exposed();
}

std::optional<InputEvent> WaylandDesktopBackend::Wait(std::optional<std::uint32_t> deadline) {
  State& s = *s_;
  WaylandDisplay& d = *s.display;
  Presenter& presenter = *s.presenter;
  for (;;) {
    if (auto stop = d.Ended()) return stop;
    if (auto e = d.Next()) return e;
    if (d.outputs.changed) {
      // The platform answers with Resize(), which lays the outputs out anew.
      d.outputs.changed = false;
      const ScreenLayout next = d.outputs.Layout(true);
      if (!(next == s.layout) && next.width > 0 && next.height > 0) {
        InputEvent resize;
        resize.kind = InputEvent::Kind::Resize;
        resize.x = next.width;
        resize.y = next.height;
        return resize;
      }
    }
    const std::uint32_t now = Now();
    if (auto change = s.activation.Check(s.Activated(), now)) return change;
    if (std::exchange(s.reshow, false)) presenter.Exposed();
    std::optional<InputEvent> out;
    if (d.Rest(presenter, deadline, s.activation.DueAt(), out)) return out;
  }
}

}  // namespace drune::platform
