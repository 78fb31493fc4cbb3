// GNOME's IdleMonitor as a python3-dbusmock object on a private session bus:
// the watches asked for, the ones that fire reaching the events, a replaced
// watch removed, its leaving the bus, and a session without it.
#include "session/idle_monitor.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/dbus.h"

namespace drune::platform {

// Failures name the events.
void PrintTo(MutterIdleMonitor::Event::Kind kind, std::ostream* os) {
  static const char* const kNames[] = {"Idle", "Active", "Refused", "Gone"};
  *os << kNames[static_cast<int>(kind)];
}

namespace {

using drune::testing::DBusMock;
using drune::testing::DispatchUntil;
using drune::testing::PrivateBus;
using std::chrono::milliseconds;
using Kind = MutterIdleMonitor::Event::Kind;
using Calls = std::vector<std::vector<std::string>>;

constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr milliseconds kWait{5000};

class MutterIdleMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.Running()) GTEST_SKIP() << "no private session bus: " << bus_.Failure();
    mock_.emplace(bus_, kName, kPath, std::vector<std::string>{kName, kPath, kName});
    if (!mock_->Running()) GTEST_SKIP() << mock_->Failure();
    client_ = bus_.Connect();
    ASSERT_TRUE(client_);
    // Watch ids count up from 1, as mutter's do.
    const char* add = "self.watches = getattr(self, 'watches', 0) + 1; ret = self.watches";
    MockCall("AddMethod", "sssss", kName, "AddIdleWatch", "t", "u", add);
    MockCall("AddMethod", "sssss", kName, "AddUserActiveWatch", "", "u", add);
    MockCall("AddMethod", "sssss", kName, "RemoveWatch", "u", "", "");
    std::string error;
    monitor_ = MutterIdleMonitor::Connect(error);
    ASSERT_TRUE(monitor_) << error;
  }

  template <typename... A>
  void MockCall(const char* method, const char* types, A... args) {
    std::string error;
    EXPECT_TRUE(client_->Call(BusObject{kName, kPath, "org.freedesktop.DBus.Mock"}, method, error,
                              types, args...))
        << method << ": " << error;
  }
  void Fire(std::uint32_t id) {
    MockCall("EmitSignal", "sssav", kName, "WatchFired", "u", 1, "u", id);
  }
  Calls CallsOf(const char* method) { return mock_->Calls(method); }
  // Once the mock has recorded `n` calls of `method`, it has answered them, so
  // a signal it sends later comes after those answers.
  bool Recorded(const char* method, std::size_t n) {
    return DispatchUntil([&] { return CallsOf(method).size() == n; }, kWait, *monitor_);
  }
  // The events that came with everything the mock sent so far: a last
  // Fire() of the idle watch marks the end.
  std::vector<Kind> EventsThrough(std::uint32_t idleWatch) {
    Fire(idleWatch);
    std::vector<Kind> kinds;
    DispatchUntil([&] {
      while (std::optional<MutterIdleMonitor::Event> e = monitor_->Next()) kinds.push_back(e->kind);
      return !kinds.empty() && kinds.back() == Kind::Idle;
    }, kWait, *monitor_);
    return kinds;
  }

  PrivateBus bus_{PrivateBus::Kind::Session};
  std::optional<DBusMock> mock_;
  std::unique_ptr<Bus> client_;
  std::unique_ptr<MutterIdleMonitor> monitor_;
};

TEST_F(MutterIdleMonitorTest, TheWatchesThatFireReachTheEventsAndNoOthers) {
  monitor_->WatchIdle(milliseconds(300000));
  ASSERT_TRUE(DispatchUntil([&] { return monitor_->WatchingIdle(); }, kWait, *monitor_));
  EXPECT_EQ(CallsOf("AddIdleWatch"), (Calls{{"300000"}}));
  Fire(99);  // someone else's watch
  EXPECT_EQ(EventsThrough(1), (std::vector<Kind>{Kind::Idle}));

  monitor_->WatchActive();
  ASSERT_TRUE(Recorded("AddUserActiveWatch", 1));
  Fire(2);
  Fire(2);  // fired once; mutter has removed it
  EXPECT_EQ(EventsThrough(1), (std::vector<Kind>{Kind::Active, Kind::Idle}))
      << "the idle watch fires again after input";
}

TEST_F(MutterIdleMonitorTest, AReplacedOrStoppedWatchIsRemovedEvenBeforeItsAnswerCame) {
  monitor_->WatchIdle(milliseconds(60000));
  ASSERT_TRUE(DispatchUntil([&] { return monitor_->WatchingIdle(); }, kWait, *monitor_));
  monitor_->WatchIdle(milliseconds(120000));  // watch 1 goes
  ASSERT_TRUE(DispatchUntil([&] { return monitor_->WatchingIdle(); }, kWait, *monitor_));
  Fire(1);
  EXPECT_EQ(EventsThrough(2), (std::vector<Kind>{Kind::Idle})) << "only the new watch counts";

  // Replaced before its answer: watch 3 is removed once its id is known.
  monitor_->WatchIdle(milliseconds(1000));  // watch 2 goes
  monitor_->WatchIdle(milliseconds(2000));
  ASSERT_TRUE(DispatchUntil([&] { return monitor_->WatchingIdle(); }, kWait, *monitor_));
  ASSERT_TRUE(Recorded("RemoveWatch", 3));
  monitor_->WatchActive();  // watch 5
  ASSERT_TRUE(Recorded("AddUserActiveWatch", 1));
  monitor_->Stop();
  ASSERT_TRUE(Recorded("RemoveWatch", 5));
  EXPECT_FALSE(monitor_->WatchingIdle());
  EXPECT_EQ(CallsOf("AddIdleWatch"), (Calls{{"60000"}, {"120000"}, {"1000"}, {"2000"}}));
  EXPECT_EQ(CallsOf("RemoveWatch"), (Calls{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
}

TEST_F(MutterIdleMonitorTest, ItsLeavingTheBusIsAnEvent) {
  monitor_->WatchIdle(milliseconds(60000));
  ASSERT_TRUE(DispatchUntil([&] { return monitor_->WatchingIdle(); }, kWait, *monitor_));
  mock_.reset();  // as when the compositor ends
  std::optional<MutterIdleMonitor::Event> e;
  ASSERT_TRUE(DispatchUntil([&] { return (e = monitor_->Next()).has_value(); }, kWait, *monitor_));
  EXPECT_EQ(e->kind, Kind::Gone);
}

TEST(MutterIdleMonitorConnect, ASessionWithoutItIsOneLine) {
  PrivateBus bus(PrivateBus::Kind::Session);
  if (!bus.Running()) GTEST_SKIP() << "no private session bus: " << bus.Failure();
  std::string error;
  EXPECT_FALSE(MutterIdleMonitor::Connect(error));
  EXPECT_EQ(error, "org.gnome.Mutter.IdleMonitor is not on the session bus");
}

}  // namespace
}  // namespace drune::platform
