// org.freedesktop.ScreenSaver served on a private session bus, asked by
// clients of their own: inhibitors held and released, by their owners only,
// and dropped with a client that leaves; the answers; bad calls; a name
// another program owns.
#include "session/screensaver_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/dbus.h"
#include "support/xvfb.h"

namespace drune::platform {

// Failures name the events.
void PrintTo(ScreenSaverService::Event::Kind kind, std::ostream* os) {
  // The kind's value is used as the index, so the names have to follow the order of the
  // enumerators, with one for each. The function stands outside the unnamed namespace because
  // gtest finds PrintTo by the namespace of the type it prints.
  static const char* const kNames[] = {"Inhibited", "Uninhibited", "Activity"};
  *os << kNames[static_cast<int>(kind)];
}

namespace {

using drune::testing::DispatchUntil;
using drune::testing::OneLine;
using drune::testing::EnvOverride;
using drune::testing::PrivateBus;
using std::chrono::milliseconds;
using Kind = ScreenSaverService::Event::Kind;
using Clock = ScreenSaverService::Clock;

constexpr const char* kName = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr milliseconds kWait{5000};

// Gives each test a bus and a service of its own. The service is declared last and so destroyed
// first, while the bus and the idle_ its callback reads through this still exist.
class ScreenSaverServiceTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests use service_
  // without checking it again.
  void SetUp() override {
    if (!bus_.Running()) GTEST_SKIP() << "no private session bus: " << bus_.Failure();
    std::string error;
    // The callback reads idle_ when it is called, not when the service starts, so a test can set a
    // new idle time at any point before it asks.
    service_ = ScreenSaverService::Start([this] { return idle_; }, error);
    ASSERT_TRUE(service_) << error;
  }

  // Each call makes a separate connection with a unique name of its own, which is what lets the
  // tests tell owners apart. The check is not fatal, as gtest's ASSERT macros need a void
  // function, so callers assert on the pointer themselves.
  std::unique_ptr<Bus> Client() {
    std::unique_ptr<Bus> client = bus_.Connect();
    EXPECT_TRUE(client);
    return client;
  }

  struct Answer {
    BusMessage reply;
    std::string error;
  };
  // A call from `client`, answered while the service dispatches.
  template <typename... A>
  Answer AskAt(Bus& client, const char* path, const char* member, const char* types, A... args) {
    Answer answer;
    bool done = false;
    // Declared after answer and done, so it is destroyed before them: when the wait runs out, a
    // late reply can't run the callback on locals that are gone.
    BusSlot call;  // cancelled on the way out, answered or not
    std::string error;
    // Asynchronous because client and service share this thread: a blocking call would wait for an
    // answer that the service gets no chance to give.
    const bool sent = client.CallAsync(
        BusObject{kName, path, kName}, member,
        [&](BusMessage& reply, const std::string& e) {
          answer.reply = std::move(reply);
          answer.error = e;
          done = true;
        },
        &call, error, types, args...);
    EXPECT_TRUE(sent) << error;
    // Both ends are dispatched, the service to take the call and answer it, the client to receive
    // the reply. A call that was not sent is not waited for.
    EXPECT_TRUE(sent && DispatchUntil([&] { return done; }, kWait, client, *service_))
        << member << " was not answered";
    return answer;
  }
  template <typename... A>
  Answer Ask(Bus& client, const char* member, const char* types = nullptr, A... args) {
    return AskAt(client, kPath, member, types, args...);
  }

  // The fixed application and reason are what the first test looks for in the held inhibitor. A
  // failed read leaves the cookie at 0, which is also rejected as a cookie, so 0 can stand for
  // "never given" elsewhere.
  std::uint32_t Inhibit(Bus& client, const char* path = kPath) {
    Answer a = AskAt(client, path, "Inhibit", "ss", "firefox", "video-playing");
    std::uint32_t cookie = 0;
    EXPECT_TRUE(a.reply && a.reply.Read(a.error, "u", &cookie)) << a.error;
    EXPECT_NE(cookie, 0u);
    return cookie;
  }
  // Expects a reply even for a cookie that is unknown or someone else's, so success here says
  // nothing about a release. Callers check that through Inhibited() or Events().
  void UnInhibit(Bus& client, std::uint32_t cookie, const char* path = kPath) {
    Answer a = AskAt(client, path, "UnInhibit", "u", cookie);
    EXPECT_TRUE(a.reply) << "ignored, not refused: " << a.error;
  }
  // T has to be the C type sd-bus writes for the type letter: std::uint32_t for 'u', and int, not
  // bool, for 'b', since sd-bus stores a boolean as an int.
  template <typename T>
  T AnswerOf(Bus& client, const char* member, char type) {
    Answer a = Ask(client, member);
    T value{};
    const char types[2] = {type, '\0'};
    EXPECT_TRUE(a.reply && a.reply.Read(a.error, types, &value)) << member << ": " << a.error;
    return value;
  }

  // Empties the service's queue, so each call returns only what has come since the one before.
  std::vector<Kind> Events() {
    std::vector<Kind> kinds;
    while (std::optional<ScreenSaverService::Event> e = service_->Next()) kinds.push_back(e->kind);
    return kinds;
  }

  milliseconds idle_{0};
  PrivateBus bus_{PrivateBus::Kind::Session};
  std::unique_ptr<ScreenSaverService> service_;
};

TEST_F(ScreenSaverServiceTest, InhibitHoldsAndUnInhibitReleasesOnEitherPath) {
  std::unique_ptr<Bus> client = Client();
  ASSERT_TRUE(client);
  // The second pass relies on the first having released its inhibitor and drained the events;
  // otherwise the counts of one below would not hold.
  for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
    SCOPED_TRACE(path);
    const std::uint32_t cookie = Inhibit(*client, path);
    EXPECT_TRUE(service_->Inhibited());
    ASSERT_EQ(service_->Inhibitors().size(), 1u);
    const ScreenSaverService::Inhibitor& held = service_->Inhibitors()[0];
    EXPECT_EQ(held.cookie, cookie);
    EXPECT_EQ(held.client, client->UniqueName());
    EXPECT_EQ(held.application, "firefox");
    EXPECT_EQ(held.reason, "video-playing");
    UnInhibit(*client, cookie, path);
    EXPECT_FALSE(service_->Inhibited());
    EXPECT_EQ(Events(), (std::vector<Kind>{Kind::Inhibited, Kind::Uninhibited}));
  }
}

TEST_F(ScreenSaverServiceTest, OnlyItsOwnersUnInhibitOfAHeldCookieReleasesIt) {
  std::unique_ptr<Bus> owner = Client();
  std::unique_ptr<Bus> other = Client();
  ASSERT_TRUE(owner && other);
  const std::uint32_t cookie = Inhibit(*owner);
  UnInhibit(*other, cookie);
  EXPECT_TRUE(service_->Inhibited()) << "another client's UnInhibit";
  // The cookie after the held one, zero and the largest value: none was handed out, and each must
  // be answered without touching the held one.
  for (std::uint32_t unknown : {cookie + 1, 0u, 0xFFFFFFFFu}) UnInhibit(*owner, unknown);
  EXPECT_TRUE(service_->Inhibited()) << "cookies never given";
  UnInhibit(*owner, cookie);
  EXPECT_FALSE(service_->Inhibited());
  UnInhibit(*owner, cookie);  // again
  // Read once at the end, so a single Uninhibited also shows that neither the foreign, the unknown
  // nor the repeated release made an event.
  EXPECT_EQ(Events(), (std::vector<Kind>{Kind::Inhibited, Kind::Uninhibited}));
}

TEST_F(ScreenSaverServiceTest, AClientThatLeavesTheBusTakesItsInhibitorsAlong) {
  std::unique_ptr<Bus> leaving = Client();
  std::unique_ptr<Bus> staying = Client();
  ASSERT_TRUE(leaving && staying);
  const std::uint32_t first = Inhibit(*leaving);
  const std::uint32_t second = Inhibit(*leaving);
  const std::uint32_t kept = Inhibit(*staying);
  EXPECT_NE(first, second);
  EXPECT_NE(second, kept);
  const std::string stayingName = staying->UniqueName();

  // Closing the connection is the only sign given, with no UnInhibit sent. The service is
  // dispatched until the list falls from three to one, so both of the client's inhibitors must go.
  leaving.reset();
  ASSERT_TRUE(DispatchUntil([&] { return service_->Inhibitors().size() == 1; }, kWait, *service_));
  EXPECT_EQ(service_->Inhibitors()[0].cookie, kept);
  EXPECT_EQ(service_->Inhibitors()[0].client, stayingName);
  // Events mark the change between none and some, not each inhibitor: three calls gave one
  // Inhibited, and two removals gave nothing while one was still held.
  EXPECT_EQ(Events(), (std::vector<Kind>{Kind::Inhibited}));

  staying.reset();
  ASSERT_TRUE(DispatchUntil([&] { return !service_->Inhibited(); }, kWait, *service_));
  EXPECT_EQ(Events(), (std::vector<Kind>{Kind::Uninhibited}));
}

TEST_F(ScreenSaverServiceTest, GetActiveAndTheTimesAnswerWhatTheCallerSet) {
  std::unique_ptr<Bus> client = Client();
  ASSERT_TRUE(client);
  std::vector<int> changes;
  std::string error;
  BusSlot heard = client->OnSignal(BusObject{kName, kPath, kName}, "ActiveChanged",
                                   [&](BusMessage& m) {
                                     int active = -1;
                                     std::string bad;
                                     if (m.Read(bad, "b", &active)) changes.push_back(active);
                                   },
                                   error);
  ASSERT_TRUE(heard) << error;

  // Whole seconds, cut off and not rounded: 42700 ms is answered as 42, not 43.
  idle_ = milliseconds(42700);
  EXPECT_EQ(AnswerOf<std::uint32_t>(*client, "GetSessionIdleTime", 'u'), 42u);
  EXPECT_EQ(AnswerOf<int>(*client, "GetActive", 'b'), 0);
  EXPECT_EQ(AnswerOf<std::uint32_t>(*client, "GetActiveTime", 'u'), 0u);

  // Dated seven seconds back, so the active time can be checked without waiting. The answer may be
  // 8 if the calls in between are slow, hence the range.
  service_->SetActive(true, Clock::now() - std::chrono::seconds(7));
  EXPECT_EQ(AnswerOf<int>(*client, "GetActive", 'b'), 1);
  const std::uint32_t activeTime = AnswerOf<std::uint32_t>(*client, "GetActiveTime", 'u');
  EXPECT_GE(activeTime, 7u);
  EXPECT_LE(activeTime, 8u);
  service_->SetActive(true);  // no change: no signal
  service_->SetActive(false);
  EXPECT_EQ(AnswerOf<int>(*client, "GetActive", 'b'), 0);
  EXPECT_EQ(AnswerOf<std::uint32_t>(*client, "GetActiveTime", 'u'), 0u);
  // The result goes unchecked because the comparison below also catches a missing signal. A wrong
  // one for the repeated SetActive(true) would show up as well, as the list would then begin 1, 1.
  DispatchUntil([&] { return changes.size() >= 2; }, kWait, *client, *service_);
  EXPECT_EQ(changes, (std::vector<int>{1, 0}));
}

TEST_F(ScreenSaverServiceTest, SimulateUserActivityComesAsAnEventOfItsTime) {
  std::unique_ptr<Bus> client = Client();
  ASSERT_TRUE(client);
  // Taken before the call, so that the event's time is held between this and a reading made after
  // it.
  const Clock::time_point before = Clock::now();
  EXPECT_TRUE(Ask(*client, "SimulateUserActivity").reply);
  const std::optional<ScreenSaverService::Event> e = service_->Next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Activity);
  EXPECT_GE(e->at, before);
  EXPECT_LE(e->at, Clock::now());
  EXPECT_FALSE(service_->Inhibited());
}

TEST_F(ScreenSaverServiceTest, BadCallsGetADBusErrorAndTheServiceGoesOn) {
  std::unique_ptr<Bus> client = Client();
  ASSERT_TRUE(client);
  // A refused call has an empty reply and an error text of a single line; both are checked for
  // each case.
  const auto expectError = [](const Answer& a, const char* what) {
    EXPECT_FALSE(a.reply) << what;
    EXPECT_TRUE(OneLine(a.error)) << what << ": " << a.error;
  };
  expectError(Ask(*client, "Inhibit", "u", 5u), "Inhibit(u)");
  expectError(Ask(*client, "Inhibit", "s", "only one"), "Inhibit(s)");
  expectError(Ask(*client, "Inhibit", "sss", "a", "b", "c"), "Inhibit(sss)");
  expectError(Ask(*client, "Inhibit"), "Inhibit()");
  expectError(Ask(*client, "UnInhibit", "s", "1"), "UnInhibit(s)");
  expectError(Ask(*client, "GetActive", "s", "extra"), "GetActive(s)");
  expectError(Ask(*client, "Lock"), "a method it does not have");
  expectError(AskAt(*client, "/elsewhere", "GetActive", nullptr), "another path");
  // The refused Inhibit calls must leave neither an inhibitor nor an event behind. The valid calls
  // that follow show the service still works on the same connection.
  EXPECT_FALSE(service_->Inhibited());
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(AnswerOf<int>(*client, "GetActive", 'b'), 0) << "still answering";
  Inhibit(*client);
  EXPECT_TRUE(service_->Inhibited());
}

// A plain TEST, since the fixture would start a service first and take the very name that has to
// belong to someone else here.
TEST(ScreenSaverServiceStart, ANameAnotherProgramOwnsIsLeftToIt) {
  PrivateBus bus(PrivateBus::Kind::Session);
  if (!bus.Running()) GTEST_SKIP() << "no private session bus: " << bus.Failure();
  std::unique_ptr<Bus> other = bus.Connect();
  ASSERT_TRUE(other);
  // Even an owner that would let the name go keeps it.
  ASSERT_GE(sd_bus_request_name(other->get(), kName, SD_BUS_NAME_ALLOW_REPLACEMENT), 0);
  std::string error;
  EXPECT_FALSE(ScreenSaverService::Start({}, error));
  EXPECT_TRUE(OneLine(error)) << error;
  EXPECT_NE(error.find("another program owns"), std::string::npos) << error;
  // The other owner is a connection of this same process, so the message has to name the test's
  // own pid and, below, its own program.
  EXPECT_NE(error.find("pid " + std::to_string(getpid())), std::string::npos) << error;
  std::string program = drune::testing::ReadFile("/proc/self/comm");
  // The kernel ends comm with a newline, which the message would not contain. If nothing but
  // newlines were read, npos + 1 wraps to 0 and the whole string is erased.
  program.erase(program.find_last_not_of('\n') + 1);
  EXPECT_NE(error.find(program), std::string::npos) << error;

  std::string asked;
  // Asks the bus itself who owns the name after the failed start, which shows that the attempt did
  // not take it over.
  BusMessage owner = other->Call(kBusDaemon, "GetNameOwner", asked, "s", kName);
  const char* name = nullptr;
  ASSERT_TRUE(owner && owner.Read(asked, "s", &name)) << asked;
  EXPECT_EQ(name, other->UniqueName());
}

TEST(ScreenSaverServiceStart, NoSessionBusIsOneLine) {
  drune::testing::TempDir dir;
  // Points to a socket path inside a fresh directory where nothing listens, so connecting fails
  // whatever session the tests are run from.
  EnvOverride none("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.Path() / "none").string());
  std::string error;
  EXPECT_FALSE(ScreenSaverService::Start({}, error));
  EXPECT_TRUE(OneLine(error)) << error;
  EXPECT_NE(error.find("no session bus"), std::string::npos) << error;
}

}  // namespace
}  // namespace drune::platform
