// logind as python3-dbusmock's template plays it on a private system bus:
// the signals that reach the events, the sleep inhibitor the mock lists, the
// calls it records, how the session is found, and no bus or no logind.
#include "session/logind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/dbus.h"
#include "support/xvfb.h"

namespace drune::platform {

// Failures name the events.
void PrintTo(Logind::Event::Kind kind, std::ostream* os) {
  // Indexed by the enumerator's value, so the names must stand in the order the kinds are
  // declared; a kind added without a name here would read past the end of the array.
  static const char* const kNames[] = {"Lock", "Unlock", "Sleep", "Wake", "Refused", "LockedHint"};
  *os << kNames[static_cast<int>(kind)];
}

namespace {

using drune::testing::Child;
using drune::testing::DBusMock;
using drune::testing::DispatchUntil;
using drune::testing::OneLine;
using drune::testing::PrivateBus;
using std::chrono::milliseconds;
using Kind = Logind::Event::Kind;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kC1 = "/org/freedesktop/login1/session/c1";
// The second session is there to be told apart from c1: its signals must not reach a Logind
// connected to c1, and its call log must stay empty.
constexpr const char* kC2 = "/org/freedesktop/login1/session/c2";
constexpr milliseconds kWait{5000};

// Each test gets a fresh bus and mock. client_ is a connection separate from the Logind under
// test: it steers the mock and reads its state, so what logind is said to hold is checked
// independently of what the object reports.
class LogindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.Running()) GTEST_SKIP() << "no private system bus: " << bus_.Failure();
    // The mock needs a running bus to join, so it is built here and not in the constructor; being
    // optional also lets a test end it early.
    mock_.emplace(bus_, kLogind, kManagerPath, std::vector<std::string>{"--template", "logind"});
    if (!mock_->Running()) GTEST_SKIP() << mock_->Failure();
    client_ = bus_.Connect();
    ASSERT_TRUE(client_);
    // The signature is id, seat, uid, user name and active flag. The uid is cast because a D-Bus
    // "u" is exactly 32 bits unsigned.
    for (const char* id : {"c1", "c2"})
      MockCall(kManagerPath, "AddSession", "ssusb", id, "seat0", static_cast<std::uint32_t>(getuid()),
               "drune", 1);
  }

  std::unique_ptr<Logind> Connect(const std::string& session) {
    std::string error;
    std::unique_ptr<Logind> logind = Logind::Connect(session, error);
    // EXPECT and not ASSERT, since ASSERT cannot return from a function with a result. A failed
    // connect therefore gives null, and callers assert the pointer before using it.
    EXPECT_TRUE(logind) << error;
    return logind;
  }

  // A call of the mock's own interface on `path`.
  template <typename... A>
  void MockCall(const char* path, const char* method, const char* types, A... args) {
    std::string error;
    // The arguments follow `types` as sd-bus reads them: one C value of matching width per letter,
    // and for "av" a count, then each variant's own signature and value.
    EXPECT_TRUE(client_->Call(BusObject{kLogind, path, "org.freedesktop.DBus.Mock"}, method, error,
                              types, args...))
        << method << ": " << error;
  }
  void Emit(const char* path, const char* interface, const char* member) {
    // The 0 is the number of variants in "av", so the signal goes out without arguments.
    MockCall(path, "EmitSignal", "sssav", interface, member, "", 0);
  }
  void EmitSleep(bool start) {
    // The first "b" is the signal's signature, 1 the number of variants, the second "b" the type
    // of that variant and the last value its content; sd-bus takes a boolean as an int.
    MockCall(kManagerPath, "EmitSignal", "sssav", kManager, "PrepareForSleep", "b", 1, "b",
             start ? 1 : 0);
  }

  static std::optional<Logind::Event> NextEvent(Logind& logind) {
    std::optional<Logind::Event> event;
    // The predicate stores the event as it tests for it and stops at the first, so one call takes
    // one event. After kWait without any, the result is empty.
    DispatchUntil([&] { return (event = logind.Next()).has_value(); }, kWait, logind);
    return event;
  }

  // What the mock's ListInhibitors gives: what, who, why, mode.
  using Inhibitor = std::tuple<std::string, std::string, std::string, std::string>;
  std::vector<Inhibitor> Inhibitors() {
    std::vector<Inhibitor> list;
    std::string error;
    BusMessage reply =
        client_->Call(BusObject{kLogind, kManagerPath, kManager}, "ListInhibitors", error);
    EXPECT_TRUE(reply) << error;
    // A failed call gives an empty list, which looks like no inhibitors; the expectation above is
    // what fails the test then.
    if (!reply) return list;
    sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_ARRAY, "(ssssuu)");
    const char *what, *who, *why, *mode;
    std::uint32_t uid, pid;
    // Reading gives a positive number per struct, 0 at the end of the array and a negative one on
    // error, and both of the latter end the loop. The strings point into the reply, so they are
    // copied into the list while it lives. uid and pid are read only because the signature has
    // them.
    while (sd_bus_message_read(reply.get(), "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
      list.emplace_back(what, who, why, mode);
    return list;
  }
  // The mock notices a closed descriptor in its own time.
  bool InhibitorsBecome(std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    // No sleep is needed between tries, as each one is a blocking round trip to the mock. The
    // deadline is looked at only after a mismatch.
    while (Inhibitors().size() != n)
      if (std::chrono::steady_clock::now() > end) return false;
    return true;
  }

  // Declared first so that it is destroyed last, after the client and the mock that are connected
  // to it.
  PrivateBus bus_{PrivateBus::Kind::System};
  std::optional<DBusMock> mock_;
  std::unique_ptr<Bus> client_;
};

TEST_F(LogindTest, TheSessionsLockAndUnlockAndTheManagersSleepReachTheEvents) {
  auto logind = Connect("c1");
  ASSERT_TRUE(logind);
  EXPECT_EQ(logind->SessionPath(), kC1);
  struct Case {
    const char* path;
    const char* interface;
    const char* member;
    int sleep;  // PrepareForSleep's argument; -1: no argument
    // Empty for a signal that must give no event.
    std::optional<Kind> kind;
  };
  const Case cases[] = {
      {kC1, kSession, "Lock", -1, Kind::Lock},
      {kC2, kSession, "Lock", -1, std::nullopt},  // another session's
      {kC1, kSession, "Unlock", -1, Kind::Unlock},
      {kManagerPath, kManager, "PrepareForSleep", 1, Kind::Sleep},
      {kC1, kManager, "Lock", -1, std::nullopt},  // not the session's interface
      {kManagerPath, kManager, "PrepareForSleep", 0, Kind::Wake},
      {kC2, kSession, "Unlock", -1, std::nullopt},
  };
  std::vector<Kind> expected;
  for (const Case& c : cases) {
    if (c.sleep < 0)
      Emit(c.path, c.interface, c.member);
    else
      EmitSleep(c.sleep != 0);
    if (c.kind) expected.push_back(*c.kind);
  }
  // Last, one that comes through: anything that should not have comes before it.
  Emit(kC1, kSession, "Lock");
  expected.push_back(Kind::Lock);
  std::vector<Kind> got;
  // Takes just as many events as expected, here five: Lock, Unlock, Sleep, Wake, Lock. Had c2's
  // Lock come through, they would be Lock, Lock, Unlock, Sleep, Wake and the comparison would
  // fail; a missing event ends the loop by timeout.
  while (got.size() < expected.size()) {
    const std::optional<Logind::Event> e = NextEvent(*logind);
    if (!e) break;
    got.push_back(e->kind);
  }
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(logind->PreparingForSleep());
}

TEST_F(LogindTest, TheSleepDelayIsListedUntilReleasedAndTakenAgainAfterTheWake) {
  auto logind = Connect("c1");
  ASSERT_TRUE(logind);
  logind->WantSleepDelay(true);
  // The inhibitor is asked for asynchronously: it is held only once logind's answer has been
  // dispatched.
  ASSERT_TRUE(DispatchUntil([&] { return logind->HoldsSleepDelay(); }, kWait, *logind));
  const std::vector<Inhibitor> held = {{"sleep", "drune", "Lock the screen before sleep", "delay"}};
  EXPECT_EQ(Inhibitors(), held);

  // A child started meanwhile (the saver) must not keep the inhibitor open.
  Child saver({"sleep", "30"}, {});
  // An inhibitor lasts until every copy of its descriptor is closed. A child that inherited one
  // would keep it listed for its 30 seconds, well past the wait after the release.
  ASSERT_TRUE(saver.Started());
  EmitSleep(true);
  std::optional<Logind::Event> e = NextEvent(*logind);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Sleep);
  EXPECT_TRUE(logind->PreparingForSleep());
  EXPECT_EQ(Inhibitors(), held) << "held until the lock shows";
  logind->ReleaseSleepDelay();
  EXPECT_FALSE(logind->HoldsSleepDelay());
  EXPECT_TRUE(InhibitorsBecome(0)) << "released while the child still runs";
  // None is taken again before the wake.
  DispatchUntil([] { return false; }, milliseconds(200), *logind);
  // The 200 ms of dispatching before this give a wrongly early request the time to be made and
  // answered.
  EXPECT_FALSE(logind->HoldsSleepDelay());
  EXPECT_TRUE(Inhibitors().empty());

  EmitSleep(false);
  e = NextEvent(*logind);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Wake);
  ASSERT_TRUE(DispatchUntil([&] { return logind->HoldsSleepDelay(); }, kWait, *logind));
  EXPECT_EQ(Inhibitors(), held);

  // Not wanted any more: closed, and none taken at the next wake.
  logind->WantSleepDelay(false);
  EXPECT_TRUE(InhibitorsBecome(0));
  EmitSleep(true);
  EmitSleep(false);
  // Sleep and Wake are still reported when no delay is wanted. Taking both here makes sure the
  // wake has been handled before the checks below.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(NextEvent(*logind));
  // The predicate is never true, so this dispatches for the full 200 ms: that nothing is taken
  // cannot be waited for, only given time to go wrong.
  DispatchUntil([] { return false; }, milliseconds(200), *logind);
  EXPECT_FALSE(logind->HoldsSleepDelay());
  EXPECT_TRUE(Inhibitors().empty());
}

TEST_F(LogindTest, TheLockedHintIsRecordedAndLockSessionComesBackAsTheSessionsLock) {
  auto logind = Connect("c1");
  ASSERT_TRUE(logind);
  logind->SetLockedHint(true);
  logind->SetLockedHint(false);
  logind->SetLockedHint(true);
  // All four calls are made before anything is dispatched, so the events below also show that
  // their order is kept.
  logind->LockSession();
  // Each change of the hint is heard back, as a desktop's locker setting it
  // would be; logind answers Session.Lock with the session's Lock signal, and
  // the calls before it were handled by then.
  for (const bool hint : {true, false, true}) {
    const std::optional<Logind::Event> changed = NextEvent(*logind);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->kind, Kind::LockedHint) << changed->error;
    EXPECT_EQ(changed->locked, hint);
  }
  const std::optional<Logind::Event> e = NextEvent(*logind);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Lock) << e->error;
  using Calls = std::vector<std::vector<std::string>>;
  EXPECT_EQ(mock_->Calls("SetLockedHint", kC1), (Calls{{"true"}, {"false"}, {"true"}}));
  EXPECT_EQ(mock_->Calls("Lock", kC1).size(), 1u);
  EXPECT_TRUE(mock_->Calls("SetLockedHint", kC2).empty());
  std::string error;
  // Read back over the other connection: the last of the three changes must be the one that
  // stands.
  BusMessage hint = client_->GetProperty(BusObject{kLogind, kC1, kSession}, "LockedHint", "b", error);
  // An int, since sd-bus writes a "b" as an int and a bool would be too small for it.
  int locked = 0;
  ASSERT_TRUE(hint && hint.Read(error, "b", &locked)) << error;
  EXPECT_TRUE(locked);
}

TEST_F(LogindTest, ACallLogindRefusesComesBackAsOneLine) {
  // Adding a method under a name the template already has replaces it, so the hint's call now
  // fails with a D-Bus error.
  MockCall(kC1, "AddMethod", "sssss", kSession, "SetLockedHint", "b", "",
           "raise dbus.exceptions.DBusException('not yours', "
           "name='org.freedesktop.DBus.Error.AccessDenied')");
  auto logind = Connect("c1");
  ASSERT_TRUE(logind);
  logind->SetLockedHint(true);
  const std::optional<Logind::Event> e = NextEvent(*logind);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Refused);
  EXPECT_TRUE(OneLine(e->error)) << e->error;
  // The line must carry both the D-Bus error's name and the call that was refused, so a log tells
  // which request failed.
  EXPECT_NE(e->error.find("AccessDenied"), std::string::npos) << e->error;
  EXPECT_NE(e->error.find("SetLockedHint"), std::string::npos) << e->error;
}

TEST_F(LogindTest, WithoutASessionIdTheSessionOfThisProcessIsAsked) {
  // Answers c2 whatever the pid, so that path can only have come from this call.
  MockCall(kManagerPath, "AddMethod", "sssss", kManager, "GetSessionByPID", "u", "o",
           "ret = '/org/freedesktop/login1/session/c2'");
  auto logind = Connect("");
  ASSERT_TRUE(logind);
  EXPECT_EQ(logind->SessionPath(), kC2);
  using Calls = std::vector<std::vector<std::string>>;
  EXPECT_EQ(mock_->Calls("GetSessionByPID", kManagerPath),
            (Calls{{std::to_string(getpid())}}));
  Emit(kC2, kSession, "Lock");
  const std::optional<Logind::Event> e = NextEvent(*logind);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Lock);
}

TEST_F(LogindTest, ASessionThatCannotBeFoundIsOneLineAndLeavesTheSleepDelayWorking) {
  // The template has no GetSessionByPID: this process is in no session. Its
  // GetSession answers any id; logind's refuses one it does not know, naming
  // it (here with a line break and a control byte, as the environment gave).
  MockCall(kManagerPath, "AddMethod", "sssss", kManager, "GetSession", "s", "o",
           "if args[0] not in ('c1', 'c2'): raise dbus.exceptions.DBusException("
           "'No session ' + args[0] + ' known', name='org.freedesktop.login1.NoSuchSession')\n"
           "ret = '/org/freedesktop/login1/session/' + args[0]");
  // None of these is exactly c1 or c2, though the last begins with c1. Its hex escape ends at the
  // slash, which is no hex digit.
  for (const char* id : {"", "c9", "c1\n\x01/../x"}) {
    SCOPED_TRACE(id);
    auto logind = Connect(id);
    ASSERT_TRUE(logind);
    EXPECT_FALSE(logind->HasSession());
    EXPECT_TRUE(OneLine(logind->NoSession())) << logind->NoSession();
    EXPECT_EQ(logind->NoSession().find('\x01'), std::string::npos) << logind->NoSession();
    EXPECT_NE(logind->NoSession().find("no session"), std::string::npos) << logind->NoSession();
    logind->SetLockedHint(true);  // nothing to set it on: no call, no crash
    logind->WantSleepDelay(true);
    // Sleep inhibitors belong to the manager and not to a session, so the delay works without one.
    ASSERT_TRUE(DispatchUntil([&] { return logind->HoldsSleepDelay(); }, kWait, *logind));
    // The last round's inhibitor goes once the mock hears its descriptor close.
    EXPECT_TRUE(InhibitorsBecome(1));
  }
  EXPECT_TRUE(mock_->Calls("SetLockedHint", kC1).empty());
}

TEST_F(LogindTest, LogindsDelayIsReadAndItsDefaultStandsWhenItDoesNotSay) {
  auto logind = Connect("c1");
  ASSERT_TRUE(logind);
  EXPECT_EQ(logind->InhibitDelayMax(), std::chrono::seconds(5)) << "the template has no such property";
  MockCall(kManagerPath, "AddProperty", "ssv", kManager, "InhibitDelayMaxUSec", "t",
           std::uint64_t{3000000});
  // Connected anew now that the property exists: 3000000 microseconds are the 3 seconds expected
  // below.
  logind = Connect("c1");
  ASSERT_TRUE(logind);
  EXPECT_EQ(logind->InhibitDelayMax(), std::chrono::seconds(3));
}

TEST_F(LogindTest, ALostBusEndsDispatchWithOneLine) {
  auto logind = Connect("c1");
  ASSERT_TRUE(logind);
  // The delay is taken first, so the bus is lost while an inhibitor is held.
  logind->WantSleepDelay(true);
  ASSERT_TRUE(DispatchUntil([&] { return logind->HoldsSleepDelay(); }, kWait, *logind));
  mock_.reset();
  bus_.Stop();
  std::string error;
  bool open = true;
  const auto end = std::chrono::steady_clock::now() + kWait;
  // Written out instead of DispatchUntil because the result of Dispatch and its error are what is
  // tested. Polling for at most 50 ms keeps the deadline checked; when it passes, `open` is still
  // true and the test fails.
  while (open && std::chrono::steady_clock::now() < end) {
    pollfd p = logind->Poll();
    poll(&p, 1, 50);
    open = logind->Dispatch(error);
  }
  EXPECT_FALSE(open);
  EXPECT_TRUE(OneLine(error)) << error;
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(error.rfind("logind: ", 0), 0u) << error;
}

// Where the program runs without logind: one line, and no object.
TEST(LogindConnect, NoSystemBusOrNoLogindOnItIsOneLine) {
  {
    // The address names a socket in a new directory where nothing listens. The block ends the
    // directory and the override before the private bus below is started.
    drune::testing::TempDir dir;
    drune::testing::EnvOverride none("DBUS_SYSTEM_BUS_ADDRESS",
                                     "unix:path=" + (dir.Path() / "none").string());
    std::string error;
    EXPECT_FALSE(Logind::Connect("c1", error));
    EXPECT_TRUE(OneLine(error)) << error;
    EXPECT_NE(error.find("no system bus"), std::string::npos) << error;
  }
  PrivateBus bus(PrivateBus::Kind::System);
  if (!bus.Running()) GTEST_SKIP() << "no private system bus: " << bus.Failure();
  // The bus runs but nobody owns logind's name on it. The outcome must be the same whether or not
  // a session id is given.
  for (const char* session : {"c1", ""}) {
    std::string error;
    EXPECT_FALSE(Logind::Connect(session, error));
    EXPECT_TRUE(OneLine(error)) << error;
    EXPECT_NE(error.find("org.freedesktop.login1 is not on the system bus"), std::string::npos)
        << error;
  }
}

}  // namespace
}  // namespace drune::platform
