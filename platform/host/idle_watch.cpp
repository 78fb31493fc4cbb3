#include "host/idle_watch.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "backends/wayland/idle_notify.h"
#include "backends/x11/x11_idle.h"
#include "core/end_signals.h"
#include "core/exit_status.h"
#include "core/trace.h"
#include "core/wait.h"
#include "profile/profile_store.h"

extern char** environ;

namespace drune::host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using platform::kExitNoDisplay;
using platform::kExitNoSignalWatch;

// How soon a change of WIN.INI (or a signal's wait) is looked at again.
constexpr milliseconds kPoll{1000};
// How long a saver has to end on SIGTERM before it is killed.
constexpr milliseconds kEndGrace{3000};

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

void LostX() { Fail("drune: --idle: lost the connection to the X display"); }
void LostWayland() { Fail("drune: --idle: lost the connection to the Wayland display"); }

// What ended a wait: one of the watch's signals (0: none), and whether the
// other file it watched is readable.
struct Woken {
  int signal = 0;
  bool ready = false;
};

// The watch's signals (the ending ones and SIGCHLD) are blocked and read
// from a signalfd (core/end_signals.h), so a wait for idle time (or the
// compositor's word on it), for the saver's end and for the end of the watch
// is one poll. An end signal the watch was started with ignored (nohup, a
// script's background job) stays ignored. The saver starts with the mask
// and dispositions the watch was given.
using WatchSignals = platform::EndSignals;

// Waits up to `timeout` for one of the watch's signals or for `fd` (none:
// -1) to be readable (or broken).
Woken WaitOn(WatchSignals& signals, milliseconds timeout, int fd = -1) {
  pollfd p{fd, POLLIN, 0};
  Woken w;
  if (platform::WaitFor({&p, fd >= 0 ? 1u : 0u}, static_cast<int>(timeout.count()), &signals) &&
      signals.Came())
    w.signal = signals.Taken();
  w.ready = fd >= 0 && p.revents != 0;
  return w;
}

// This very program, by the name it was started from, so that the saver
// shows as "drune" among the processes.
std::string ProgramPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// Starts this very program (never through a shell); -1 when it cannot start.
// When the program file went away since the watch began (an upgrade), the
// running image is started instead.
pid_t StartSaver(const std::string& program, const std::vector<std::string>& args,
                 WatchSignals& signals) {
  std::vector<std::string> store{"drune"};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attr, &signals.Old());
  posix_spawnattr_setsigdefault(&attr, &signals.Set());
  pid_t pid = -1;
  int rc = ENOENT;
  if (!program.empty()) {
    rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  }
  if (rc == ENOENT) {
    rc = posix_spawn(&pid, "/proc/self/exe", nullptr, &attr, argv.data(), environ);
  }
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    Fail(std::string("drune: --idle: cannot start the saver: ") + std::strerror(rc));
    return -1;
  }
  return pid;
}

// Whether the child has ended (and is reaped).
bool Ended(pid_t pid) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

// Asks a running saver to end (SIGTERM), and kills it when it does not.
void EndSaver(pid_t pid, WatchSignals& signals) {
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + kEndGrace;
  while (!Ended(pid)) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      return;
    }
    WaitOn(signals, std::min(kPoll, std::chrono::duration_cast<milliseconds>(deadline - now)));
  }
}

enum class SaverEnd {
  Ended,     // by itself (or it could not start): the watch goes on
  Signal,    // an end signal came: the watch ends
  LostLink,  // the compositor went away: the watch ends
};

// Runs one saver to its end; ended early by an end signal (put in `endedBy`)
// or, with a compositor connection, by its loss.
SaverEnd RunSaver(const std::string& program, const std::vector<std::string>& args,
                  WatchSignals& signals, int& endedBy,
                  platform::IdleNotify* wayland = nullptr) {
  const pid_t pid = StartSaver(program, args, signals);
  if (pid < 0) return SaverEnd::Ended;
  for (;;) {
    bool lost = wayland != nullptr && !wayland->Flush();
    Woken w;
    if (!lost) {
      w = WaitOn(signals, kPoll, wayland != nullptr ? wayland->Fd() : -1);
      lost = w.ready && !wayland->Dispatch();
    }
    if (lost || signals.Ends(w.signal)) {
      EndSaver(pid, signals);
      if (!lost) endedBy = w.signal;
      return lost ? SaverEnd::LostLink : SaverEnd::Signal;
    }
    if (Ended(pid)) return SaverEnd::Ended;
  }
}

// The delay the watch keeps now: --idle=MINUTES, else WIN.INI's.
IdleSettings CurrentSettings(const HostOptions& o) {
  return o.idleMinutes ? IdleSettings{true, *o.idleMinutes * 60} : ReadIdleSettings(o.windir);
}

// The watch over an X display: polls the server's idle time.
RunEnd WatchX(const HostOptions& o, const std::string& name) {
  std::string error;
  const std::unique_ptr<platform::X11IdleTime> idle = platform::X11IdleTime::Create(name, error);
  if (!idle) {
    Fail("drune: --idle: " + error);
    return {kExitNoDisplay};
  }

  const std::unique_ptr<WatchSignals> watched = WatchSignals::Watch(true);
  if (!watched) {
    Fail(std::string("drune: --idle: cannot watch for signals: ") + std::strerror(errno));
    return {kExitNoSignalWatch};
  }
  WatchSignals& signals = *watched;
  const std::string program = ProgramPath();
  const std::vector<std::string> args = SaverArguments(o, SaverDisplay::X);
  // The saver starts again only after a whole delay of no input since the last
  // run ended, so one that ends by itself (or cannot start) is not restarted
  // at once.
  std::optional<Clock::time_point> lastEnd;
  for (;;) {
    const IdleSettings settings = CurrentSettings(o);
    milliseconds wait = kPoll;
    if (settings.active) {
      const std::optional<std::uint32_t> idleMs = idle->Idle();
      if (!idleMs) {
        LostX();
        return {kExitNoDisplay};
      }
      milliseconds quiet(*idleMs);
      if (lastEnd) {
        quiet = std::min(quiet,
                         std::chrono::duration_cast<milliseconds>(Clock::now() - *lastEnd));
      }
      const milliseconds delay = std::chrono::seconds(settings.timeoutSeconds);
      if (quiet >= delay) {
        int endedBy = 0;
        if (RunSaver(program, args, signals, endedBy) == SaverEnd::Signal) return {0, endedBy};
        lastEnd = Clock::now();
        continue;
      }
      wait = std::min(wait, delay - quiet);
    }
    if (const int s = WaitOn(signals, wait).signal; signals.Ends(s)) return {0, s};
  }
}

// The watch under a Wayland compositor: waits for its idle notification.
RunEnd WatchWayland(const HostOptions& o, const platform::DisplayNames& displays) {
  using platform::IdleNotify;
  IdleNotify::Refusal refusal = IdleNotify::Refusal::NoDisplay;
  std::string error;
  const std::unique_ptr<IdleNotify> idle = IdleNotify::Connect(displays, refusal, error);
  if (!idle) {
    Fail("drune: --idle: " + error +
         (refusal == IdleNotify::Refusal::NoNotifier
              ? "; run the saver from swayidle or another idle daemon instead"
              : ""));
    return {kExitNoDisplay};
  }
  if (!idle->CanLock()) {
    Fail("drune: --idle: this compositor cannot lock the session (no ext-session-lock-v1); "
         "the saver covers the outputs through SDL, and other programs still get input");
  }

  const std::unique_ptr<WatchSignals> watched = WatchSignals::Watch(true);
  if (!watched) {
    Fail(std::string("drune: --idle: cannot watch for signals: ") + std::strerror(errno));
    return {kExitNoSignalWatch};
  }
  WatchSignals& signals = *watched;
  const std::string program = ProgramPath();
  const std::vector<std::string> args = SaverArguments(
      o, idle->CanLock() ? SaverDisplay::WaylandLock : SaverDisplay::WaylandWithoutLock);
  // The timeout of the notification there is (0: none; a delay is at least
  // a second). A notification counts from when it is made: a new one after
  // each run (so the saver starts again only after a whole delay of no
  // input), and one whenever the delay changes.
  std::uint32_t watching = 0;
  for (;;) {
    const IdleSettings settings = CurrentSettings(o);
    const std::uint32_t wanted = settings.active ? IdleMilliseconds(settings.timeoutSeconds) : 0;
    if (wanted != watching) {
      if (wanted != 0) {
        idle->Watch(wanted);
      } else {
        idle->Stop();
      }
      watching = wanted;
    }
    if (watching != 0 && idle->Idle()) {
      idle->Stop();
      watching = 0;
      int endedBy = 0;
      const SaverEnd end = RunSaver(program, args, signals, endedBy, idle.get());
      if (end == SaverEnd::Signal) return {0, endedBy};
      if (end == SaverEnd::LostLink) {
        LostWayland();
        return {kExitNoDisplay};
      }
      continue;
    }
    if (!idle->Flush()) {
      LostWayland();
      return {kExitNoDisplay};
    }
    const Woken w = WaitOn(signals, kPoll, idle->Fd());
    if (signals.Ends(w.signal)) return {0, w.signal};
    if (w.ready && !idle->Dispatch()) {
      LostWayland();
      return {kExitNoDisplay};
    }
  }
}

}  // namespace

IdleSettings ReadIdleSettings(const std::filesystem::path& windir) {
  platform::Trace untraced;
  platform::ProfileStore store(windir, untraced);
  IdleSettings s;
  s.active = store.GetPrivateProfileInt("windows", "ScreenSaveActive", 1, "WIN.INI") != 0;
  s.timeoutSeconds = store.GetPrivateProfileInt("windows", "ScreenSaveTimeOut",
                                                kDefaultIdleSeconds, "WIN.INI");
  if (s.timeoutSeconds == 0) s.timeoutSeconds = kDefaultIdleSeconds;
  return s;
}

std::uint32_t IdleMilliseconds(std::uint32_t seconds) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{seconds} * 1000, kMaxIdleMs));
}

std::vector<std::string> SaverArguments(const HostOptions& o, SaverDisplay display) {
  std::vector<std::string> a{"--backend=" + std::string(BackendName(SaverBackend(display, o))),
                             "--windir=" + o.windir.string()};
  if (o.screen) {
    a.push_back("--screen=" + std::to_string(o.screen->width) + "x" +
                std::to_string(o.screen->height));
  }
  if (o.trace) a.push_back("--trace=" + *o.trace);
  if (o.traceGdi) a.push_back("--trace-gdi");
  if (o.cursor) {
    a.push_back("--cursor=" + std::to_string(o.cursor->x) + "," + std::to_string(o.cursor->y));
  }
  if (o.pen) a.push_back("--pen");
  if (o.fps) a.push_back("--fps");
  if (o.shot) a.push_back("--shot=" + *o.shot);
  if (o.dump) a.push_back("--dump");
  a.push_back("--");
  a.push_back("/s");
  return a;
}

RunEnd RunIdleWatch(const HostOptions& o, const HostEnvironment& env) {
  switch (IdleWatchDisplay(env)) {
    case WatchedDisplay::Wayland: return WatchWayland(o, env.Displays());
    case WatchedDisplay::X: return WatchX(o, *env.display);
    case WatchedDisplay::Neither: break;
  }
  Fail("drune: --idle needs an X or a Wayland display; none found (" + env.NoDisplayReason() + ")");
  return {kExitNoDisplay};
}

}  // namespace drune::host
