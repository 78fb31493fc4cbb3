#include "host/idle_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "profile/profile_store.h"
#include "core/trace.h"

extern char** environ;

namespace drune::host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kDisplayFailed = 4;
// How soon a change of WIN.INI (or a signal's wait) is looked at again.
constexpr milliseconds kPoll{1000};
// How long a saver has to end on SIGTERM before it is killed.
constexpr milliseconds kEndGrace{3000};
// The signals that end the watch.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct XFreer {
  void operator()(void* p) const { XFree(p); }
};

// Xlib's handler for a connection that broke; it must not return.
int LostDisplay(Display*) {
  Fail("drune: --idle: lost the connection to the X display");
  std::exit(kDisplayFailed);
}

// The watch's signals are blocked and taken with sigtimedwait, so a wait for
// idle time, for the saver's end and for the end of the watch is one call.
// An end signal the watch was started with ignored (nohup, a script's
// background job) stays ignored. The saver starts with the mask and
// dispositions the watch was given.
class WatchSignals {
 public:
  WatchSignals() {
    sigemptyset(&set_);
    for (int s : kEndSignals) {
      struct sigaction now {};
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
      sigaddset(&set_, s);
    }
    // Children must stay to be reaped, whatever the watch inherited.
    struct sigaction reap {};
    reap.sa_handler = SIG_DFL;
    sigemptyset(&reap.sa_mask);
    sigaction(SIGCHLD, &reap, &oldChild_);
    sigaddset(&set_, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~WatchSignals() {
    // Signals that came after the last wait would otherwise act on the way out.
    while (Wait(milliseconds(0)) != 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    sigaction(SIGCHLD, &oldChild_, nullptr);
  }
  WatchSignals(const WatchSignals&) = delete;
  WatchSignals& operator=(const WatchSignals&) = delete;

  // The next of the watch's signals within `timeout`; 0 when none came.
  int Wait(milliseconds timeout) const {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1000) * 1000000L;
    const int s = sigtimedwait(&set_, nullptr, &ts);
    return s > 0 ? s : 0;
  }

  bool Ends(int signal) const {
    return signal > 0 && signal != SIGCHLD && sigismember(&set_, signal) == 1;
  }

  const sigset_t& Set() const { return set_; }
  const sigset_t& Old() const { return old_; }

 private:
  sigset_t set_{};
  sigset_t old_{};
  struct sigaction oldChild_ {};
};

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
                 const WatchSignals& signals) {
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

// Runs one saver to its end. False when a signal ended the watch meanwhile;
// the saver is then asked to end (SIGTERM), and killed when it does not.
bool RunSaver(const std::string& program, const std::vector<std::string>& args,
              const WatchSignals& signals) {
  const pid_t pid = StartSaver(program, args, signals);
  if (pid < 0) return true;
  for (;;) {
    const int s = signals.Wait(kPoll);
    if (!signals.Ends(s)) {
      if (Ended(pid)) return true;
      continue;
    }
    kill(pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + kEndGrace;
    while (!Ended(pid)) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        break;
      }
      signals.Wait(std::min(kPoll, std::chrono::duration_cast<milliseconds>(deadline - now)));
    }
    return false;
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

std::vector<std::string> SaverArguments(const HostOptions& o) {
  std::vector<std::string> a{"--backend=sdl", "--windir=" + o.windir.string()};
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

int RunIdleWatch(const HostOptions& o) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    Fail("drune: --idle needs an X display, and DISPLAY is not set");
    return kDisplayFailed;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
  if (!display) {
    Fail(std::string("drune: --idle: cannot open the X display '") + name + "'");
    return kDisplayFailed;
  }
  int eventBase = 0, errorBase = 0;
  if (!XScreenSaverQueryExtension(display.get(), &eventBase, &errorBase)) {
    Fail(std::string("drune: --idle: the X display '") + name +
         "' has no screen-saver extension (MIT-SCREEN-SAVER)");
    return kDisplayFailed;
  }
  std::unique_ptr<XScreenSaverInfo, XFreer> info(XScreenSaverAllocInfo());
  if (!info) {
    Fail("drune: --idle: out of memory");
    return kDisplayFailed;
  }
  XSetIOErrorHandler(LostDisplay);

  const WatchSignals signals;
  const std::string program = ProgramPath();
  const std::vector<std::string> args = SaverArguments(o);
  // The saver starts again only after a whole delay of no input since the last
  // run ended, so one that ends by itself (or cannot start) is not restarted
  // at once.
  std::optional<Clock::time_point> lastEnd;
  for (;;) {
    const IdleSettings settings = o.idleMinutes ? IdleSettings{true, *o.idleMinutes * 60}
                                                : ReadIdleSettings(o.windir);
    milliseconds wait = kPoll;
    if (settings.active) {
      XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get());
      milliseconds quiet(info->idle);
      if (lastEnd) {
        quiet = std::min(quiet,
                         std::chrono::duration_cast<milliseconds>(Clock::now() - *lastEnd));
      }
      const milliseconds delay = std::chrono::seconds(settings.timeoutSeconds);
      if (quiet >= delay) {
        if (!RunSaver(program, args, signals)) return 0;
        lastEnd = Clock::now();
        continue;
      }
      wait = std::min(wait, delay - quiet);
    }
    if (signals.Ends(signals.Wait(wait))) return 0;
  }
}

}  // namespace drune::host
