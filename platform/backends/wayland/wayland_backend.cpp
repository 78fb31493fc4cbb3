// The Wayland lock backend: the pieces in order of their making.
//
// - The connection (connection.h) and the registry (registry.h) first: the
//   compositor's globals, every output's record (outputs.h) and the seat
//   (seat.h).
// - Then everything the run needs before the session is locked: the ending
//   signals, descriptors to spare, and the frames at the sizes the outputs
//   announce (lock_screen.h). Once locked, only Unlock() lets it go.
// - The lock (session_lock.h) and a lock surface on every output, new ones
//   included; their configures give the sizes, and the screen is laid out
//   again whenever an output comes, goes or changes, reaching the platform as
//   a Resize once every surface has its size.
// - SIGTERM, SIGINT and SIGHUP (those not ignored at the start) are read from
//   a signalfd beside the display's descriptor and end the run (its Stop
//   carries the signal, which the host raises again once everything is
//   written).
#include "backends/wayland/wayland_backend.h"

#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "backends/wayland/connection.h"
#include "backends/wayland/lock_screen.h"
#include "backends/wayland/outputs.h"
#include "backends/wayland/registry.h"
#include "backends/wayland/seat.h"
#include "backends/wayland/session_lock.h"
#include "core/end_signals.h"
#include "core/exit_status.h"
#include "core/run_clock.h"
#include "core/wait.h"

namespace drune::platform {

namespace {

// How long the lock may take to be confirmed and configured.
constexpr int kLockTimeoutMs = 5000;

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

InputEvent Event(InputEvent::Kind kind) {
  InputEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

// Destroyed in reverse: the lock first (left to the compositor unless
// unlocked), so that nothing destroyed after it reaches a session still ours.
struct WaylandBackend::State {
  std::unique_ptr<WaylandConnection> connection;
  std::unique_ptr<EndSignals> signals;
  RunClock clock;
  std::deque<InputEvent> events;
  std::unique_ptr<WaylandRegistry> registry;
  std::unique_ptr<WaylandSeat> seat;
  WaylandOutputs outputs;
  std::unique_ptr<LockScreen> screen;
  std::unique_ptr<SessionLock> lock;
  std::string failure;  // why the run cannot go on (frames for a new layout), once it cannot

  std::uint32_t Now() const { return clock.Now(); }
};

WaylandBackend::WaylandBackend(std::unique_ptr<State> state) : s_(std::move(state)) {}
WaylandBackend::~WaylandBackend() = default;

std::unique_ptr<WaylandBackend> WaylandBackend::Create(const DisplayNames& displays,
                                                       Refusal& refusal, std::string& error) {
  auto s = std::make_unique<State>();
  State* st = s.get();
  s->connection = WaylandConnection::Connect(displays.wayland, displays.runtimeDir, error);
  if (!s->connection) {
    refusal = Refusal::NoDisplay;
    return nullptr;
  }
  const std::string& name = s->connection->name();
  s->seat = std::make_unique<WaylandSeat>(
      *s->connection, s->events, [st] { return st->Now(); },
      [st](wl_surface* surface, double x, double y) {
        return st->screen ? st->screen->Place(surface, x, y) : std::nullopt;
      });
  WaylandRegistry::Hooks hooks;
  hooks.added = [st](WaylandOutput& o) {
    if (st->lock && st->lock->Requested())
      st->lock->Cover(o.lock, st->registry->compositor(), o.output);
  };
  hooks.removed = [st](std::unique_ptr<WaylandOutput> gone) {
    st->seat->Forget(gone->lock.surface);
    if (st->screen) st->screen->Drop(gone.get());
  };
  s->registry = std::make_unique<WaylandRegistry>(*s->connection, s->outputs, *s->seat, hooks);
  // Two more rounds: the outputs' and the seat's first events, then the keymap.
  const bool answered = s->connection->Roundtrip() && s->connection->Roundtrip() &&
                        s->connection->Roundtrip();
  refusal = Refusal::Failed;
  if (!answered) {
    error = "wayland: the compositor '" + name + "' closed the connection";
    return nullptr;
  }
  const WaylandRegistry& globals = *s->registry;
  if (globals.lockManager() == nullptr) {
    refusal = Refusal::NoLock;
    error = "wayland: the compositor cannot lock the session (it offers no ext-session-lock-v1)";
    return nullptr;
  }
  if (globals.compositor() == nullptr || globals.shm() == nullptr) {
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
  if (!FdsToSpare(s->connection->Fd(), kSpareFds)) {
    error = "too few file descriptors to hold the lock (" + std::to_string(kSpareFds) +
            " more are needed; see ulimit -n)";
    return nullptr;
  }
  s->lock = std::make_unique<SessionLock>(*s->connection);
  s->screen = std::make_unique<LockScreen>(*s->connection, *s->lock, s->outputs, globals.shm(),
                                           [st] { return st->Now(); });
  // The frames as the outputs announce themselves; the lock's configure
  // confirms the sizes (a compositor that announces none gets them then).
  const ScreenLayout announced = s->outputs.Layout(true);
  const bool sized = std::none_of(announced.rects.begin(), announced.rects.end(),
                                  [](const Rect& r) { return r.Empty(); });
  if (sized && !s->screen->Adopt(announced, error)) return nullptr;

  s->lock->Request(globals.lockManager());
  for (const auto& o : s->outputs.all()) s->lock->Cover(o->lock, globals.compositor(), o->output);
  s->connection->Flush();

  // From here on a failure leaves the session locked, as a crash would.
  const std::string stays = "; the session stays locked";
  RunClock waited;
  while (!s->lock->Finished() && !(s->lock->Locked() && s->outputs.AllConfigured())) {
    if (waited.Now() > static_cast<std::uint32_t>(kLockTimeoutMs)) {
      error = "wayland: the compositor '" + name + "' did not confirm the lock in " +
              std::to_string(kLockTimeoutMs / 1000) + " s" + stays;
      return nullptr;
    }
    if (!s->connection->Dispatch()) {
      error = "wayland: the compositor '" + name + "' closed the connection while locking" + stays;
      return nullptr;
    }
  }
  if (s->lock->Finished()) {
    // Refused: the lock is destroyed, never unlocked.
    refusal = Refusal::Refused;
    error = "wayland: the compositor '" + name +
            "' refused to lock the session (is another locker running?)";
    return nullptr;
  }
  // xdg-output's positions come in the same round of events as the outputs'
  // first configure; one more round trip makes sure they are in.
  s->connection->Roundtrip();
  if (const ScreenLayout configured = s->outputs.Layout();
      !s->screen->HasFrames() || !(configured == s->screen->layout())) {
    s->screen->Release();  // the memory for the new frames
    if (!s->screen->Adopt(configured, error)) {
      error += stays;
      return nullptr;
    }
  }
  s->outputs.changed = false;
  s->clock.Restart();
  s->screen->presenter().Show(true);
  return std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(s)));
}

// ---- the Backend ----

int WaylandBackend::ScreenWidth() const { return s_->screen->layout().width; }
int WaylandBackend::ScreenHeight() const { return s_->screen->layout().height; }
std::uint32_t WaylandBackend::Now() const { return s_->Now(); }
std::size_t WaylandBackend::Outputs() const { return s_->screen->Outputs(); }

FrameTarget& WaylandBackend::Frames() { return s_->screen->presenter(); }

void WaylandBackend::Resize(int, int) {
  State& s = *s_;
  std::string error;
  if (!s.screen->Adopt(s.outputs.Layout(), error)) {
    // Without memory for the new layout the saver cannot go on drawing: the
    // screen keeps its size and frames, and the next Wait ends the run.
    s.failure = error + " (for the outputs' new layout)";
    return;
  }
  s.screen->presenter().Show(true);
}

bool WaylandBackend::Locks() const { return s_->lock->Holds() && !s_->connection->Lost(); }
void WaylandBackend::Unlock() { s_->lock->Unlock(); }

std::vector<Rect> WaylandBackend::Monitors() { return s_->screen->Monitors(); }
std::optional<Point> WaylandBackend::PointerPosition() { return s_->seat->Position(); }

void WaylandBackend::ShowCursor(bool shown) {
  s_->seat->ShowCursor(shown, s_->registry->compositor(), s_->registry->shm());
}

// Wayland has no bell a client may ring here; the refusal is traced all the same.
void WaylandBackend::Beep() {}

std::optional<InputEvent> WaylandBackend::Wait(std::optional<std::uint32_t> deadline) {
  State& s = *s_;
  WaylandConnection& connection = *s.connection;
  Presenter& presenter = s.screen->presenter();
  WaylandKeyboard& keyboard = s.seat->keyboard();
  for (;;) {
    if (s.signals->Came()) {
      InputEvent stop = Event(InputEvent::Kind::Stop);
      stop.status = kExitOk;
      stop.signal = s.signals->Taken();
      return stop;
    }
    const bool ended = s.lock->Finished() && s.lock->Locked();
    if (connection.Lost() || !s.failure.empty() || ended) {
      // The compositor went or broke the lock (nothing is held any more), or
      // the saver cannot go on.
      if (connection.Lost()) {
        std::fprintf(stderr, "drune: lost the connection to the Wayland compositor '%s'\n",
                     connection.name().c_str());
      } else if (!s.failure.empty()) {
        std::fprintf(stderr, "drune: %s\n", s.failure.c_str());
      }
      InputEvent stop = Event(InputEvent::Kind::Stop);
      stop.status = ended ? kExitOk : kExitNoDisplay;
      return stop;
    }
    if (!s.events.empty()) {
      const InputEvent e = s.events.front();
      s.events.pop_front();
      return e;
    }
    if (s.outputs.changed && s.outputs.AllConfigured()) {
      // The platform answers with Resize(), which lays the outputs out anew.
      s.outputs.changed = false;
      const ScreenLayout next = s.outputs.Layout();
      InputEvent resize = Event(InputEvent::Kind::Resize);
      resize.x = next.width;
      resize.y = next.height;
      return resize;
    }
    const std::uint32_t now = Now();
    // A present the Screen held back because none was due goes out now.
    if (presenter.BecameDue()) return std::nullopt;
    presenter.Show(false);
    keyboard.Repeat(now, s.events);
    if (!s.events.empty()) continue;

    WakeUp wake(now);
    if (deadline) {
      if (wake.Passed(*deadline)) return std::nullopt;
      wake.At(*deadline);
    }
    if (const auto due = presenter.WakeAt()) wake.At(*due);
    if (std::optional<std::uint32_t> repeat = keyboard.RepeatDue()) wake.At(*repeat);

    if (!connection.PrepareRead()) continue;
    if (!connection.Flush()) {
      connection.FinishRead(0);
      continue;
    }
    // Events the prepared read handled are looked at without waiting.
    pollfd display{connection.Fd(), POLLIN, 0};
    WaitFor({&display, 1}, s.events.empty() ? wake.Ms() : 0, s.signals.get());
    connection.FinishRead(display.revents);
  }
}

}  // namespace drune::platform
