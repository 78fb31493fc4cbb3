// The Wayland saver: the pieces in order of their making.
//
// - The display (display.h): the connection, the compositor's globals, every
//   output's record (outputs.h) and the seat (seat.h).
// - Then everything the run needs before the session is locked: the ending
//   signals, descriptors to spare, and the frames at the sizes the outputs
//   announce (output_screen.h). Once locked, only Unlock() lets it go.
// - The lock (session_lock.h) and a lock surface on every output, new ones
//   included; or, where the compositor cannot lock, a full-screen window on
//   every output (output_surface.h). Their configures give the sizes, and the
//   screen is laid out again whenever an output comes, goes or changes,
//   reaching the platform as a Resize once every surface has its size.
// - SIGTERM, SIGINT and SIGHUP (those not ignored at the start) are read from
//   a signalfd beside the display's descriptor and end the run (its Stop
//   carries the signal, which the host raises again once everything is
//   written).
#include "backends/wayland/wayland_backend.h"

#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "backends/wayland/display.h"
#include "backends/wayland/output_screen.h"
#include "backends/wayland/session_lock.h"
#include "core/exit_status.h"
#include "core/focus_activation.h"

namespace drune::platform {

namespace {

// How long the lock (or the full-screen windows) may take to be confirmed and configured.
constexpr int kLockTimeoutMs = 5000;

// Descriptors the run needs beyond those it holds when it checks: the frames'
// shared memory (and its copy while the request goes out), a keymap the
// compositor sends for each new keyboard, the cursor's shared memory, the
// settings file and a screenshot. A run with the prompt, a new keyboard and
// the cursor takes 3 at most; twice that leaves room.
constexpr int kSpareFds = 6;

// Full screen with a window on each output: the time the activation takes to
// pass from one of them to another, and the time a compositor may take to
// activate them first (a shell under load takes more than the 100 ms; one
// that never does has left the saver beneath something after a second).
constexpr std::uint32_t kFocusSettleMs = 100;
constexpr std::uint32_t kFirstActivationMs = 1000;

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

InputEvent Event(InputEvent::Kind kind) {
  InputEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

// Destroyed in reverse: the lock first (left to the compositor unless
// unlocked), so that nothing destroyed after it reaches a session still ours.
struct WaylandBackend::State {
  std::unique_ptr<WaylandDisplay> display;
  std::unique_ptr<OutputScreen> screen;
  std::unique_ptr<SessionLock> lock;  // none full screen
  std::string failure;  // why the run cannot go on (frames for a new layout), once it cannot
  std::function<void()> covered;  // told once every output shows the saver
  std::function<void()> deactivated;
  FocusActivation activation{kFocusSettleMs, kFirstActivationMs};

  std::uint32_t Now() const { return display->Now(); }
  // Gives a new output its surface: the lock's, or a full-screen window.
  void Cover(WaylandOutput& o) const {
    const WaylandRegistry& globals = *display->registry;
    if (lock) {
      lock->Cover(o.surface, globals.compositor(), o.output);
    } else {
      o.surface.ShowFullScreen(globals.compositor(), globals.shell(), globals.decorations(),
                               o.output, o.Announced().x, o.Announced().y);
    }
  }
  // One of the windows is the compositor's active one, and the keyboard,
  // where there is one, has not gone to the shell's own view.
  bool Activated() const {
    return !display->seat->KeyboardAway() &&
           std::any_of(display->outputs.all().begin(), display->outputs.all().end(),
                       [](const auto& o) { return o->surface.activated; });
  }
  bool CloseAsked() const {
    return std::any_of(display->outputs.all().begin(), display->outputs.all().end(),
                       [](const auto& o) { return std::exchange(o->surface.closeAsked, false); });
  }
};

WaylandBackend::WaylandBackend(std::unique_ptr<State> state) : s_(std::move(state)) {}
WaylandBackend::~WaylandBackend() = default;

std::unique_ptr<WaylandBackend> WaylandBackend::Create(const WaylandOptions& options,
                                                       std::string& error) {
  auto s = std::make_unique<State>();
  State* st = s.get();
  s->covered = options.covered;
  s->deactivated = options.deactivated;
  bool noDisplay = false;
  s->display = WaylandDisplay::Connect(options.displays, noDisplay, error);
  if (!s->display) return nullptr;
  WaylandDisplay& d = *s->display;
  const std::string& name = d.connection->name();
  d.place = [st](wl_surface* surface, double x, double y) {
    return st->screen ? st->screen->Place(surface, x, y) : std::nullopt;
  };
  d.hooks.added = [st](WaylandOutput& o) {
    if (!st->screen) return;
    if (st->lock && !st->lock->Requested()) return;
    st->Cover(o);
  };
  d.hooks.removed = [st](std::unique_ptr<WaylandOutput> gone) {
    if (st->screen) st->screen->Drop(gone.get());
  };
  const WaylandRegistry& globals = *d.registry;
  const bool locks = globals.lockManager() != nullptr;
  if (!locks && globals.shell() == nullptr) {
    error = "wayland: the compositor cannot lock the session (it offers no ext-session-lock-v1)";
    return nullptr;
  }

  // Everything the run needs is had before the session is locked: once it
  // is, only the password (or a signal to an unprotected saver) lets it go.
  if (!d.WatchSignals(error)) return nullptr;
  if (!FdsToSpare(d.connection->Fd(), kSpareFds)) {
    error = std::string("too few file descriptors to ") + (locks ? "hold the lock" : "cover the outputs") +
            " (" + std::to_string(kSpareFds) + " more are needed; see ulimit -n)";
    return nullptr;
  }
  if (locks) s->lock = std::make_unique<SessionLock>(*d.connection);
  s->screen = std::make_unique<OutputScreen>(*d.connection, d.outputs, globals.shm(),
                                             [st] { return st->Now(); });
  // The frames as the outputs announce themselves; the configures confirm
  // the sizes (a compositor that announces none gets them then).
  const ScreenLayout announced = d.outputs.Layout(true);
  const bool sized = std::none_of(announced.rects.begin(), announced.rects.end(),
                                  [](const Rect& r) { return r.Empty(); });
  if (sized && !s->screen->Adopt(announced, error)) return nullptr;

  if (locks) s->lock->Request(globals.lockManager());
  for (const auto& o : d.outputs.all()) st->Cover(*o);
  d.connection->Flush();

  // From here on a failure leaves the session locked, as a crash would.
  const std::string stays = locks ? "; the session stays locked" : "";
  const char* what = locks ? "the lock" : "its full-screen windows";
  RunClock waited;
  auto done = [&] {
    if (!locks) return d.outputs.AllConfigured();
    return s->lock->Finished() || (s->lock->Locked() && d.outputs.AllConfigured());
  };
  while (!done()) {
    if (waited.Now() > static_cast<std::uint32_t>(kLockTimeoutMs)) {
      error = "wayland: the compositor '" + name + "' did not " +
              (locks ? "confirm the lock" : "configure the saver's full-screen windows") + " in " +
              std::to_string(kLockTimeoutMs / 1000) + " s" + stays;
      return nullptr;
    }
    if (!d.connection->Dispatch()) {
      error = "wayland: the compositor '" + name + "' closed the connection while showing " + what +
              stays;
      return nullptr;
    }
  }
  if (locks && s->lock->Finished()) {
    // Refused: the lock is destroyed, never unlocked.
    error = "wayland: the compositor '" + name +
            "' refused to lock the session (is another locker running?)";
    return nullptr;
  }
  // xdg-output's positions come in the same round of events as the outputs'
  // first configure; one more round trip makes sure they are in.
  d.connection->Roundtrip();
  if (const ScreenLayout configured = d.outputs.Layout();
      !s->screen->HasFrames() || !(configured == s->screen->layout())) {
    s->screen->Release();  // the memory for the new frames
    if (!s->screen->Adopt(configured, error)) {
      error += stays;
      return nullptr;
    }
  }
  d.outputs.changed = false;
  d.clock.Restart();
  s->screen->presenter().Show(true);
  return std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(s)));
}

// ---- the Backend ----

int WaylandBackend::ScreenWidth() const { return s_->screen->layout().width; }
int WaylandBackend::ScreenHeight() const { return s_->screen->layout().height; }
std::uint32_t WaylandBackend::Now() const { return s_->Now(); }
std::size_t WaylandBackend::Outputs() const { return s_->screen->Outputs(); }
bool WaylandBackend::FullScreen() const { return !s_->lock; }

FrameTarget& WaylandBackend::Frames() { return s_->screen->presenter(); }

void WaylandBackend::Resize(int, int) {
  State& s = *s_;
  std::string error;
  if (!s.screen->Adopt(s.display->outputs.Layout(), error)) {
    // Without memory for the new layout the saver cannot go on drawing: the
    // screen keeps its size and frames, and the next Wait ends the run.
    s.failure = error + " (for the outputs' new layout)";
    return;
  }
  s.screen->presenter().Show(true);
}

void WaylandBackend::WatchAlso(int fd, Readable readable) {
  s_->display->also.Add(fd, std::move(readable));
}

bool WaylandBackend::Locks() const {
  return s_->lock && s_->lock->Holds() && !s_->display->connection->Lost();
}
void WaylandBackend::Unlock() {
  if (s_->lock) s_->lock->Unlock();
}

std::vector<Rect> WaylandBackend::Monitors() { return s_->screen->Monitors(); }
std::optional<Point> WaylandBackend::PointerPosition() { return s_->display->seat->Position(); }

void WaylandBackend::ShowCursor(bool shown) {
  const WaylandRegistry& globals = *s_->display->registry;
  s_->display->seat->ShowCursor(shown, globals.compositor(), globals.shm());
}

// Wayland has no bell a client may ring here; the refusal is traced all the same.
void WaylandBackend::Beep() {}

std::optional<InputEvent> WaylandBackend::Wait(std::optional<std::uint32_t> deadline) {
  State& s = *s_;
  WaylandDisplay& d = *s.display;
  Presenter& presenter = s.screen->presenter();
  for (;;) {
    if (auto stop = d.Ended()) return stop;
    const bool ended = s.lock && s.lock->Finished() && s.lock->Locked();
    if (!s.failure.empty() || ended) {
      // The compositor broke the lock (nothing is held any more), or the
      // saver cannot go on.
      if (!s.failure.empty()) std::fprintf(stderr, "drune: %s\n", s.failure.c_str());
      InputEvent stop = Event(InputEvent::Kind::Stop);
      stop.status = ended ? kExitOk : kExitNoDisplay;
      return stop;
    }
    if (auto e = d.Next()) return e;
    if (d.outputs.changed && d.outputs.AllConfigured()) {
      // The platform answers with Resize(), which lays the outputs out anew.
      d.outputs.changed = false;
      const ScreenLayout next = d.outputs.Layout();
      InputEvent resize = Event(InputEvent::Kind::Resize);
      resize.x = next.width;
      resize.y = next.height;
      return resize;
    }
    const std::uint32_t now = Now();
    if (!s.lock) {
      // The compositor's close request of a window of ours is the display's (Quit).
      if (s.CloseAsked()) return Event(InputEvent::Kind::Quit);
      if (std::optional<InputEvent> change = s.activation.Check(s.Activated(), now)) {
        if (change->kind == InputEvent::Kind::AppDeactivate && s.deactivated) s.deactivated();
        return change;
      }
    }
    if (s.covered && s.screen->Shown()) {
      std::exchange(s.covered, nullptr)();
    }
    std::optional<InputEvent> out;
    if (d.Rest(presenter, deadline, s.activation.DueAt(), out)) return out;
  }
}

}  // namespace drune::platform
