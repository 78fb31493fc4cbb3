// The private buses of the desktop fixtures: logind's mock answers, records
// and signals; a plain mock takes methods and properties; buses are private.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/dbus.h"

namespace drune::testing {
namespace {

// -- the private buses --

TEST(PrivateBus, LogindMockAnswersRecordsAndSignals) {
  // The bus is declared before the mock and the client, so it is destroyed last and outlives both.
  DBusDaemon system(BusKind::System);
  ASSERT_TRUE(system.Running()) << system.Failure();
  LogindMock logind(system);
  ASSERT_TRUE(logind.Running()) << logind.Failure();
  const std::string c1 = logind.AddSession("c1", 1000, "someone");
  ASSERT_EQ(c1, "/org/freedesktop/login1/session/c1");
  // Makes the mock's GetSessionByPID answer with c1, which the call below checks using this test's
  // own process id.
  ASSERT_TRUE(logind.SetSessionForPids("c1"));
  EXPECT_TRUE(logind.AddSession("c1", 1000, "someone").empty()) << "a session made twice";

  // A client of the bus, as drune will be.
  DBusConnection client(system.Address());
  ASSERT_TRUE(client.Connected()) << client.Error();
  const DBusObject manager = {"org.freedesktop.login1", "/org/freedesktop/login1"};
  // Arguments and replies are in GVariant text form, where a tuple of one keeps its trailing
  // comma, as in "(123,)". The "(u)" states the argument's type, since a bare number would be read
  // as a signed integer.
  EXPECT_EQ(client.Call(manager, "org.freedesktop.login1.Manager.GetSessionByPID",
                        "(" + std::to_string(getpid()) + ",)", "(u)")
                .Text(),
            "('" + c1 + "',)");
  EXPECT_EQ(client.Get({manager.name, c1}, "org.freedesktop.login1.Session", "Id").String(), "c1");

  // Calls are recorded; a session's Lock call comes back as its Lock signal.
  client.Watch("org.freedesktop.login1.Session.Lock", c1);
  client.Watch("org.freedesktop.login1.Manager.PrepareForSleep");
  // A method without a result still replies with an empty tuple; Empty() is true only when the
  // call failed.
  EXPECT_FALSE(client.Call({manager.name, c1}, "org.freedesktop.login1.Session.Lock").Empty())
      << client.Error();
  EXPECT_FALSE(
      client.Call({manager.name, c1}, "org.freedesktop.login1.Session.SetLockedHint", "(true,)")
          .Empty());
  // A record lists the arguments the mock received, each boxed as a variant: "[]" for none,
  // "[<true>]" for one boolean.
  EXPECT_EQ(logind.Calls("Lock", c1), std::vector<std::string>{"[]"});
  EXPECT_EQ(logind.Calls("SetLockedHint", c1), std::vector<std::string>{"[<true>]"});
  // The call has to change the session's property as well as be recorded.
  EXPECT_TRUE(client.Get({manager.name, c1}, "org.freedesktop.login1.Session", "LockedHint").Bool());
  const auto lock = client.NextSignal("org.freedesktop.login1.Session.Lock", Millis(5000));
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->path, c1);

  // Signals from the test; cleared calls are gone.
  ASSERT_TRUE(logind.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]"));
  const auto sleep = client.NextSignal("org.freedesktop.login1.Manager.PrepareForSleep", Millis(5000));
  ASSERT_TRUE(sleep);
  EXPECT_EQ(sleep->args.Text(), "(true,)");
  // The Lock signal was already taken above, so a second one would be a duplicate. A passing run
  // waits out the full time, which is why it is short.
  EXPECT_FALSE(client.NextSignal("org.freedesktop.login1.Session.Lock", Millis(100)))
      << "one call, one signal";
  ASSERT_TRUE(logind.ClearCalls(c1));
  EXPECT_TRUE(logind.Calls("SetLockedHint", c1).empty());

  // A name nobody owns fails at once, with the bus's reason.
  EXPECT_TRUE(client.Call({"org.freedesktop.PolicyKit1", "/"}, "org.freedesktop.DBus.Peer.Ping")
                  .Empty());
  // Ping belongs to the standard peer interface, not to one service, so the error text is checked
  // to show that the missing owner was the cause.
  EXPECT_NE(client.Error().find("NameHasNoOwner"), std::string::npos) << client.Error();
}

// Unlike the logind mock, this one starts bare: the test gives it a name, a path and an interface,
// then adds what it should answer.
TEST(PrivateBus, PlainMockTakesMethodsAndProperties) {
  DBusDaemon session(BusKind::Session);
  ASSERT_TRUE(session.Running()) << session.Failure();
  DBusMock gdm(session, "org.gnome.DisplayManager", "/org/gnome/DisplayManager/Manager",
               {"org.gnome.DisplayManager", "/org/gnome/DisplayManager/Manager",
                "org.gnome.DisplayManager.Manager"});
  ASSERT_TRUE(gdm.Running()) << gdm.Failure();
  // The value is GVariant text, so the string carries its own quotes; reading it back gives 43.0
  // without them.
  ASSERT_TRUE(gdm.AddProperty("org.gnome.DisplayManager.Manager", "Version", "'43.0'"));
  // The two "i" are the signatures of the argument and the result, and the last text is the body
  // the mock runs: 21 in gives 42 out.
  ASSERT_TRUE(gdm.AddMethod("org.gnome.DisplayManager.Manager", "Twice", "i", "i", "ret = 2 * args[0]"));

  DBusConnection client(session.Address());
  const DBusObject object = {gdm.Name(), gdm.MainPath()};
  EXPECT_EQ(client.Get(object, "org.gnome.DisplayManager.Manager", "Version").String(), "43.0");
  EXPECT_EQ(client.Call(object, "org.gnome.DisplayManager.Manager.Twice", "(21,)").Text(), "(42,)");
  // The record holds the 21 that came in, not the 42 that was returned.
  EXPECT_EQ(gdm.Calls("Twice"), std::vector<std::string>{"[<21>]"});
  // The name goes with the mock.
  EXPECT_TRUE(client.HasOwner(gdm.Name()));
}

TEST(PrivateBus, BusesArePrivate) {
  DBusDaemon a(BusKind::Session), b(BusKind::Session);
  ASSERT_TRUE(a.Running()) << a.Failure();
  ASSERT_TRUE(b.Running()) << b.Failure();
  EXPECT_NE(a.Address(), b.Address());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(a.EnvironmentEntry().rfind("DBUS_SESSION_BUS_ADDRESS=unix:path=", 0), 0u);
  DBusConnection onA(a.Address()), onB(b.Address());
  ASSERT_TRUE(onA.OwnName("org.drune.Probe"));
  EXPECT_FALSE(onB.HasOwner("org.drune.Probe"));
  // A separate connection is needed here, because the first one already owns the name and would
  // not be competing for it.
  DBusConnection second(a.Address());
  EXPECT_FALSE(second.OwnName("org.drune.Probe")) << "a name has one owner";
  const std::filesystem::path dir = a.Dir();
  {
    // This bus ends with the block. Its clean-up must leave the directory of the first bus, still
    // running, in place.
    DBusDaemon system(BusKind::System);
    EXPECT_EQ(system.EnvironmentEntry().rfind("DBUS_SYSTEM_BUS_ADDRESS=unix:path=", 0), 0u);
  }
  EXPECT_TRUE(std::filesystem::exists(dir));
}

TEST(PrivateBus, MissingDaemonSaysSo) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  DBusDaemon bus(BusKind::Session);
  // Restored before the checks, so a failing one cannot leave later tests without their PATH.
  setenv("PATH", path.c_str(), 1);
  // A failed start does not throw; it shows in Running(), with the reason in Failure().
  EXPECT_FALSE(bus.Running());
  EXPECT_NE(bus.Failure().find("cannot run dbus-daemon"), std::string::npos) << bus.Failure();
}

}  // namespace
}  // namespace drune::testing
