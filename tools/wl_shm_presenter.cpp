// The yardstick for the saver's power on Wayland: the least a saver could do
// there. It locks the session as drune does (ext-session-lock-v1, a lock
// surface on every output), or where the compositor cannot lock (GNOME, KDE)
// covers every output with a full-screen xdg_toplevel as drune does, and,
// paced by frame callbacks and never faster than
// 60 a second, writes a whole new frame of the output's size (one fill) into a
// wl_shm buffer the compositor does not hold, attaches it, damages all of it
// and commits. Two buffers an output; wl_buffer.release says which is free.
//
//   wl_shm_presenter [--seconds=N]     default 10; 0: until SIGTERM or SIGINT
//
// On exit (time up, SIGTERM or SIGINT) it unlocks and prints the frames shown
// (all outputs), frames a second (the mean of the outputs shown on) and what it saw of the compositor's buffer releases and frame
// callbacks. Exit status 2: bad usage; 4: no compositor, no session lock or the
// lock refused. tools/measure_wayland.sh runs it beside drune.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ext-session-lock-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The destroy function is a template argument, so the deleter holds no state and a handle can't be
// paired with the wrong call at run time.
template <auto Destroy>
struct Deleter {
  template <class T>
  void operator()(T* p) const { Destroy(p); }
};
template <class T, auto Destroy>
using Owned = std::unique_ptr<T, Deleter<Destroy>>;

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
// About 16.67 ms, rounded down to the clock's own tick.
constexpr auto kPeriod = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
// A callback a little before the due time still draws, so a 60 Hz output's
// jitter costs no refresh; the due times still advance by a whole period.
constexpr auto kSlack = std::chrono::milliseconds(2);

// What the run saw, for the report at exit.
struct Stats {
  // commits and shown add up all outputs; shown counts frame callbacks that came, so it may trail
  // commits. outputsShown counts an output once, at its first callback.
  std::uint64_t commits = 0, shown = 0, outputsShown = 0;
  // A release falls in the second count when its buffer's commit is still the newest of that
  // output.
  std::uint64_t releases = 0, releasedBeforeNextCommit = 0;
  // Commit to release, the next commit to release, commit to done, done to done.
  std::vector<double> releaseMs, replacedMs, callbackMs, intervalMs;
  std::optional<Clock::time_point> firstCommit;
};

// Takes a copy because it sorts, which leaves the caller's samples in order of arrival. An even
// count gives the mean of the middle two: 1, 2, 4, 9 gives 3. No samples give 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One XRGB8888 wl_shm buffer, mapped here.
struct Buffer {
  // Makes an anonymous file, maps it and offers the same memory to the compositor through a
  // one-buffer pool. At four bytes a pixel, 1920x1080 takes 8,294,400 bytes and count is
  // 2,073,600. Returns null if the file can't be made, sized or mapped, with nothing left open.
  static std::unique_ptr<Buffer> Make(wl_shm* shm, int width, int height) {
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    const int fd = memfd_create("wl_shm_presenter", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* map = MAP_FAILED;
    // A new memfd is empty, so it must be given its length before the mapping can be written.
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
      map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (map == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    auto b = std::make_unique<Buffer>();
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    b->pixels = static_cast<std::uint32_t*>(map);
    b->count = bytes / 4;
    b->width = width;
    b->height = height;
    // The pool and the descriptor are needed only to set things up: the wl_buffer keeps the pool's
    // memory alive on the compositor's side, and the mapping keeps it alive here.
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
  }
  // Has to be spelled out, since the deleted copy constructor takes the implicit one away and
  // make_unique needs it.
  Buffer() = default;
  // A copy would destroy the same wl_buffer and unmap the same pages a second time.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Relies on Make having filled in both handles; count * 4 gives back the exact length that was
  // mapped.
  ~Buffer() {
    wl_buffer_destroy(buffer);
    munmap(pixels, count * 4);
  }

  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  std::size_t count = 0;
  int width = 0, height = 0;
  bool busy = false;        // attached and not yet released
  // Compared with Output::commits when the release comes, to tell whether a newer frame has been
  // committed since.
  std::uint64_t seq = 0;    // the surface's commit that showed it
  Clock::time_point committed{};
};

// An output and, once the session is locking, its lock surface.
struct Output {
  // The registry's number for this global, by which global_remove finds the output to drop.
  std::uint32_t name;
  Stats* stats;
  Owned<wl_output, wl_output_release> output;
  // A new factor waits in pendingScale until the output's done event, so Draw sees only completed
  // changes.
  int scale = 1, pendingScale = 1;
  // Members are destroyed from last to first, so an output that is unplugged loses its buffers,
  // callback and role objects before the wl_surface they belong to. Keep the surface declared
  // above its roles.
  Owned<wl_surface, wl_surface_destroy> surface;
  Owned<ext_session_lock_surface_v1, ext_session_lock_surface_v1_destroy> lockSurface;
  Owned<xdg_surface, xdg_surface_destroy> xdgSurface;  // full screen, without a lock
  Owned<xdg_toplevel, xdg_toplevel_destroy> toplevel;
  // Set from a commit until its done event; while it is set, Run draws nothing on this output.
  Owned<wl_callback, wl_callback_destroy> frame;
  std::array<std::unique_ptr<Buffer>, 2> buffers;
  // bufferScale starts at 0, which no real scale equals, so the first Draw always sends the scale.
  int width = 0, height = 0, bufferScale = 0;  // configure size (surface units); 0 until configured
  // commits numbers this output's frames from 1 and is what Buffer::seq refers to.
  std::uint64_t commits = 0, shown = 0;
  // due starts at the clock's epoch, so the first frame is drawn as soon as a size is known.
  // committed is the time of the newest commit.
  Clock::time_point due{}, committed{};
  std::optional<Clock::time_point> lastDone;
};

// Run binds the globals, locks or covers each output and then loops: it draws on outputs that are
// due, sleeps until the next event or due time, and dispatches. Listeners called during dispatch
// only record sizes, releases, callbacks and lock state in the outputs and flags, and the loop
// acts on them in its next turn. Unlock and Report follow once the loop ends.
class Presenter {
 public:
  int Run(double seconds, int signalFd);

 private:
  void Bind(wl_registry* registry, std::uint32_t name, std::string_view interface, std::uint32_t version);
  void AddOutput(std::uint32_t name, std::uint32_t version);
  void LockOutput(Output& out);
  void CoverOutput(Output& out);
  Buffer* FreeBuffer(Output& out);
  void Draw(Output& out, Clock::time_point now);
  void Unlock();
  void Report(Clock::time_point end) const;

  // Declared first so that it is destroyed last: the proxies below must go while the connection
  // still exists.
  Owned<wl_display, wl_display_disconnect> display_;
  Owned<wl_registry, wl_registry_destroy> registry_;
  Owned<wl_compositor, wl_compositor_destroy> compositor_;
  Owned<wl_shm, wl_shm_destroy> shm_;
  Owned<ext_session_lock_manager_v1, ext_session_lock_manager_v1_destroy> manager_;
  Owned<xdg_wm_base, xdg_wm_base_destroy> shell_;
  bool covering_ = false;  // full screen, without a lock
  ext_session_lock_v1* lock_ = nullptr;  // ends by destroy or unlock_and_destroy, as the lock went
  // Set by listeners or by a lost connection, and read by the loop and by the choice of exit
  // status.
  bool locked_ = false, finished_ = false, failed_ = false;
  // Held by pointer because the listeners keep each Output's address, which must not move when the
  // vector grows.
  std::vector<std::unique_ptr<Output>> outputs_;
  Stats stats_;
};

// Called for each announced global, at the start and later on. Binds at the lower of the offered
// version and the one this code is written for, so no newer events arrive.
void Presenter::Bind(wl_registry* registry, std::uint32_t name, std::string_view interface, std::uint32_t version) {
  auto bind = [&](const wl_interface* type, std::uint32_t most) {
    return wl_registry_bind(registry, name, type, std::min(version, most));
  };
  // Version 4 is where wl_surface.damage_buffer came in, which Draw uses.
  if (interface == wl_compositor_interface.name && version >= 4) {
    compositor_.reset(static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4)));
  } else if (interface == wl_shm_interface.name) {
    shm_.reset(static_cast<wl_shm*>(bind(&wl_shm_interface, 1)));
  } else if (interface == ext_session_lock_manager_v1_interface.name) {
    manager_.reset(static_cast<ext_session_lock_manager_v1*>(bind(&ext_session_lock_manager_v1_interface, 1)));
  } else if (interface == xdg_wm_base_interface.name) {
    shell_.reset(static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1)));
    // A client that leaves pings unanswered may be treated as hung by the compositor.
    static constexpr xdg_wm_base_listener kPing{
        .ping = [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }};
    xdg_wm_base_add_listener(shell_.get(), &kPing, nullptr);
  } else if (interface == wl_output_interface.name && version >= 3) {
    // wl_output.release, which the owning handle calls, exists only from version 3.
    AddOutput(name, version);
  }
}

void Presenter::AddOutput(std::uint32_t name, std::uint32_t version) {
  auto out = std::make_unique<Output>();
  out->name = name;
  out->stats = &stats_;
  out->output.reset(static_cast<wl_output*>(wl_registry_bind(registry_.get(), name, &wl_output_interface, std::min(version, 4u))));
  static constexpr wl_output_listener kListener{
      .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     const char*, const char*, std::int32_t) {},
      .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
      .done = [](void* data, wl_output*) {
        // Scale and other properties arrive as separate events, and done marks the set complete.
        auto& o = *static_cast<Output*>(data);
        o.scale = o.pendingScale;
      },
      .scale = [](void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->pendingScale = std::max(factor, 1); },
      .name = [](void*, wl_output*, const char*) {},
      .description = [](void*, wl_output*, const char*) {},
  };
  // The address stays good after the move into outputs_ below, since only the owning pointer
  // moves.
  wl_output_add_listener(out->output.get(), &kListener, out.get());
  // True only for an output plugged in during the run, which is covered at once. Those found at
  // the start are covered by Run, after it has chosen between locking and full screen.
  if (lock_ != nullptr) LockOutput(*out);
  if (covering_) CoverOutput(*out);
  outputs_.push_back(std::move(out));
}

// Makes no commit here: a lock surface gets its size unasked, and committing before that size is
// acknowledged is a protocol error. Width stays 0 until then, which keeps Run from drawing.
void Presenter::LockOutput(Output& out) {
  out.surface.reset(wl_compositor_create_surface(compositor_.get()));
  out.lockSurface.reset(ext_session_lock_v1_get_lock_surface(lock_, out.surface.get(), out.output.get()));
  static constexpr ext_session_lock_surface_v1_listener kListener{
      .configure = [](void* data, ext_session_lock_surface_v1* surface, std::uint32_t serial, std::uint32_t width,
                      std::uint32_t height) {
        auto& o = *static_cast<Output*>(data);
        // The acknowledgement must go out before the commit that carries a buffer of the new size;
        // Draw runs only later, from the loop.
        ext_session_lock_surface_v1_ack_configure(surface, serial);
        o.width = static_cast<int>(width);
        o.height = static_cast<int>(height);
      }};
  ext_session_lock_surface_v1_add_listener(out.lockSurface.get(), &kListener, &out);
}

// Builds the surface, its xdg_surface and its toplevel in that order, as each is made from the one
// before. The size comes in the toplevel's configure, and the xdg_surface's configure closes the
// set and is acknowledged.
void Presenter::CoverOutput(Output& out) {
  out.surface.reset(wl_compositor_create_surface(compositor_.get()));
  out.xdgSurface.reset(xdg_wm_base_get_xdg_surface(shell_.get(), out.surface.get()));
  static constexpr xdg_surface_listener kSurface{
      .configure = [](void*, xdg_surface* surface, std::uint32_t serial) { xdg_surface_ack_configure(surface, serial); }};
  xdg_surface_add_listener(out.xdgSurface.get(), &kSurface, &out);
  out.toplevel.reset(xdg_surface_get_toplevel(out.xdgSurface.get()));
  static constexpr xdg_toplevel_listener kToplevel{
      .configure = [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        auto& o = *static_cast<Output*>(data);
        // A zero size means the compositor leaves the choice to the client; the last known size is
        // kept.
        if (width > 0 && height > 0) {
          o.width = width;
          o.height = height;
        }
      },
      .close = [](void*, xdg_toplevel*) {},
      .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
      .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {}};
  xdg_toplevel_add_listener(out.toplevel.get(), &kToplevel, &out);
  xdg_toplevel_set_app_id(out.toplevel.get(), "wl_shm_presenter");
  xdg_toplevel_set_fullscreen(out.toplevel.get(), out.output.get());
  // This first commit has no buffer: it asks the compositor for the first configure, and a buffer
  // may be attached only after that.
  wl_surface_commit(out.surface.get());
}

// Returns the first buffer the compositor doesn't hold, making buffers as needed, so the second
// one is allocated only if the first is still busy when a frame is due. Null means both are held
// or memory ran out.
Buffer* Presenter::FreeBuffer(Output& out) {
  static constexpr wl_buffer_listener kListener{.release = [](void* data, wl_buffer* released) {
    auto& o = *static_cast<Output*>(data);
    for (auto& b : o.buffers) {
      if (!b || b->buffer != released) continue;
      b->busy = false;
      ++o.stats->releases;
      const auto now = Clock::now();
      // Say this buffer was commit 5. If the output is still at 5, the release came early; if it
      // is at 6, the time since commit 6 goes into replacedMs. A later release counts only in
      // releaseMs, measured from commit 5 itself.
      if (b->seq == o.commits) ++o.stats->releasedBeforeNextCommit;
      if (b->seq + 1 == o.commits) o.stats->replacedMs.push_back(Ms(now - o.committed).count());
      o.stats->releaseMs.push_back(Ms(now - b->committed).count());
    }
  }};
  // Configured sizes are in surface units: 1280x720 at scale 2 needs a 2560x1440 buffer.
  const int w = out.width * out.scale, h = out.height * out.scale;
  for (auto& b : out.buffers) {
    if (b && (b->width != w || b->height != h)) b.reset();  // the compositor keeps what it still shows
    if (!b) {
      b = Buffer::Make(shm_.get(), w, h);
      if (!b) return nullptr;
      wl_buffer_add_listener(b->buffer, &kListener, &out);
    }
    if (!b->busy) return b.get();
  }
  return nullptr;
}

// Does nothing when no buffer is free; Run then sets no timer for this output, and the release
// event wakes it. The fill steps through 0, 4, up to 252 and starts again, so successive commits
// differ. All surface requests here are pending state that the final commit applies together.
void Presenter::Draw(Output& out, Clock::time_point now) {
  Buffer* b = FreeBuffer(out);
  if (b == nullptr) return;
  // A whole new frame, one fill at memset's speed whatever the build: a grey
  // that moves (the unused X byte takes the grey too).
  std::memset(b->pixels, static_cast<int>(4 * (stats_.commits % 64)), b->count * sizeof *b->pixels);
  b->busy = true;
  // Raised before use, so the buffer carries the number of the commit about to be made.
  b->seq = ++out.commits;
  b->committed = now;
  wl_surface_attach(out.surface.get(), b->buffer, 0, 0);
  if (out.bufferScale != out.scale) wl_surface_set_buffer_scale(out.surface.get(), out.bufferScale = out.scale);
  // Damage is given in buffer pixels, so it needs no division by the scale.
  wl_surface_damage_buffer(out.surface.get(), 0, 0, b->width, b->height);
  // Must be asked for before the commit, as the callback belongs to the frame that commit applies.
  out.frame.reset(wl_surface_frame(out.surface.get()));
  static constexpr wl_callback_listener kListener{.done = [](void* data, wl_callback*, std::uint32_t) {
    auto& o = *static_cast<Output*>(data);
    const auto t = Clock::now();
    // Clearing the handle is what lets Run draw on this output again.
    o.frame.reset();
    if (o.shown++ == 0) ++o.stats->outputsShown;
    ++o.stats->shown;
    // Measured from the time the loop passed to Draw, so it includes the fill.
    o.stats->callbackMs.push_back(Ms(t - o.committed).count());
    // The first callback has no predecessor, so n callbacks give n - 1 intervals.
    if (o.lastDone) o.stats->intervalMs.push_back(Ms(t - *o.lastDone).count());
    o.lastDone = t;
  }};
  wl_callback_add_listener(out.frame.get(), &kListener, &out);
  wl_surface_commit(out.surface.get());
  out.committed = now;
  // On time, with due and now both at 100 ms, the next is max(116.67, 114.67) = 116.67. Late, with
  // now at 130, it is max(116.67, 144.67) = 144.67, so missed frames are dropped and not made up
  // in a burst.
  out.due = std::max(out.due + kPeriod, now + kPeriod - kSlack);
  ++stats_.commits;
  if (!stats_.firstCommit) stats_.firstCommit = now;
}

// Does nothing if neither a lock nor a cover was begun.
void Presenter::Unlock() {
  if (lock_ == nullptr && !covering_) return;
  // unlock_and_destroy is allowed only after the locked event; a lock that was refused or not yet
  // granted must end with a plain destroy.
  if (locked_) {
    ext_session_lock_v1_unlock_and_destroy(lock_);
  } else if (lock_ != nullptr) {
    ext_session_lock_v1_destroy(lock_);
  }
  lock_ = nullptr;
  // The lock ends before its surfaces go, since a locked output without its surface is painted
  // over by the compositor. Within an output, each role object goes before the surface it was made
  // from.
  for (auto& o : outputs_) {
    o->frame.reset();
    o->toplevel.reset();
    o->xdgSurface.reset();
    o->lockSurface.reset();
    o->surface.reset();
    o->buffers = {};
  }
  wl_display_roundtrip(display_.get());  // the compositor has unlocked before we go
}

// Takes the end time from the caller, so that the unlocking isn't counted.
void Presenter::Report(Clock::time_point end) const {
  const double span = stats_.firstCommit ? std::chrono::duration<double>(end - *stats_.firstCommit).count() : 0;
  const auto showing = stats_.outputsShown;
  // With 1200 frames shown in 10 s on 2 outputs this gives 60. The guards give 0 when nothing was
  // committed or shown.
  const double each = span > 0 && showing > 0 ? double(stats_.shown) / span / double(showing) : 0;
  std::printf("frames=%llu fps=%.1f outputs=%llu seconds=%.2f\n", static_cast<unsigned long long>(stats_.shown), each,
              static_cast<unsigned long long>(showing), span);
  // Both iterators equal end() when there were no intervals, and are checked for that before use
  // below.
  auto [lo, hi] = std::minmax_element(stats_.intervalMs.begin(), stats_.intervalMs.end());
  std::printf("commits=%llu releases=%llu released-before-next-commit=%llu release-ms=%.2f (%.2f after the next "
              "commit) callback-ms=%.2f callback-interval-ms=%.2f (%.2f..%.2f)\n",
              static_cast<unsigned long long>(stats_.commits), static_cast<unsigned long long>(stats_.releases),
              static_cast<unsigned long long>(stats_.releasedBeforeNextCommit), Median(stats_.releaseMs),
              Median(stats_.replacedMs), Median(stats_.callbackMs), Median(stats_.intervalMs),
              lo == stats_.intervalMs.end() ? 0.0 : *lo, hi == stats_.intervalMs.end() ? 0.0 : *hi);
}

// Returns the exit status: 0 after a report, 1 for a lost connection, 4 when the run can't start
// or the lock is refused.
int Presenter::Run(double seconds, int signalFd) {
  display_.reset(wl_display_connect(nullptr));
  if (!display_) {
    std::fprintf(stderr, "wl_shm_presenter: no Wayland compositor (WAYLAND_DISPLAY)\n");
    return 4;
  }
  registry_.reset(wl_display_get_registry(display_.get()));
  static constexpr wl_registry_listener kRegistry{
      .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        static_cast<Presenter*>(data)->Bind(registry, name, interface, version);
      },
      .global_remove = [](void* data, wl_registry*, std::uint32_t name) {
        auto& outs = static_cast<Presenter*>(data)->outputs_;
        // Erasing the Output destroys its surface and buffers too. Numbers of other kinds of
        // global match nothing here.
        std::erase_if(outs, [&](const auto& o) { return o->name == name; });
      }};
  wl_registry_add_listener(registry_.get(), &kRegistry, this);
  // By the time this returns, the existing globals have been announced and Bind has run for them,
  // so the checks below can rely on the handles.
  wl_display_roundtrip(display_.get());
  if (!manager_ && !shell_) {
    std::fprintf(stderr, "wl_shm_presenter: the compositor has neither ext_session_lock_manager_v1 nor xdg_wm_base\n");
    return 4;
  }
  if (!compositor_ || !shm_ || outputs_.empty()) {
    std::fprintf(stderr, "wl_shm_presenter: the compositor lacks wl_compositor 4, wl_shm or an output\n");
    return 4;
  }
  wl_display_roundtrip(display_.get());  // the outputs' scales

  if (manager_) {
    // The lock surfaces are made straight away, without waiting for the locked event, because the
    // compositor may hold that event back until the outputs are covered.
    lock_ = ext_session_lock_manager_v1_lock(manager_.get());
    static constexpr ext_session_lock_v1_listener kLock{
        .locked = [](void* data, ext_session_lock_v1*) { static_cast<Presenter*>(data)->locked_ = true; },
        .finished = [](void* data, ext_session_lock_v1*) { static_cast<Presenter*>(data)->finished_ = true; }};
    ext_session_lock_v1_add_listener(lock_, &kLock, this);
    for (auto& o : outputs_) LockOutput(*o);
  } else {
    // The compositor cannot lock: full screen on every output, as drune there.
    covering_ = true;
    for (auto& o : outputs_) CoverOutput(*o);
  }

  const auto start = Clock::now();
  // Equal to start when seconds is 0, but then it is never consulted.
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  bool stop = false;
  while (!stop && !finished_) {
    auto now = Clock::now();
    if (seconds > 0 && now >= deadline) break;
    // The earliest moment the loop must run again: the deadline or an output's due time. Left
    // empty, the wait lasts until an event or a signal.
    std::optional<Clock::time_point> wake;
    if (seconds > 0) wake = deadline;
    for (auto& o : outputs_) {
      if (o->width == 0 || o->frame) continue;  // not configured, or the last frame not yet shown
      if (now >= o->due) {
        Draw(*o, now);
      } else {
        wake = std::min(wake.value_or(o->due), o->due);
      }
    }
    while (wl_display_prepare_read(display_.get()) != 0) wl_display_dispatch_pending(display_.get());
    // Sends what Draw queued before sleeping; otherwise the compositor might never see the frame
    // whose callback is awaited.
    wl_display_flush(display_.get());
    std::array<pollfd, 2> fds{{{wl_display_get_fd(display_.get()), POLLIN, 0}, {signalFd, POLLIN, 0}}};
    timespec timeout{}, *wait = nullptr;
    if (wake) {
      // A due time may have passed since now was read, and ppoll rejects a negative timeout, so it
      // is cut off at zero.
      const auto left = std::max(*wake - Clock::now(), Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      // 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
      timeout = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      wait = &timeout;
    }
    // An interrupted wait isn't an error: revents are still 0, so it goes on to cancel the read
    // and loop again.
    if (ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR) {
      wl_display_cancel_read(display_.get());
      break;
    }
    // Each successful prepare_read must be paired with one read or one cancel. A hang-up is read
    // as well, so that the broken connection shows up in the dispatch below.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      wl_display_read_events(display_.get());
    } else {
      wl_display_cancel_read(display_.get());
    }
    // The signal is left unread in the descriptor, since the first one already ends the loop.
    if (fds[1].revents & POLLIN) stop = true;
    if (wl_display_dispatch_pending(display_.get()) < 0) {
      std::fprintf(stderr, "wl_shm_presenter: lost the compositor (%s)\n", std::strerror(wl_display_get_error(display_.get())));
      failed_ = true;
      break;
    }
  }
  const auto end = Clock::now();
  // Skips Unlock, because a broken connection can carry no more requests.
  if (failed_) return 1;
  // finished after locked means the compositor ended a lock it had granted; that run still gets
  // its report.
  const bool refused = finished_ && !locked_;
  Unlock();
  if (refused) {
    std::fprintf(stderr, "wl_shm_presenter: the compositor refused the lock\n");
    return 4;
  }
  Report(end);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    char* end = nullptr;
    if (arg.starts_with("--seconds=")) seconds = std::strtod(argv[i] + 10, &end);
    // end stays null for any other option, equals the start when no number follows, and points at
    // leftovers in "1.5x". The negated comparison turns away NaN along with negative numbers.
    if (end == nullptr || *end != '\0' || end == argv[i] + 10 || !(seconds >= 0)) {
      std::fprintf(stderr, "wl_shm_presenter: bad argument '%s' (usage: wl_shm_presenter [--seconds=N])\n", argv[i]);
      return 2;
    }
  }
  // SIGTERM and SIGINT come through a descriptor, so the loop ends and unlocks.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  // The signals must be blocked, or their default action would kill the process before the
  // descriptor could report them.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int signalFd = signalfd(-1, &mask, SFD_CLOEXEC);
  // The temporary Presenter is gone by the end of this statement, so the display is disconnected
  // before the descriptor is closed.
  const int status = Presenter().Run(seconds, signalFd);
  close(signalFd);
  return status;
}
