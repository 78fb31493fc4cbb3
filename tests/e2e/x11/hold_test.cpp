// The protected saver on a real X display holds against other clients of the
// same display: their close requests, an unmap, a window of theirs that takes
// the keyboard focus again and again, and one raised above it again and
// again. Only the password passes it. A grab another client holds before the
// saver starts keeps a protected saver from running; an unprotected one says
// so and runs on.
#include <gtest/gtest.h>

#include <functional>

#include "real_screen.h"

namespace drune::xvfb_e2e {
namespace {

class Held : public RealScreen {
 protected:
  void Protect(const std::string& password) {
    fs::create_directories(windir_);
    WriteFile(windir_ / "CONTROL.INI",
              "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + StoredForm(password) + "\n");
  }

  // Another client holding a grab (x_client hold MS WHAT) from before the saver starts.
  std::unique_ptr<Child> HoldBefore(const std::string& what, int ms) {
    const fs::path said = dir_.Path() / "holder.txt";
    auto holder = std::make_unique<Child>(
        std::vector<std::string>{DRUNE_X_CLIENT, "hold", std::to_string(ms), what},
        std::vector<std::string>{"DISPLAY=" + X().Display()}, said);
    EXPECT_TRUE(WaitForTrace(said, "held", *holder, kStartTimeout)) << "the other client took no grab";
    return holder;
  }
  // drune's lines on standard error that tell of the refused grabs.
  std::vector<std::string> RefusalLines() {
    std::vector<std::string> lines;
    for (const auto& line : ReadLines(log_))
      if (line.find("refused") != std::string::npos) lines.push_back(line);
    return lines;
  }

  int XClient(const std::string& arguments) {
    return X().Run(std::string(DRUNE_X_CLIENT) + " " + arguments);
  }
  // Whether another client finds the keyboard grabbed.
  bool KeyboardHeld() {
    return X().Output(std::string(DRUNE_X_CLIENT) + " grab").rfind("held", 0) == 0;
  }
  bool Eventually(const std::function<bool()>& what, Child& child) {
    const auto end = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < end && child.Running()) {
      if (what()) return true;
      std::this_thread::sleep_for(Millis(20));
    }
    return false;
  }

  // The password typed at the prompt passes the saver: exit 0, the prompt
  // having said TRUE.
  void PassWith(const std::string& password, Child& drune) {
    Xdotool("type " + password);
    Xdotool("key Return");
    EXPECT_EQ(drune.Wait(kEndTimeout), std::optional<int>(0));
    bool passed = false;
    for (const auto& line : ReadLines(trace_))
      passed = passed || (line.find("dialog-end template=2001") != std::string::npos &&
                          line.find("result=1") != std::string::npos);
    EXPECT_TRUE(passed) << "the prompt did not end with TRUE";
  }

  bool OpenPrompt(Child& drune) {
    Xdotool("key x");
    return WaitForTrace(trace_, "dialog-open template=2001", drune, kEndTimeout);
  }
};

struct CloseCase {
  const char* name;
  bool promptUp;  // the requests come while the prompt asks
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class HeldCloseRequests : public Held, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(HeldCloseRequests, NeverEndTheProtectedSaver) {
  Protect("secret");
  auto drune = StartDrune("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));
  const unsigned long id = FullScreenWindow(X(), kWidth, kHeight).id;
  ASSERT_NE(id, 0u);
  if (GetParam().promptUp) {
    ASSERT_TRUE(OpenPrompt(*drune));
  }

  // A window manager's close button, pressed three times by another client.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(XClient("close " + std::to_string(id)), 0);
  EXPECT_FALSE(drune->Wait(Millis(1000)).has_value()) << "a close request ended the saver";
  EXPECT_EQ(ReadFile(trace_).find(" exit "), std::string::npos);

  if (!GetParam().promptUp) {
    ASSERT_TRUE(OpenPrompt(*drune));
  }
  PassWith("secret", *drune);
}

INSTANTIATE_TEST_SUITE_P(Held, HeldCloseRequests,
                         ::testing::Values(CloseCase{"BeforeThePrompt", false},
                                           CloseCase{"WhileThePromptAsks", true}),
                         [](const auto& p) { return std::string(p.param.name); });

struct AttackCase {
  const char* name;
  bool unmap;  // another client unmaps the saver's window as well
};

void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.name; }

class HeldInput : public Held, public ::testing::WithParamInterface<AttackCase> {};

TEST_P(HeldInput, NoKeyReachesAWindowThatTakesTheFocus) {
  Protect("secret");
  // Another client's window, which takes the focus again and again and logs
  // every key it receives. Before the saver it receives keys.
  const fs::path keys = dir_.Path() / "keys.txt";
  Child logger({DRUNE_X_CLIENT, "keylog", keys.string()}, {"DISPLAY=" + X().Display()});
  ASSERT_TRUE(WaitForTrace(keys, "ready", logger, kStartTimeout));
  Xdotool("key q");
  ASSERT_TRUE(WaitForTrace(keys, "key q", logger, kStartTimeout));

  auto drune = StartDrune("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStartTimeout));
  ASSERT_TRUE(Eventually([&] { return KeyboardHeld(); }, *drune)) << "the saver took no grab";
  if (GetParam().unmap) {
    const unsigned long id = FullScreenWindow(X(), kWidth, kHeight).id;
    ASSERT_NE(id, 0u);
    ASSERT_EQ(XClient("unmap " + std::to_string(id)), 0);
    // Mapped again at once, on top of the stack, with the grab.
    EXPECT_TRUE(Eventually(
        [&] {
          return X().Output("xwininfo -id " + std::to_string(id)).find("IsViewable") !=
                 std::string::npos;
        },
        *drune));
    EXPECT_TRUE(Eventually([&] { return FullScreenWindow(X(), kWidth, kHeight).topOfStack; },
                           *drune));
    EXPECT_TRUE(KeyboardHeld());
  }

  ASSERT_TRUE(OpenPrompt(*drune));
  PassWith("secret", *drune);
  std::vector<std::string> received;
  for (const auto& line : ReadLines(keys))
    if (line.rfind("key ", 0) == 0) received.push_back(line);
  EXPECT_EQ(received, std::vector<std::string>{"key q"}) << "keys reached the other window";
}

INSTANTIATE_TEST_SUITE_P(Held, HeldInput,
                         ::testing::Values(AttackCase{"FocusTakenAway", false},
                                           AttackCase{"FocusTakenAwayAndUnmapped", true}),
                         [](const auto& p) { return std::string(p.param.name); });

struct RefusedCase {
  const char* name;
  const char* held;                  // what the other client holds (x_client hold)
  std::vector<const char*> causes;  // what the line says
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class HeldByAnother : public Held, public ::testing::WithParamInterface<RefusedCase> {};

// A protected saver that cannot take the grabs within a second says which and
// why in one line, and ends with status 4 rather than run without the input.
TEST_P(HeldByAnother, TheProtectedSaverSaysWhyAndEnds) {
  Protect("secret");
  const auto holder = HoldBefore(GetParam().held, 20000);
  auto drune = StartDrune("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStartTimeout));
  EXPECT_EQ(drune->Wait(Millis(2000)), std::optional<int>(4)) << "not ended within two seconds";
  const std::vector<std::string> lines = RefusalLines();
  ASSERT_EQ(lines.size(), 1u) << ReadFile(log_);
  for (const char* cause : GetParam().causes)
    EXPECT_NE(lines[0].find(cause), std::string::npos) << cause << " in: " << lines[0];
  EXPECT_NE(lines[0].find("cannot lock"), std::string::npos) << lines[0];
  EXPECT_TRUE(holder->Running()) << "the other client lost its grab";
}

INSTANTIATE_TEST_SUITE_P(
    Held, HeldByAnother,
    ::testing::Values(
        RefusedCase{"Keyboard", "keyboard", {"keyboard grab (AlreadyGrabbed"}},
        RefusedCase{"Pointer", "pointer", {"pointer grab (AlreadyGrabbed"}},
        RefusedCase{"KeyboardFrozenByThePointers",
                    "frozen",
                    {"keyboard grab (GrabFrozen", "pointer grab (AlreadyGrabbed"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Unprotected, the saver says so once and runs on, and takes the grab once the
// other client lets go.
TEST_F(Held, WithoutProtectionTheSaverSaysSoOnceAndTakesTheGrabLater) {
  const auto holder = HoldBefore("keyboard", 3000);
  auto drune = StartDrune("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStartTimeout));
  EXPECT_TRUE(WaitForTrace(log_, "keyboard grab (AlreadyGrabbed", *drune, Millis(2000)))
      << "not said within two seconds";
  EXPECT_EQ(holder->Wait(Millis(5000)), std::optional<int>(0));
  ASSERT_TRUE(Eventually([&] { return KeyboardHeld(); }, *drune)) << "the saver took no grab";
  EXPECT_EQ(RefusalLines().size(), 1u) << ReadFile(log_);
  Xdotool("key x");
  EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(0));
}

// A window of another client raised above the saver is covered again as soon
// as the saver hears of it: twenty raises in a row take the saver's answer
// well within the time its 250 ms timer alone would need for eight of them.
TEST_F(Held, AWindowRaisedAboveIsCoveredAgainAtOnce) {
  Protect("secret");
  auto drune = StartDrune("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStartTimeout));
  ASSERT_TRUE(Eventually([&] { return KeyboardHeld(); }, *drune)) << "the saver took no grab";

  const std::string said =
      X().Output(std::string(DRUNE_X_CLIENT) + " raise 20 300x200+100+100");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(said, m, std::regex(R"(covered 20 in (\d+) ms)"))) << said;
  EXPECT_LT(std::stoi(m[1]), 8 * 250) << said;
  EXPECT_TRUE(FullScreenWindow(X(), kWidth, kHeight).topOfStack);

  ASSERT_TRUE(OpenPrompt(*drune));
  PassWith("secret", *drune);
}

}  // namespace
}  // namespace drune::xvfb_e2e
