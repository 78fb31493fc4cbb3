#include "host/idle_watch.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "backends/wayland/idle_notify.h"
#include "backends/x11/x11_idle.h"
#include "core/end_signals.h"
#include "core/exit_status.h"
#include "core/trace.h"
#include "core/wait.h"
#include "profile/profile_store.h"
#include "session/idle_monitor.h"
#include "session/logind.h"
#include "session/ready_notice.h"
#include "session/screensaver_service.h"

extern char** environ;

namespace drune::host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

using platform::kExitNoDisplay;
using platform::kExitNoSignalWatch;
using platform::kExitUsage;

// How soon a change of WIN.INI (or a signal's wait) is looked at again.
constexpr milliseconds kPoll{1000};
// How long a saver has to end on SIGTERM before it is killed.
constexpr milliseconds kEndGrace{3000};
// A lock that lived this long is taken to have failed once, not at each start.
constexpr milliseconds kSteadyLock{10000};

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

milliseconds Since(Clock::time_point t) { return duration_cast<milliseconds>(Clock::now() - t); }
milliseconds Left(Clock::time_point t) { return duration_cast<milliseconds>(t - Clock::now()); }

int PollMs(milliseconds d) {
  return static_cast<int>(std::clamp<milliseconds::rep>(d.count(), 0, INT_MAX));
}

// The watch's signals (the ending ones and SIGCHLD) are blocked and read
// from a signalfd (core/end_signals.h), so a wait for idle time (or the
// compositor's word on it), for the saver's end, for the session's buses and
// for the end of the watch is one poll. An end signal the watch was started
// with ignored (nohup, a script's background job) stays ignored. The saver
// starts with the mask and dispositions the watch was given.
using WatchSignals = platform::EndSignals;

// Where the watch hears that the session has had no input for the delay.
class Idleness {
 public:
  virtual ~Idleness() = default;
  // The delay the watch keeps now; 0: none (the saver is off).
  virtual void SetDelay(milliseconds delay) = 0;
  // A whole delay of no input counts from now on (a run ended, the last
  // inhibitor went, a program said the user is there).
  virtual void CountFromNow() = 0;
  // The session has had no input for the delay (and since CountFromNow).
  virtual bool Due() = 0;
  // How soon Due() may hold with nothing to wake the wait (at most kPoll).
  virtual milliseconds Until() const { return kPoll; }
  // A saver runs from now on, or no longer.
  virtual void SaverRuns(bool runs) = 0;
  // Whether input came while a saver ran, where the source hears of it (taken once).
  virtual bool InputCame() { return false; }
  // The session's idle time, where the source tells it at once.
  virtual std::optional<milliseconds> IdleTime() { return std::nullopt; }
  // What the wait polls for it; what it sends before, and reads after the wait.
  virtual pollfd Poll() const { return {-1, 0, 0}; }
  virtual int PollTimeoutMs() const { return -1; }
  virtual void Flush() {}
  virtual void Dispatch(short /*revents*/) {}
  // The one line for the source's loss; empty while it serves.
  const std::string& Lost() const { return lost_; }

 protected:
  std::string lost_;
};

// The X server's idle time, asked once a second, less the time since the
// last CountFromNow: after a run the saver starts again only after a whole
// delay, though the display has been idle all along.
class XIdleness final : public Idleness {
 public:
  explicit XIdleness(std::unique_ptr<platform::X11IdleTime> idle) : idle_(std::move(idle)) {}
  void SetDelay(milliseconds delay) override { delay_ = delay; }
  void CountFromNow() override { from_ = Clock::now(); }
  bool Due() override {
    until_ = kPoll;
    if (delay_.count() == 0) return false;
    const std::optional<milliseconds> idle = IdleTime();
    if (!idle) return false;
    const milliseconds quiet = from_ ? std::min(*idle, Since(*from_)) : *idle;
    if (quiet >= delay_) return true;
    until_ = std::min(kPoll, delay_ - quiet);
    return false;
  }
  milliseconds Until() const override { return until_; }
  void SaverRuns(bool) override {}
  std::optional<milliseconds> IdleTime() override {
    const std::optional<std::uint32_t> ms = idle_->Idle();
    if (!ms) lost_ = "drune: --idle: lost the connection to the X display";
    return ms ? std::optional(milliseconds(*ms)) : std::nullopt;
  }

 private:
  std::unique_ptr<platform::X11IdleTime> idle_;
  milliseconds delay_{0}, until_{kPoll};
  std::optional<Clock::time_point> from_;
};

// The compositor's idle notification. One counts from when it is made: a new
// one after each run and at each CountFromNow, and whenever the delay
// changes; none while a saver runs.
class WaylandIdleness final : public Idleness {
 public:
  explicit WaylandIdleness(std::unique_ptr<platform::IdleNotify> idle) : idle_(std::move(idle)) {}
  void SetDelay(milliseconds delay) override {
    wanted_ = static_cast<std::uint32_t>(std::min<milliseconds::rep>(delay.count(), kMaxIdleMs));
    if (!runs_ && wanted_ != watching_) Watch();
  }
  void CountFromNow() override {
    if (!runs_) Watch();
  }
  bool Due() override { return watching_ != 0 && idle_->Idle(); }
  void SaverRuns(bool runs) override {
    runs_ = runs;
    if (runs) {
      idle_->Stop();
      watching_ = 0;
    }
  }
  pollfd Poll() const override { return {idle_->Fd(), POLLIN, 0}; }
  void Flush() override {
    if (!idle_->Flush()) Lose();
  }
  void Dispatch(short revents) override {
    if (revents != 0 && !idle_->Dispatch()) Lose();
  }

 private:
  void Watch() {
    if (wanted_ != 0) {
      idle_->Watch(wanted_);
    } else {
      idle_->Stop();
    }
    watching_ = wanted_;
  }
  void Lose() { lost_ = "drune: --idle: lost the connection to the Wayland display"; }

  std::unique_ptr<platform::IdleNotify> idle_;
  std::uint32_t wanted_ = 0, watching_ = 0;  // ms; 0: none
  bool runs_ = false;
};

// GNOME's IdleMonitor: an idle watch at the delay, which fires once the
// session has had no input that long, and a user-active watch while a saver
// runs (input ends a saver that is no lock) and after each CountFromNow,
// until which a whole delay from then on is due as well.
class MutterIdleness final : public Idleness {
 public:
  explicit MutterIdleness(std::unique_ptr<platform::MutterIdleMonitor> idle)
      : idle_(std::move(idle)) {}
  void SetDelay(milliseconds delay) override {
    if (delay == delay_) return;
    delay_ = delay;
    fired_ = false;
    from_.reset();
    if (delay.count() != 0) {
      idle_->WatchIdle(delay);
    } else {
      idle_->Stop();
      if (runs_) idle_->WatchActive();
    }
  }
  void CountFromNow() override {
    if (delay_.count() == 0) return;
    fired_ = false;
    from_ = Clock::now();
    idle_->WatchActive();
  }
  bool Due() override {
    return delay_.count() != 0 && (fired_ || (from_ && Since(*from_) >= delay_));
  }
  milliseconds Until() const override {
    return from_ ? std::clamp(delay_ - Since(*from_), milliseconds(0), kPoll) : kPoll;
  }
  void SaverRuns(bool runs) override {
    runs_ = runs;
    input_ = false;
    if (!runs) return;
    fired_ = false;
    from_.reset();
    idle_->WatchActive();
  }
  bool InputCame() override { return std::exchange(input_, false); }
  pollfd Poll() const override { return idle_->Poll(); }
  int PollTimeoutMs() const override { return idle_->PollTimeoutMs(); }
  void Dispatch(short) override {
    std::string error;
    if (!idle_->Dispatch(error)) {
      lost_ = "drune: --idle: " + error;
      return;
    }
    using Kind = platform::MutterIdleMonitor::Event::Kind;
    while (std::optional<platform::MutterIdleMonitor::Event> e = idle_->Next()) {
      switch (e->kind) {
        case Kind::Idle: fired_ = !runs_; break;
        case Kind::Active:
          // Input: the idle watch fires a delay after the last of it.
          input_ = runs_;
          fired_ = false;
          from_.reset();
          break;
        case Kind::Refused: Fail("drune: --idle: " + e->error); break;
        case Kind::Gone:
          lost_ = "drune: --idle: org.gnome.Mutter.IdleMonitor left the session bus (the "
                  "compositor ended)";
          break;
      }
    }
  }

 private:
  std::unique_ptr<platform::MutterIdleMonitor> idle_;
  milliseconds delay_{0};
  bool fired_ = false;  // the idle watch fired, and no input came since
  std::optional<Clock::time_point> from_;
  bool runs_ = false, input_ = false;
};

// This very program, by the name it was started from, so that the saver
// shows as "drune" among the processes.
std::string ProgramPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// Starts this very program (never through a shell) with the watch's
// environment, but NOTIFY_SOCKET naming `notify` (empty: none); -1 when it
// cannot start. When the program file went away since the watch began (an
// upgrade), the running image is started instead.
pid_t StartSaver(const std::string& program, const std::vector<std::string>& args,
                 const std::string& notify, WatchSignals& signals) {
  std::vector<std::string> store{"drune"};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("NOTIFY_SOCKET=", 0) != 0) env.emplace_back(*e);
  if (!notify.empty()) env.push_back("NOTIFY_SOCKET=" + notify);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attr, &signals.Old());
  posix_spawnattr_setsigdefault(&attr, &signals.Set());
  pid_t pid = -1;
  int rc = ENOENT;
  if (!program.empty()) {
    rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), envp.data());
  }
  if (rc == ENOENT) {
    rc = posix_spawn(&pid, "/proc/self/exe", nullptr, &attr, argv.data(), envp.data());
  }
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    Fail(std::string("drune: --idle: cannot start the saver: ") + std::strerror(rc));
    return -1;
  }
  return pid;
}

// How the child ended (reaped), or nullopt while it runs; 0 when it is not
// ours to reap.
std::optional<int> Ended(pid_t pid, bool wait = false) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, wait ? 0 : WNOHANG);
  if (r == pid) return status;
  if (r < 0 && errno == ECHILD) return 0;
  return std::nullopt;
}

// Whether a saver ended without a word to logind: killed, or dead of a fault.
// The ending signals it takes as a stop, and dies of only once it said all.
bool DiedUnheard(int status) {
  if (!WIFSIGNALED(status)) return false;
  const int s = WTERMSIG(status);
  return s != SIGTERM && s != SIGINT && s != SIGHUP;
}

// The delay the watch keeps now: --idle=MINUTES, else WIN.INI's.
IdleSettings CurrentSettings(const HostOptions& o) {
  return o.idleMinutes ? IdleSettings{true, *o.idleMinutes * 60} : ReadIdleSettings(o.windir);
}

// The watch itself: one saver at a time, started when the session is idle
// (and no program holds it off), and as a lock when the session asks for one
// or is about to sleep.
class Watch {
 public:
  Watch(const HostOptions& o, const HostEnvironment& env, Idleness& idle, SaverDisplay display,
        bool servesScreenSaver, WatchSignals& signals)
      : o_(o), idle_(idle), display_(display), signals_(signals), program_(ProgramPath()) {
    std::string error;
    logind_ = platform::Logind::Connect(env.xdgSessionId.value_or(""), error);
    if (!logind_) {
      Fail("drune: --idle: " + error + "; the session's Lock and sleep start no lock");
    } else {
      if (!logind_->HasSession())
        Fail("drune: --idle: " + logind_->NoSession() + "; the session's Lock is not heard");
      logind_->WantSleepDelay(true);
    }
    if (servesScreenSaver) {
      service_ = platform::ScreenSaverService::Start(
          [this] { return idle_.IdleTime().value_or(milliseconds(0)); }, error);
      if (!service_) Fail("drune: --idle: " + error);
    }
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  RunEnd Run() {
    for (;;) {
      const IdleSettings settings = CurrentSettings(o_);
      idle_.SetDelay(settings.active ? milliseconds(IdleMilliseconds(settings.timeoutSeconds))
                                     : milliseconds(0));
      milliseconds wait = kPoll;
      if (!saver_ && lockWanted_) {
        if (Clock::now() >= lockNotBefore_) {
          Start(SaverRun::Lock);
        } else {
          wait = std::min(wait, Left(lockNotBefore_));
        }
      } else if (!saver_ && settings.active && !(service_ && service_->Inhibited())) {
        if (idle_.Due()) {
          Start(SaverRun::Idle);
        } else {
          wait = idle_.Until();
        }
      }
      idle_.Flush();
      if (!idle_.Lost().empty()) return LostDisplay();

      pollfd fds[4] = {idle_.Poll(), {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
      if (logind_) fds[1] = logind_->Poll();
      if (service_) fds[2] = service_->Poll();
      if (saver_ && saver_->listener) fds[3] = {saver_->listener->Fd(), POLLIN, 0};
      if (sleepHeld_) wait = std::min(wait, Left(sleepEnds_));
      int timeout = PollMs(wait);
      for (int t : {idle_.PollTimeoutMs(), logind_ ? logind_->PollTimeoutMs() : -1,
                    service_ ? service_->PollTimeoutMs() : -1})
        if (t >= 0 && t < timeout) timeout = t;
      Wait(fds, timeout);
      if (endedBy_ != 0) {
        EndSaver();
        return {0, endedBy_};
      }
      if (saver_) {
        if (const std::optional<int> status = Ended(saver_->pid)) SaverEnded(*status);
      }

      idle_.Dispatch(fds[0].revents);
      if (!idle_.Lost().empty()) return LostDisplay();
      if (idle_.InputCame() && saver_ && !saver_->lock) EndSaver();
      HearLogind();
      HearScreenSaverClients();
      HearSaver();
      if (sleepHeld_ && Clock::now() >= sleepEnds_) ReleaseSleep();  // logind sleeps anyway
      if (endedBy_ != 0) {  // it came while a saver was ended
        EndSaver();
        return {0, endedBy_};
      }
    }
  }

 private:
  // The saver that runs.
  struct Saver {
    pid_t pid = -1;
    bool lock = false;         // input alone does not end it: --lock, or the module's password
    bool tellsLogind = false;  // --lock: it sets the session's locked hint itself
    bool ready = false;        // it said it covers every output
    std::unique_ptr<platform::ReadyListener> listener;
    Clock::time_point started;
  };

  void Start(SaverRun run) {
    lockWanted_ = false;
    std::string error;
    std::unique_ptr<platform::ReadyListener> listener = platform::ReadyListener::Open(error);
    if (!listener) Fail("drune: --idle: " + error);  // a sleep then waits for logind's delay
    const pid_t pid = StartSaver(program_, SaverArguments(o_, display_, run),
                                 listener ? listener->Address() : "", signals_);
    if (pid < 0) {
      idle_.CountFromNow();  // not again at once
      if (sleepHeld_) ReleaseSleep();
      return;
    }
    const bool loginLock = run == SaverRun::Lock || o_.lock;
    saver_ = Saver{pid, loginLock || PasswordProtected(o_.windir), loginLock, false,
                   std::move(listener), Clock::now()};
    idle_.SaverRuns(true);
    if (service_) service_->SetActive(true);
  }

  // Waits for `fds`, the time or a signal; the first end signal that came is
  // the watch's end.
  void Wait(std::span<pollfd> fds, int timeoutMs) {
    if (platform::WaitFor(fds, timeoutMs, &signals_) && signals_.Came() &&
        signals_.Ends(signals_.Taken()) && endedBy_ == 0)
      endedBy_ = signals_.Taken();
  }

  // Asks the saver to end (SIGTERM), and kills it when it does not.
  void EndSaver() {
    if (!saver_) return;
    const pid_t pid = saver_->pid;
    kill(pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + kEndGrace;
    std::optional<int> status;
    while (!(status = Ended(pid))) {
      const milliseconds left = duration_cast<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        kill(pid, SIGKILL);
        status = Ended(pid, true);
        break;
      }
      Wait({}, PollMs(std::min(kPoll, left)));
    }
    SaverEnded(status.value_or(0));
  }

  // `status` is the saver's wait status.
  void SaverEnded(int status) {
    // On X no lock outlives its saver, though one that died told logind
    // nothing; on Wayland the compositor keeps the session locked, and the
    // hint stands.
    if (saver_->tellsLogind && display_ == SaverDisplay::X && logind_ && DiedUnheard(status))
      logind_->SetLockedHint(false);
    // A session lock that ended unopened (killed, a fault, an error) leaves
    // the compositor holding the session locked: the next saver takes the
    // lock over, and only a lock may, at once (one that kept failing, a few
    // seconds on).
    if (saver_->tellsLogind && display_ == SaverDisplay::WaylandLock &&
        !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      lockWanted_ = true;
      lockNotBefore_ = std::max(Clock::now(), saver_->started + kSteadyLock);
    }
    saver_.reset();
    idle_.SaverRuns(false);
    idle_.CountFromNow();
    if (service_) service_->SetActive(false);
    // A lock that ended before it covered every output leaves nothing to wait for.
    if (sleepHeld_ && !lockWanted_) ReleaseSleep();
  }

  // A lock at once, unless one runs: a saver that is none makes way for it.
  void WantLock() {
    if (saver_ && saver_->lock) return;
    lockWanted_ = true;
    lockNotBefore_ = Clock::now();
    EndSaver();
  }

  void ReleaseSleep() {
    sleepHeld_ = false;
    if (logind_) logind_->ReleaseSleepDelay();
  }

  // Handles what came on a bus; one that is lost gets a line, and the watch
  // goes on without it. False when there is none (any more).
  template <typename OnBus>
  static bool Dispatched(std::unique_ptr<OnBus>& on, const char* without) {
    if (!on) return false;
    std::string error;
    if (on->Dispatch(error)) return true;
    Fail("drune: --idle: " + error + without);
    on.reset();
    return false;
  }

  void HearLogind() {
    if (!Dispatched(logind_, "; the watch goes on without logind")) {
      sleepHeld_ = false;
      return;
    }
    using Kind = platform::Logind::Event::Kind;
    while (std::optional<platform::Logind::Event> e = logind_->Next()) {
      switch (e->kind) {
        case Kind::Lock: WantLock(); break;
        case Kind::Unlock: break;  // the lock hears it itself
        case Kind::Sleep:
          sleepHeld_ = true;
          sleepEnds_ = Clock::now() + duration_cast<milliseconds>(logind_->InhibitDelayMax());
          WantLock();
          if (saver_ && saver_->ready) ReleaseSleep();  // a lock already shown
          break;
        case Kind::Wake: sleepHeld_ = false; break;
        case Kind::Refused: Fail("drune: --idle: " + e->error); break;
        case Kind::LockedHint: break;  // the lock's, or the desktop's locker's
      }
    }
  }

  void HearScreenSaverClients() {
    if (!Dispatched(service_, "; programs can no longer hold the saver off")) return;
    using Kind = platform::ScreenSaverService::Event::Kind;
    while (std::optional<platform::ScreenSaverService::Event> e = service_->Next()) {
      switch (e->kind) {
        case Kind::Inhibited: break;  // no saver starts while one holds it off
        case Kind::Uninhibited: idle_.CountFromNow(); break;
        case Kind::Activity:
          idle_.CountFromNow();
          if (saver_ && !saver_->lock) EndSaver();
          break;
      }
    }
  }

  // READY=1 from the saver: it covers every output.
  void HearSaver() {
    if (!saver_ || !saver_->listener || !saver_->listener->HeardFrom(saver_->pid)) return;
    saver_->ready = true;
    if (sleepHeld_ && saver_->lock) ReleaseSleep();
  }

  // The display is gone: so is the watch, and the saver with it.
  RunEnd LostDisplay() {
    EndSaver();
    Fail(idle_.Lost());
    return {kExitNoDisplay};
  }

  const HostOptions& o_;
  Idleness& idle_;
  const SaverDisplay display_;
  WatchSignals& signals_;
  const std::string program_;
  std::unique_ptr<platform::Logind> logind_;
  std::unique_ptr<platform::ScreenSaverService> service_;
  std::optional<Saver> saver_;
  bool lockWanted_ = false;  // the next saver is a lock, from lockNotBefore_ on
  Clock::time_point lockNotBefore_{};
  bool sleepHeld_ = false;   // a sleep waits for the lock
  Clock::time_point sleepEnds_{};
  int endedBy_ = 0;  // the end signal that came
};

// The idle source of a row, or why it is not to be had: `notOffered` when
// the next row is to be tried, else one line for standard error.
struct OpenedSource {
  std::unique_ptr<Idleness> idle;
  SaverDisplay display = SaverDisplay::X;
  std::string notOffered, error;
};

OpenedSource Open(const IdleSourceRow& row, const HostEnvironment& env) {
  OpenedSource s;
  std::string error;
  bool canLock = false;
  switch (row.source) {
    case IdleSource::WaylandNotify: {
      using platform::IdleNotify;
      IdleNotify::Refusal refusal = IdleNotify::Refusal::NoDisplay;
      if (auto idle = IdleNotify::Connect(env.Displays(), refusal, error)) {
        canLock = idle->CanLock();
        s.idle = std::make_unique<WaylandIdleness>(std::move(idle));
      } else {
        (refusal == IdleNotify::Refusal::NoNotifier ? s.notOffered : s.error) = error;
      }
      break;
    }
    case IdleSource::MutterMonitor:
      if (auto idle = platform::MutterIdleMonitor::Connect(error)) {
        s.idle = std::make_unique<MutterIdleness>(std::move(idle));
      } else {
        s.notOffered = error;
      }
      break;
    case IdleSource::XServer:
      if (auto idle = platform::X11IdleTime::Create(*env.display, error)) {
        s.idle = std::make_unique<XIdleness>(std::move(idle));
      } else {
        s.error = error;
      }
      break;
  }
  s.display = row.savers(canLock);
  return s;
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

std::vector<std::string> SaverArguments(const HostOptions& o, SaverDisplay display, SaverRun run) {
  std::vector<std::string> a{"--backend=" + std::string(BackendName(SaverBackend(display, o))),
                             "--windir=" + o.windir.string()};
  if (run == SaverRun::Lock || o.lock) a.push_back("--lock");
  if (run == SaverRun::Idle && o.lock && o.lockAfter)
    a.push_back("--lock-after=" + std::to_string(*o.lockAfter));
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
  // Every saver --lock runs checks the login password: where PAM cannot
  // serve, no watch.
  if (o.lock && !StartLoginCheck()) return {kExitUsage};
  const std::vector<IdleSourceRow> rows = IdleSources(env);
  if (rows.empty()) {
    Fail("drune: --idle needs an X or a Wayland display; none found (" + env.NoDisplayReason() +
         ")");
    return {kExitNoDisplay};
  }
  OpenedSource source;
  const IdleSourceRow* row = nullptr;
  std::string notOffered;  // why the sources tried so far are not there
  for (const IdleSourceRow& r : rows) {
    source = Open(r, env);
    if (source.idle) {
      row = &r;
      break;
    }
    if (!source.error.empty()) {
      Fail("drune: --idle: " + source.error);
      return {kExitNoDisplay};
    }
    notOffered += (notOffered.empty() ? "" : "; ") + source.notOffered;
  }
  if (row == nullptr) {
    Fail("drune: --idle: " + notOffered +
         "; run the saver from swayidle or another idle daemon instead");
    return {kExitNoDisplay};
  }
  if (source.display == SaverDisplay::WaylandWithoutLock) {
    Fail("drune: --idle: this compositor cannot lock the session (no ext-session-lock-v1); "
         "each saver covers the outputs full screen and says what guards the session");
  }

  const std::unique_ptr<WatchSignals> signals = WatchSignals::Watch(true);
  if (!signals) {
    Fail(std::string("drune: --idle: cannot watch for signals: ") + std::strerror(errno));
    return {kExitNoSignalWatch};
  }
  Watch watch(o, env, *source.idle, source.display, row->servesScreenSaver, *signals);
  return watch.Run();
}

}  // namespace drune::host
