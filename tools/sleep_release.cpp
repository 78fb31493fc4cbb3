// How long drune --idle holds a sleep off: from logind's PrepareForSleep(true)
// to the release of the watch's delay inhibitor, which comes once a lock it
// started covers every output. On a private Xvfb and a private headless sway
// 1.8.1, side by side in one run, each with logind's mock
// (python3-dbusmock) on a private system bus.
//
//   sleep_release [ROUNDS [WxH]]      defaults: 5 rounds, 1920x1080
//
// Each round, in turns on X and on Wayland: PrepareForSleep(true) is sent
// (the moment before the mock is asked to), ListInhibitors is read until the
// watch's inhibitor is gone, the session's Unlock ends the lock, and
// PrepareForSleep(false) brings a new inhibitor for the next round. Prints the
// fastest, the median and the slowest of each, in ms; also the release at a
// sleep while a lock already shows. $DRUNE names the program (default: this
// build's).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/dbus.h"
#include "support/process.h"
#include "support/sway.h"
#include "support/throwaway_user.h"
#include "support/xvfb.h"

namespace {

using namespace drune::testing;
using Clock = std::chrono::steady_clock;

constexpr Millis kWait(30000);
constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One display with its own logind and watch.
class Side {
 public:
  Side(const char* name, bool wayland, int width, int height) : name_(name) {
    if (!system_.Running()) {
      failure_ = "no private system bus: " + system_.Failure();
      return;
    }
    logind_ = std::make_unique<LogindMock>(system_);
    if (!logind_->Running() || logind_->AddSession("c1", getuid(), "root").empty()) {
      failure_ = "no logind mock: " + logind_->Failure() + logind_->Error();
      return;
    }
    // Long enough that only the lock lets a sleep go.
    logind_->AddProperty("org.freedesktop.login1.Manager", "InhibitDelayMaxUSec",
                         "uint64 60000000");
    bus_ = std::make_unique<DBusConnection>(system_.Address());
    std::vector<std::string> env;
    if (wayland) {
      sway_ = std::make_unique<Sway>(SwayVersion::Lock, std::vector<OutputMode>{{width, height}});
      if (!sway_->Running()) {
        failure_ = "no headless sway 1.8.1: " + sway_->Failure();
        return;
      }
      env = sway_->Environment();
    } else {
      x_ = std::make_unique<Xvfb>(width, height, 160, 190);
      if (!x_->Running()) {
        failure_ = "no Xvfb: " + x_->Failure();
        return;
      }
      env = SdlEnvironment(*x_);
    }
    env.push_back(system_.EnvironmentEntry());
    env.push_back("XDG_SESSION_ID=c1");
    env.push_back(NoBuses()[1]);
    const char* drune = std::getenv("DRUNE");
    watch_ = std::make_unique<Child>(
        std::vector<std::string>{drune != nullptr ? drune : DRUNE_BIN, "--idle=60",
                                 "--windir=" + (dir_.Path() / "w").string()},
        env, dir_.Path() / "drune.log");
    if (!WaitUntil([&] { return Inhibitors() == 1; }, kWait, Millis(20)))
      failure_ = "the watch took no inhibitor: " + ReadFile(dir_.Path() / "drune.log");
  }

  const char* Name() const { return name_; }
  const std::string& Failure() const { return failure_; }

  // PrepareForSleep(true) to the release; negative when it did not come.
  double Sleep() {
    const Clock::time_point asked = Clock::now();
    if (!Emit(kManagerPath, "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
              "[<true>]"))
      return -1;
    if (!WaitUntil([&] { return Inhibitors() == 0; }, kWait, Millis(0))) return -1;
    return Ms(Clock::now() - asked);
  }
  // The wake, with the lock ended first (or, with `keepLock`, left showing).
  bool Wake(bool keepLock) {
    if (!keepLock) {
      const std::string session = LogindMock::SessionPath("c1");
      if (!Emit(session, "org.freedesktop.login1.Session", "Unlock", "", "@av []") ||
          !WaitUntil([&] { return ChildrenOf(watch_->Pid()).empty(); }, kWait))
        return false;
    }
    return Emit(kManagerPath, "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                "[<false>]") &&
           WaitUntil([&] { return Inhibitors() == 1; }, kWait, Millis(5));
  }

 private:
  bool Emit(const std::string& path, const std::string& interface, const std::string& member,
            const std::string& signature, const std::string& args) {
    return !bus_->Call({kLogind, path}, "org.freedesktop.DBus.Mock.EmitSignal",
                       "('" + interface + "', '" + member + "', '" + signature + "', " + args + ")",
                       "(sssav)")
                .Empty();
  }
  int Inhibitors() {
    const DBusValue reply =
        bus_->Call({kLogind, kManagerPath}, "org.freedesktop.login1.Manager.ListInhibitors");
    if (reply.Empty()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < reply[0].Size(); ++i) n += reply[0][i][1].String() == "drune";
    return n;
  }

  const char* name_;
  std::string failure_;
  TempDir dir_;
  DBusDaemon system_{BusKind::System};
  std::unique_ptr<LogindMock> logind_;
  std::unique_ptr<DBusConnection> bus_;
  std::unique_ptr<Xvfb> x_;
  std::unique_ptr<Sway> sway_;
  std::unique_ptr<Child> watch_;
};

void Print(const char* name, const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-8s %-13s fastest %7.1f  median %7.1f  slowest %7.1f ms  (%zu)\n", name, what,
              ms.front(), ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  int width = 1920, height = 1080;
  if (rounds < 1 || (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2)) {
    std::fprintf(stderr, "usage: sleep_release [ROUNDS [WxH]]\n");
    return 2;
  }
  DruneService pam;  // the lock's PAM service, where the package is not installed
  Side sides[] = {{"x11", false, width, height}, {"wayland", true, width, height}};
  for (const Side& s : sides) {
    if (!s.Failure().empty()) {
      std::fprintf(stderr, "sleep_release: %s: %s\n", s.Name(), s.Failure().c_str());
      return 1;
    }
  }
  std::vector<double> lock[2], shown[2];
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      Side& s = sides[(r + k) % 2];  // the order alternates
      const int i = static_cast<int>(&s - sides);
      const double started = s.Sleep();
      const bool woke = started >= 0 && s.Wake(true);
      const double again = woke ? s.Sleep() : -1;
      if (again < 0 || !s.Wake(false)) {
        std::fprintf(stderr, "sleep_release: %s: the sleep was not let go\n", s.Name());
        return 1;
      }
      lock[i].push_back(started);
      shown[i].push_back(again);
    }
  }
  std::printf("PrepareForSleep(true) to the release of drune --idle's inhibitor, %dx%d, "
              "%d rounds\n",
              width, height, rounds);
  for (int i = 0; i < 2; ++i) {
    Print(sides[i].Name(), "lock started", lock[i]);
    Print(sides[i].Name(), "lock shown", shown[i]);
  }
  return 0;
}
