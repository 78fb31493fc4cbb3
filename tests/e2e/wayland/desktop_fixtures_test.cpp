// The GNOME and KDE fixtures of the Wayland tests and their private buses:
// logind's mock answers, records and signals; mutter, gnome-shell and
// kwin_wayland start headless, show a client in a shot and pass it keys and
// the pointer; gnome-shell and KDE's locker follow logind's Lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "support/dbus.h"
#include "support/gnome.h"
#include "support/image_checks.h"
#include "support/kwin.h"
#include "support/wayland_probe.h"

namespace drune::testing {
namespace {

using Calls = std::vector<std::vector<std::string>>;  // as DBusMock::Calls gives them

// The checks take every pixel of this colour for the probe's, so nothing else in a shot may use
// it.
constexpr std::uint32_t kProbeColour = 0x20a040;
constexpr int kProbeWidth = 320, kProbeHeight = 240;

// How many pixels of a shot are the probe's.
int ProbePixels(const Image& shot) { return Count(shot, Whole(shot), kProbeColour); }

// 320 x 240 is 76800 pixels; a window that is partly covered or reaches past the screen's edge
// gives fewer.
bool ShowsWholeProbe(const Image& shot) {
  return ProbePixels(shot) == kProbeWidth * kProbeHeight;
}

// Waits until the probe reports the pointer at x, y (entering there, or moved there).
std::string PointerAt(WaylandProbe& probe, int x, int y) {
  // The first move into the window is reported as an entry, a later one as motion, so either line
  // will do. Callers take an empty answer as a pointer that never arrived.
  const std::string at = std::to_string(x) + " " + std::to_string(y);
  return probe.WaitForLine({"pointer enter " + at, "motion " + at}, Millis(5000));
}

// Starts a fixture, and says how long that took.
template <class Fixture, class... Args>
std::unique_ptr<Fixture> Started(const char* what, Args... args) {
  const auto start = std::chrono::steady_clock::now();
  // The constructor does the starting, so the time measured is that of this one line.
  auto fixture = std::make_unique<Fixture>(args...);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A fixture that did not come up is still returned, without a time, so that the caller can put
  // its Failure() into the skip message.
  if (fixture->Running()) {
    std::printf("%s started in %.2f s\n", what, seconds);
    ::testing::Test::RecordProperty("start_ms", static_cast<int>(seconds * 1000));
  }
  return fixture;
}

// -- the private buses --

TEST(BusFixture, LogindMockAnswersRecordsAndSignals) {
  // Declared before the mock and the client, the bus is destroyed after them, so neither loses its
  // bus while it is still in use.
  DBusDaemon system(BusKind::System);
  ASSERT_TRUE(system.Running()) << system.Failure();
  LogindMock logind(system);
  ASSERT_TRUE(logind.Running()) << logind.Failure();
  const std::string c1 = logind.AddSession("c1", 1000, "someone");
  ASSERT_EQ(c1, "/org/freedesktop/login1/session/c1");
  ASSERT_TRUE(logind.SetSessionForPids("c1"));
  EXPECT_TRUE(logind.AddSession("c1", 1000, "someone").empty()) << "a session made twice";

  // A client of the bus, as drune will be.
  DBusConnection client(system.Address());
  ASSERT_TRUE(client.Connected()) << client.Error();
  const DBusObject manager = {"org.freedesktop.login1", "/org/freedesktop/login1"};
  // Arguments are written as GVariant text: the comma in "(123,)" makes a tuple of one. The type
  // "(u)" is needed because a bare number would be read as a signed integer, while GetSessionByPID
  // takes an unsigned one.
  EXPECT_EQ(client
                .Call(manager, "org.freedesktop.login1.Manager.GetSessionByPID",
                      "(" + std::to_string(getpid()) + ",)", "(u)")
                .Text(),
            "('" + c1 + "',)");
  EXPECT_EQ(client.Get({manager.name, c1}, "org.freedesktop.login1.Session", "Id").String(), "c1");

  // Calls are recorded; a session's Lock call comes back as its Lock signal.
  client.Watch("org.freedesktop.login1.Session.Lock", c1);
  // Both signals are watched before anything sends them: a bus does not keep a signal for a client
  // that asks for it later, and NextSignal would then wait in vain.
  client.Watch("org.freedesktop.login1.Manager.PrepareForSleep");
  EXPECT_FALSE(client.Call({manager.name, c1}, "org.freedesktop.login1.Session.Lock").Empty())
      << client.Error();
  EXPECT_FALSE(
      client.Call({manager.name, c1}, "org.freedesktop.login1.Session.SetLockedHint", "(true,)")
          .Empty());
  // One inner list for each call, holding its arguments as text. Calls{{}} is therefore one call
  // without arguments, where an empty Calls would mean that there was none.
  EXPECT_EQ(logind.Calls("Lock", c1), Calls{{}});
  EXPECT_EQ(logind.Calls("SetLockedHint", c1), Calls{{"true"}});
  // The mock does more than record SetLockedHint: the property follows the call, as a client
  // reading it back expects.
  EXPECT_TRUE(
      client.Get({manager.name, c1}, "org.freedesktop.login1.Session", "LockedHint").Bool());
  const auto lock = client.NextSignal("org.freedesktop.login1.Session.Lock", Millis(5000));
  // The signal is dereferenced next, so a wait that ran out has to end the test here.
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->path, c1);

  // Signals from the test; cleared calls are gone.
  ASSERT_TRUE(
      logind.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]"));
  const auto sleep =
      client.NextSignal("org.freedesktop.login1.Manager.PrepareForSleep", Millis(5000));
  ASSERT_TRUE(sleep);
  EXPECT_EQ(sleep->args.Text(), "(true,)");
  // This wait is meant to run out, so it costs its whole length on each good run; hence 100 ms and
  // not the 5000 of the waits for something that must come.
  EXPECT_FALSE(client.NextSignal("org.freedesktop.login1.Session.Lock", Millis(100)))
      << "one call, one signal";
  ASSERT_TRUE(logind.ClearCalls(c1));
  EXPECT_TRUE(logind.Calls("SetLockedHint", c1).empty());

  // A name nobody owns fails at once, with the bus's reason.
  EXPECT_TRUE(
      client.Call({"org.freedesktop.PolicyKit1", "/"}, "org.freedesktop.DBus.Peer.Ping").Empty());
  EXPECT_NE(client.Error().find("NameHasNoOwner"), std::string::npos) << client.Error();
}

TEST(BusFixture, PlainMockTakesMethodsAndProperties) {
  DBusDaemon session(BusKind::Session);
  ASSERT_TRUE(session.Running()) << session.Failure();
  DBusMock gdm(session, "org.gnome.DisplayManager", "/org/gnome/DisplayManager/Manager",
               {"org.gnome.DisplayManager", "/org/gnome/DisplayManager/Manager",
                "org.gnome.DisplayManager.Manager"});
  ASSERT_TRUE(gdm.Running()) << gdm.Failure();
  // The value is GVariant text as well: without the inner quotes 43.0 would be a number and not a
  // string.
  ASSERT_TRUE(gdm.AddProperty("org.gnome.DisplayManager.Manager", "Version", "'43.0'"));
  // The two signatures are those of the argument and of the reply. The last text is the method's
  // body, run by the mock on a call: args[0] is 21 below, and ret, 42, goes back to the caller.
  ASSERT_TRUE(
      gdm.AddMethod("org.gnome.DisplayManager.Manager", "Twice", "i", "i", "ret = 2 * args[0]"));

  DBusConnection client(session.Address());
  const DBusObject object = {gdm.Name(), gdm.MainPath()};
  EXPECT_EQ(client.Get(object, "org.gnome.DisplayManager.Manager", "Version").String(), "43.0");
  EXPECT_EQ(client.Call(object, "org.gnome.DisplayManager.Manager.Twice", "(21,)").Text(), "(42,)");
  EXPECT_EQ(gdm.Calls("Twice"), Calls{{"21"}});
  // The name goes with the mock.
  EXPECT_TRUE(client.HasOwner(gdm.Name()));
}

TEST(BusFixture, BusesArePrivate) {
  DBusDaemon a(BusKind::Session), b(BusKind::Session);
  ASSERT_TRUE(a.Running()) << a.Failure();
  ASSERT_TRUE(b.Running()) << b.Failure();
  EXPECT_NE(a.Address(), b.Address());
  // rfind from position 0 can match at the very start only, so this tests for a prefix.
  EXPECT_EQ(a.EnvironmentEntry().rfind("DBUS_SESSION_BUS_ADDRESS=unix:path=", 0), 0u);
  DBusConnection onA(a.Address()), onB(b.Address());
  ASSERT_TRUE(onA.OwnName("org.drune.Probe"));
  EXPECT_FALSE(onB.HasOwner("org.drune.Probe"));
  // The refusal needs a second connection on the same bus, as the first one already owns the name.
  DBusConnection second(a.Address());
  EXPECT_FALSE(second.OwnName("org.drune.Probe")) << "a name has one owner";
  const std::filesystem::path dir = a.Dir();
  {
    // This bus ends with the block; the check after it shows that its end leaves the session bus's
    // directory alone.
    DBusDaemon system(BusKind::System);
    EXPECT_EQ(system.EnvironmentEntry().rfind("DBUS_SYSTEM_BUS_ADDRESS=unix:path=", 0), 0u);
  }
  EXPECT_TRUE(std::filesystem::exists(dir));
}

TEST(BusFixture, MissingDaemonSaysSo) {
  // An optional lets the bus be made inside the block, where PATH is changed, and be looked at
  // after it.
  std::optional<DBusDaemon> bus;
  {
    const EnvOverride path("PATH", "/nonexistent");
    bus.emplace(BusKind::Session);
  }
  EXPECT_FALSE(bus->Running());
  EXPECT_NE(bus->Failure().find("cannot run dbus-daemon"), std::string::npos) << bus->Failure();
}

// -- GNOME --

class GnomeFixture : public ::testing::TestWithParam<GnomeKind> {};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: in a
// helper it would leave the helper and the test would go on. GetParam() ties it to the
// parameterised tests. The ## drops the comma before the size when no size is given.
#define START_GNOME_OR_SKIP(var, ...)                                         \
  auto var = Started<Gnome>(ToString(GetParam()), GetParam(), ##__VA_ARGS__); \
  if (!var->Running()) GTEST_SKIP() << "no headless GNOME: " << var->Failure()

TEST_P(GnomeFixture, ShowsAClientAndPassesItKeysAndThePointer) {
  START_GNOME_OR_SKIP(gnome, 800, 600);
  // The overview belongs to gnome-shell; mutter by itself has none to ask about.
  if (GetParam() == GnomeKind::Shell) {
    EXPECT_FALSE(gnome->OverviewActive());
  }

  WaylandProbe probe(gnome->Environment(), "drune-probe", kProbeColour, kProbeWidth, kProbeHeight);
  ASSERT_TRUE(probe.Started());
  ASSERT_FALSE(probe.WaitForLine("shown", Millis(10000)).empty()) << probe.Output();
  // One output, the virtual monitor, with no physical size (as drune must
  // cope with).
  EXPECT_EQ(probe.WaitForLine("output ", Millis(5000)), "output 0 0 800 600") << probe.Output();
  // The wait can run out, and a shot comes back even then, so its size and its pixels are checked
  // below.
  const Image shot = gnome->ShotWhen(ShowsWholeProbe, Millis(10000));
  ASSERT_EQ(shot.width, 800) << gnome->Error();
  ASSERT_EQ(shot.height, 600);
  // The compositor chooses where the window goes. Its place is read from the shot, and the
  // pointer's targets below are counted from it.
  const Area at = Box(shot, kProbeColour);
  ASSERT_EQ(ProbePixels(shot), kProbeWidth * kProbeHeight) << "the probe is not shown whole";
  // With the count at 76800, a box just 320 wide rules out stray pixels of the same colour to
  // either side.
  EXPECT_EQ(at.right - at.left, kProbeWidth);

  // The new window has the keyboard; keys by code and by keysym reach it.
  ASSERT_FALSE(probe.WaitForLine("keyboard enter", Millis(5000)).empty()) << probe.Output();
  // The keyboard must have entered the window first, or the key would go to no client or to
  // another one.
  ASSERT_TRUE(gnome->TapKey(kKeyA)) << gnome->Error();
  EXPECT_EQ(probe.WaitForLine("key ", Millis(5000)), "key 30 pressed") << probe.Output();
  // The same prefix now gives the release: a line that answered one wait is not given again to the
  // next.
  EXPECT_EQ(probe.WaitForLine("key ", Millis(5000)), "key 30 released");
  ASSERT_TRUE(gnome->Type("b")) << gnome->Error();
  EXPECT_EQ(probe.WaitForLine("key ", Millis(5000)), "key 48 pressed") << probe.Output();

  // The pointer lands where it is sent, in the probe's own coordinates.
  ASSERT_TRUE(gnome->MovePointer(at.left + 30, at.top + 20)) << gnome->Error();
  // With the window at 100, 50, for example, the pointer was sent to 130, 70, and the probe must
  // report 30, 20.
  EXPECT_FALSE(PointerAt(probe, 30, 20).empty()) << probe.Output();
  ASSERT_TRUE(gnome->MovePointer(at.left + 40, at.top + 25)) << gnome->Error();
  EXPECT_FALSE(PointerAt(probe, 40, 25).empty()) << probe.Output();
  ASSERT_TRUE(gnome->Click(kBtnLeft)) << gnome->Error();
  // 272 is Linux's code for the left button, which Wayland passes on to clients unchanged.
  EXPECT_EQ(probe.WaitForLine("button", Millis(5000)), "button 272 pressed") << probe.Output();
  EXPECT_EQ(probe.WaitForLine("button", Millis(5000)), "button 272 released");

  // The idle monitor saw the input.
  const auto idle = gnome->IdleTime();
  ASSERT_TRUE(idle);
  EXPECT_LT(*idle, 5000u);
}

TEST_P(GnomeFixture, InstancesArePrivate) {
  START_GNOME_OR_SKIP(a, 640, 480);
  // Only the first instance may skip the test. Once one has started here, a second that does not
  // is a failure and not a missing program.
  auto b = std::make_unique<Gnome>(GetParam(), 320, 240);
  ASSERT_TRUE(b->Running()) << b->Failure();
  EXPECT_NE(a->RuntimeDir(), b->RuntimeDir());
  EXPECT_NE(a->SessionBus().Address(), b->SessionBus().Address());
  // The sizes differ, so a shot also tells which of the two compositors it came from.
  EXPECT_EQ(a->Shot().width, 640) << a->Error();
  EXPECT_EQ(b->Shot().width, 320) << b->Error();

  // A child sees this compositor and its buses, not the test's own display
  // and buses.
  TempDir dir;
  std::unique_ptr<Child> child;
  {
    // Decoys in the test's own environment: whichever of them Environment() did not replace would
    // turn up in the child's line. They must still be set when the child is started, so that
    // happens inside this block, while the child itself is declared outside it.
    const EnvOverride display("DISPLAY", ":77"),
        session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session"),
        system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system");
    child = std::make_unique<Child>(
        std::vector<std::string>{
            "sh", "-c",
            "echo \"[$DISPLAY][$WAYLAND_DISPLAY][$XDG_RUNTIME_DIR][$DBUS_SESSION_BUS_ADDRESS]"
            "[$DBUS_SYSTEM_BUS_ADDRESS][$XDG_SESSION_ID]\""},
        a->Environment(), dir.Path() / "seen");
  }
  EXPECT_EQ(child->Wait(Millis(5000)), std::optional<int>(0));
  // The empty first brackets stand for DISPLAY, which must not reach the child; the last ones hold
  // the mock session's id.
  EXPECT_EQ(ReadFile(dir.Path() / "seen"), "[][" + a->Socket() + "][" + a->RuntimeDir().string() +
                                               "][" + a->SessionBus().Address() + "][" +
                                               a->SystemBus()->Address() + "][c1]\n");

  // Copied now, because the fixture that could name it is gone after the reset.
  const std::filesystem::path runtime = a->RuntimeDir();
  a.reset();
  EXPECT_FALSE(std::filesystem::exists(runtime));
  EXPECT_TRUE(b->Running());
}

// The last argument names the cases, so that they end in /Mutter and /Shell instead of /0 and /1.
// Google Test wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Compositors, GnomeFixture,
                         ::testing::Values(GnomeKind::Mutter, GnomeKind::Shell),
                         [](const ::testing::TestParamInfo<GnomeKind>& p) {
                           return p.param == GnomeKind::Mutter ? "Mutter" : "Shell";
                         });

TEST(GnomeShellLock, LocksOnLogindsLockAndTellsLogind) {
  // Written out instead of using the macro, which takes the kind from GetParam(); this test is for
  // gnome-shell alone and has no parameter.
  auto started = Started<Gnome>("gnome-shell (headless)", GnomeKind::Shell, 800, 600);
  if (!started->Running()) GTEST_SKIP() << "no headless gnome-shell: " << started->Failure();
  Gnome& shell = *started;
  LogindMock& logind = *shell.Logind();
  const std::string c1 = LogindMock::SessionPath("c1");
  WaylandProbe probe(shell.Environment(), "drune-probe", kProbeColour, kProbeWidth, kProbeHeight);
  ASSERT_FALSE(probe.WaitForLine("shown", Millis(10000)).empty()) << probe.Output();
  ASSERT_TRUE(ShowsWholeProbe(shell.ShotWhen(ShowsWholeProbe, Millis(10000))));
  // Compared as an optional, so a shell that gives no answer does not pass for an unlocked one.
  EXPECT_EQ(shell.Locked(), std::optional<bool>(false));
  // Drops what gnome-shell called while it started, so that the one SetLockedHint expected below
  // can only come from this lock.
  ASSERT_TRUE(logind.ClearCalls(c1));

  // What drune will do: ask logind to lock the session.
  DBusConnection client(shell.SystemBus()->Address());
  // The mock answers this call by sending the session's Lock signal. gnome-shell hears it, puts up
  // its shield and reports back to the mock with SetLockedHint(true).
  ASSERT_FALSE(
      client.Call({"org.freedesktop.login1", c1}, "org.freedesktop.login1.Session.Lock").Empty());
  ASSERT_TRUE(shell.WaitForLocked(true, Millis(5000))) << shell.Log();
  // The hint is a call of its own and may come later than the locked state, so it is waited for
  // before the exact list is compared.
  EXPECT_TRUE(logind.WaitForCalls("SetLockedHint", 1, Millis(5000), c1));
  EXPECT_EQ(logind.Calls("SetLockedHint", c1), Calls{{"true"}});
  // The shield covers the client.
  const Image locked =
      shell.ShotWhen([](const Image& s) { return !ShowsWholeProbe(s); }, Millis(5000));
  // The wait ends as soon as one pixel of the probe is missing; this asks that none is left.
  EXPECT_EQ(ProbePixels(locked), 0);

  // An empty array shows no element type, so the GVariant text has to name it: "@av []" is an
  // empty list of variants.
  ASSERT_TRUE(logind.EmitSignal("org.freedesktop.login1.Session", "Unlock", "", "@av []", c1));
  EXPECT_TRUE(shell.WaitForLocked(false, Millis(5000)));
  EXPECT_TRUE(ShowsWholeProbe(shell.ShotWhen(ShowsWholeProbe, Millis(10000))));
}

// -- KDE --

#define START_KWIN_OR_SKIP(var, ...)                       \
  auto var = Started<Kwin>("kwin_wayland", ##__VA_ARGS__); \
  if (!var->Running()) GTEST_SKIP() << "no kwin_wayland: " << var->Failure()

TEST(KwinFixture, ShowsAClientAndPassesItKeysAndThePointer) {
  START_KWIN_OR_SKIP(kwin, 800, 600);
  WaylandProbe probe(kwin->Environment(), "drune-probe", kProbeColour, kProbeWidth, kProbeHeight);
  ASSERT_TRUE(probe.Started());
  ASSERT_FALSE(probe.WaitForLine("shown", Millis(10000)).empty()) << probe.Output();
  // Its output says it is -1 mm across (as drune must cope with).
  EXPECT_EQ(probe.WaitForLine("output ", Millis(5000)), "output -1 -1 800 600") << probe.Output();
  const Image shot = kwin->ShotWhen(ShowsWholeProbe, Millis(10000));
  ASSERT_EQ(shot.width, 800);
  const Area at = Box(shot, kProbeColour);
  ASSERT_EQ(ProbePixels(shot), kProbeWidth * kProbeHeight) << "the probe is not shown whole";

  ASSERT_TRUE(kwin->MovePointer(at.left + 30, at.top + 20));
  EXPECT_FALSE(PointerAt(probe, 30, 20).empty()) << probe.Output();
  ASSERT_TRUE(kwin->MovePointer(at.left + 40, at.top + 25));
  EXPECT_FALSE(PointerAt(probe, 40, 25).empty()) << probe.Output();
  // Here the button goes by X's number, 1 for the left one, and the key below by its name; the
  // client still gets Linux's codes, 272 and 30.
  ASSERT_TRUE(kwin->Click(1));
  EXPECT_EQ(probe.WaitForLine("button", Millis(5000)), "button 272 pressed") << probe.Output();
  EXPECT_EQ(probe.WaitForLine("button", Millis(5000)), "button 272 released");

  ASSERT_FALSE(probe.WaitForLine("keyboard enter", Millis(5000)).empty()) << probe.Output();
  ASSERT_TRUE(kwin->Key("a"));
  EXPECT_EQ(probe.WaitForLine("key ", Millis(5000)), "key 30 pressed") << probe.Output();
  EXPECT_EQ(probe.WaitForLine("key ", Millis(5000)), "key 30 released");
}

TEST(KwinFixture, LocksOnLogindsLockAndTellsLogind) {
  START_KWIN_OR_SKIP(kwin, 640, 480);
  LogindMock& logind = *kwin->Logind();
  const std::string session = Kwin::SessionPath();
  // KDE's locker asked for its session (and took a sleep inhibitor).
  EXPECT_EQ(logind.Calls("GetSession"), Calls{{"auto"}});
  WaylandProbe probe(kwin->Environment(), "drune-probe", kProbeColour, kProbeWidth, kProbeHeight);
  ASSERT_FALSE(probe.WaitForLine("shown", Millis(10000)).empty()) << probe.Output();
  ASSERT_TRUE(ShowsWholeProbe(kwin->ShotWhen(ShowsWholeProbe, Millis(10000))));
  EXPECT_EQ(kwin->Locked(), std::optional<bool>(false));

  // The signal is sent straight from the mock, without a Lock call. Nothing was cleared before, so
  // the single "true" expected below also shows that KWin had set no hint while it started.
  ASSERT_TRUE(logind.EmitSignal("org.freedesktop.login1.Session", "Lock", "", "@av []", session));
  EXPECT_TRUE(logind.WaitForCalls("SetLockedHint", 1, Millis(5000), session)) << kwin->Log();
  EXPECT_EQ(logind.Calls("SetLockedHint", session), Calls{{"true"}});
  // The hint and the locker's own answer come by different ways, so having seen the first does not
  // settle the second, and it is polled.
  EXPECT_TRUE(WaitUntil([&] { return kwin->Locked() == std::optional<bool>(true); }, Millis(5000)));
  // Without Plasma's greeter it covers everything with a notice of its own.
  const Image locked =
      kwin->ShotWhen([](const Image& s) { return !ShowsWholeProbe(s); }, Millis(5000));
  EXPECT_EQ(ProbePixels(locked), 0);

  ASSERT_TRUE(logind.EmitSignal("org.freedesktop.login1.Session", "Unlock", "", "@av []", session));
  EXPECT_TRUE(
      WaitUntil([&] { return kwin->Locked() == std::optional<bool>(false); }, Millis(5000)));
  EXPECT_TRUE(ShowsWholeProbe(kwin->ShotWhen(ShowsWholeProbe, Millis(10000))));
}

TEST(KwinFixture, InstancesArePrivate) {
  START_KWIN_OR_SKIP(a, 320, 240);
  // A plain object will do, as this instance lives to the end of the test; the other is held by
  // pointer so that it can be ended before it.
  Kwin b(640, 480);
  ASSERT_TRUE(b.Running()) << b.Failure();
  EXPECT_NE(a->X().Display(), b.X().Display());
  EXPECT_NE(a->RuntimeDir(), b.RuntimeDir());
  EXPECT_EQ(a->Shot().width, 320);
  EXPECT_EQ(b.Shot().width, 640);
  const std::filesystem::path dir = a->RuntimeDir();
  // Ends the first instance with its private directory, while the second must go on running.
  a.reset();
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_TRUE(b.Running());
}

}  // namespace
}  // namespace drune::testing
