// drune on a real X display (a private Xvfb): what the saver shows, how it
// sits among other windows, and that real keyboard and mouse input through
// the X server drives it, the password prompt and the configuration dialog.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "real_screen.h"
#include "support/image_checks.h"

namespace drune::xvfb_e2e {
namespace {

TEST_F(RealScreen, SaverCoversTheScreenWithTheTilesOfATickAndStaysOnTop) {
  // An ordinary window at the origin, there before the saver.
  Child other({"xmessage", "-geometry", "+0+0", "an ordinary window"}, {"DISPLAY=" + X().Display()});
  const std::optional<bool> cursorBefore = CursorVisible(X());

  auto drune = StartDrune("/s", /*traceGdi=*/true);
  ASSERT_TRUE(WaitForTrace(trace_, " blt ", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));
  std::this_thread::sleep_for(Millis(1000));

  // The saver's window: the whole screen from 0,0, override-redirect (no
  // window manager may decorate or move it), no border, top of the stack.
  TopWindow top = FullScreenWindow(X(), kWidth, kHeight);
  ASSERT_NE(top.id, 0u) << X().Output("xwininfo -root -children");
  EXPECT_TRUE(top.topOfStack) << X().Output("xwininfo -root -children");
  EXPECT_TRUE(top.overrideRedirect);
  EXPECT_EQ(top.borderWidth, 0);

  // Raised above it, the ordinary window goes back under the saver.
  const unsigned long otherId = std::strtoul(
      X().Output("xdotool search --classname xmessage 2>/dev/null").c_str(), nullptr, 10);
  ASSERT_NE(otherId, 0u);
  Xdotool("windowraise " + std::to_string(otherId));
  std::this_thread::sleep_for(Millis(600));
  top = FullScreenWindow(X(), kWidth, kHeight);
  EXPECT_TRUE(top.topOfStack) << X().Output("xwininfo -root -children");

  // No cursor: the image of the pointer's cursor over the saver is blank.
  if (cursorBefore) {
    EXPECT_TRUE(*cursorBefore) << "the root window's cursor should show before the saver";
    EXPECT_EQ(CursorVisible(X()), std::optional<bool>(false));
  } else {
    std::printf("note: the cursor image cannot be read (no XFIXES); not checked\n");
  }

  // A frame of the screen, with drune held still so that no present is half made.
  drune->Signal(SIGSTOP);
  const Image screen = ScreenShot(X(), kWidth, kHeight);
  drune->Signal(SIGCONT);
  ASSERT_FALSE(screen.Empty());

  // The picture repeats with the edge of a tile, across and down.
  const int edge = TilePeriod(screen, Whole(screen));
  ASSERT_NE(edge, 0) << "the screen is not a grid of equal tiles";

  // The trace has a tick with tiles of that edge, one of them centred.
  const auto lines = ReadLines(trace_);
  const std::string size = " w=" + std::to_string(edge) + " h=" + std::to_string(edge);
  bool drawn = false, centred = false;
  for (const auto& line : lines) {
    if (line.find(" blt ") == std::string::npos || line.find(size) == std::string::npos) continue;
    drawn = true;
    centred = centred || (std::stoi(Field(line, "x")) == kWidth / 2 - edge / 2 &&
                          std::stoi(Field(line, "y")) == kHeight / 2 - edge / 2);
  }
  EXPECT_TRUE(drawn) << "no tick drew tiles of edge " << edge;
  EXPECT_TRUE(centred);

  // Pixel for pixel the headless platform's drawing of the tick with that
  // edge (the first one: edges grow by 2 from 70 on tick 1).
  const int tick = (edge - 70) / 2 + 1;
  const Image headless = HeadlessRun("/s", "wait " + std::to_string(10 * tick)).screen;
  ASSERT_FALSE(headless.Empty());
  EXPECT_EQ(Differences(screen, headless, {0, 0, kWidth, kHeight}), 0);
}

struct InputCase {
  const char* name;
  std::vector<const char*> steps;  // xdotool commands; all but the last must not close
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class RealInput : public RealScreen, public ::testing::WithParamInterface<InputCase> {};

TEST_P(RealInput, ClosesTheSaverWithExitZero) {
  auto drune = StartDrune("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));
  std::this_thread::sleep_for(Millis(200));
  const auto& steps = GetParam().steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Xdotool(steps[i]);
    if (i + 1 < steps.size()) {
      EXPECT_FALSE(drune->Wait(Millis(300)).has_value()) << "closed after: " << steps[i];
    }
  }
  EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(0));
  EXPECT_NE(ReadFile(trace_).find("exit value=0"), std::string::npos);
}

// The pointer starts at the centre. The first movement only records where
// it is; from there 2 right and 1 down (3 in all) is not enough, 2 and 2 is.
INSTANTIATE_TEST_SUITE_P(
    RealScreen, RealInput,
    ::testing::Values(InputCase{"Key", {"key x"}}, InputCase{"Click", {"click 1"}},
                      InputCase{"Movement",
                                {"mousemove 300 300", "mousemove 302 301", "mousemove 302 302"}}),
    [](const ::testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

TEST_F(RealScreen, ProtectedSaverClosesOnlyAfterThePasswordIsTyped) {
  fs::create_directories(windir_);
  WriteFile(windir_ / "CONTROL.INI",
            "[ScreenSaver.Drune!]\nPWProtected=1\nPassword=" + StoredForm("secret") + "\n");
  auto drune = StartDrune("/s");
  ASSERT_TRUE(WaitForTrace(trace_, "timer-set", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));

  Xdotool("key x");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2001", *drune, kEndTimeout));

  // The prompt is on the real screen as the headless platform draws it, but
  // for the password field, whose caret blinks (once its first present is there).
  const Headless headless = HeadlessRun("/s", "key X\nwait 50");
  const auto prompt = DumpedRect(headless.dump, {"template=2001"});
  const auto field = DumpedRect(headless.dump, {"class=\"EDIT\""});
  ASSERT_TRUE(prompt && field);
  ASSERT_FALSE(headless.screen.Empty());
  const Rect r = *prompt;
  const Rect f = *field;
  auto differences = [&](const Image& screen) {
    return Differences(screen, headless.screen, {r.left, r.top, r.right, f.top}) +
           Differences(screen, headless.screen, {r.left, f.bottom, r.right, r.bottom}) +
           Differences(screen, headless.screen, {r.left, f.top, f.left, f.bottom}) +
           Differences(screen, headless.screen, {f.right, f.top, r.right, f.bottom});
  };
  const Image screen = ScreenShotWhen(
      X(), kWidth, kHeight, [&](const Image& shot) { return differences(shot) == 0; },
      Millis(10000));
  ASSERT_FALSE(screen.Empty());
  EXPECT_EQ(differences(screen), 0);
  EXPECT_TRUE(drune->Running());

  Xdotool("type secret");
  Xdotool("key Return");
  EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(0));
  bool passed = false;
  for (const auto& line : ReadLines(trace_)) {
    passed = passed || (line.find("dialog-end template=2001") != std::string::npos &&
                        line.find("result=1") != std::string::npos);
    EXPECT_EQ(line.find("secret"), std::string::npos) << "typed text in the trace: " << line;
  }
  EXPECT_TRUE(passed) << "the prompt did not end with TRUE";
}

// The visible windows of the display with this exact name (WM_NAME, where
// drune's titles are in ISO 8859-1: "Drune! - Configuration").
std::vector<unsigned long> WindowsNamed(const Xvfb& x, const std::string& name) {
  std::vector<unsigned long> ids;
  std::istringstream in(x.Output("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null"));
  for (unsigned long id = 0; in >> id;) ids.push_back(id);
  return ids;
}

// A window's place and size on the screen, and whether a window manager may manage it.
struct Placed {
  Rect rect;
  bool overrideRedirect = true;
};
Placed Placement(const Xvfb& x, unsigned long id) {
  const std::string info = x.Output("xwininfo -id " + std::to_string(id));
  auto number = [&](const std::string& label) {
    const auto at = info.find(label);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
  };
  const int left = number("Absolute upper-left X:"), top = number("Absolute upper-left Y:");
  return {{left, top, left + number("Width:"), top + number("Height:")},
          info.find("Override Redirect State: yes") != std::string::npos};
}

TEST_F(RealScreen, ConfigurationSetsANewPasswordThroughRealInput) {
  auto drune = StartDrune("/c");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));

  // Focus starts on OK; Tab passes the disabled "Change Password" to
  // "Use Password", Space checks it, Shift+Tab goes back to the button that
  // is now enabled, and Space opens the change-password dialog.
  Xdotool("key Tab space shift+Tab space");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2000", *drune, kEndTimeout));
  // With no stored password the focus is on the new field.
  Xdotool("type hunter2");
  Xdotool("key Tab");
  Xdotool("type hunter2");
  Xdotool("key Return");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-end template=2000", *drune, kEndTimeout));

  // OK, by the mouse: where the headless platform places it in the dialog,
  // in the dialog's window on the display.
  const auto ok = DumpedRect(HeadlessRun("/c", "").dump, {"class=\"BUTTON\" id=1 "});
  const auto dialog = DumpedRect(ReadLines(trace_), {"create ", "class=\"#32770\""});
  const std::vector<unsigned long> config = WindowsNamed(X(), "Drune! - Configuration");
  ASSERT_TRUE(ok.has_value() && dialog.has_value());
  ASSERT_EQ(config.size(), 1u);
  const Rect placed = Placement(X(), config[0]).rect;
  Xdotool("mousemove " + std::to_string(placed.left - dialog->left + (ok->left + ok->right) / 2) +
          " " + std::to_string(placed.top - dialog->top + (ok->top + ok->bottom) / 2) + " click 1");
  EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(1));

  const std::string ini = ReadFile(windir_ / "CONTROL.INI");
  EXPECT_NE(ini.find("PWProtected=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Password=" + StoredForm("hunter2") + "\n"), std::string::npos) << ini;
}

// On a desktop the configuration dialog is a window of its own: the dialog's
// size, centred, one a window manager manages; nothing else of the screen is
// shown. The dialogs it opens are windows of their own over it, closed by
// their window's close button.
TEST_F(RealScreen, ConfigurationIsAWindowOfItsOwnAndSoAreItsDialogs) {
  auto drune = StartDrune("/c");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));
  const auto dialog = DumpedRect(ReadLines(trace_), {"create ", "class=\"#32770\""});
  ASSERT_TRUE(dialog.has_value());
  const int width = dialog->Width(), height = dialog->Height();

  const std::vector<unsigned long> config = WindowsNamed(X(), "Drune! - Configuration");
  ASSERT_EQ(config.size(), 1u) << X().Output("xwininfo -root -children");
  const Placed placed = Placement(X(), config[0]);
  EXPECT_EQ(placed.rect.Width(), width);
  EXPECT_EQ(placed.rect.Height(), height);
  EXPECT_NEAR(placed.rect.left + placed.rect.Width() / 2.0, kWidth / 2.0, 1.0);
  EXPECT_NEAR(placed.rect.top + placed.rect.Height() / 2.0, kHeight / 2.0, 1.0);
  EXPECT_FALSE(placed.overrideRedirect) << "a window manager manages it";
  // Its first present: the dialog's face is not black.
  const Image screen = ScreenShotWhen(
      X(), kWidth, kHeight,
      [&](const Image& shot) {
        return shot.At(placed.rect.left + placed.rect.Width() / 2,
                       placed.rect.top + placed.rect.Height() / 2) != 0;
      },
      Millis(10000));
  ASSERT_FALSE(screen.Empty());
  int outside = 0, inside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool in = placed.rect.Contains(x, y);
      (in ? inside : outside) += screen.At(x, y) != 0 ? 1 : 0;
    }
  EXPECT_EQ(outside, 0) << "no backdrop around the dialog";
  EXPECT_GT(inside, placed.rect.Width() * placed.rect.Height() / 2) << "the dialog is drawn";

  Xdotool("key Tab space shift+Tab space");  // "Use Password", then "Change Password"
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2000", *drune, kEndTimeout));
  std::vector<unsigned long> nested;
  for (int i = 0; i < 50 && nested.empty(); ++i) {
    nested = WindowsNamed(X(), "Drune! - Change Password");
    if (nested.empty()) std::this_thread::sleep_for(Millis(50));
  }
  ASSERT_EQ(nested.size(), 1u);
  char owner[24];
  std::snprintf(owner, sizeof owner, "0x%lx", config[0]);
  EXPECT_NE(X().Output("xprop -id " + std::to_string(nested[0]) + " WM_TRANSIENT_FOR").find(owner),
            std::string::npos)
      << "the nested dialog is the dialog of the configuration's window";
  ASSERT_EQ(X().Run(std::string(DRUNE_X_CLIENT) + " close " + std::to_string(nested[0])), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-end template=2000", *drune, kEndTimeout));
  EXPECT_TRUE(WaitUntilFocused(*drune)) << "the keyboard focus goes back to the configuration";
  Xdotool("key shift+Tab Return");  // from "Change Password" back to OK, and OK
  EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(1));
}

// The display's Xft.dpi setting scales the dialogs' text, and the dialogs with it.
TEST_F(RealScreen, DialogsFollowTheDisplaysDpi) {
  auto dialogWidth = [&]() -> int {
    fs::remove(trace_);
    auto drune = StartDrune("/c");
    EXPECT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStartTimeout));
    EXPECT_TRUE(WaitUntilFocused(*drune));
    const auto rect = DumpedRect(ReadLines(trace_), {"create ", "class=\"#32770\""});
    Xdotool("key Return");  // OK ends the configuration
    EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(1));
    return rect ? rect->right - rect->left : 0;
  };
  ASSERT_EQ(X().Run("xrdb -remove"), 0);
  const int at96 = dialogWidth();
  ASSERT_GT(at96, 0);
  const fs::path resources = dir_.Path() / "resources";
  WriteFile(resources, "Xft.dpi: 192\n");
  ASSERT_EQ(X().Run("xrdb -merge " + resources.string()), 0);
  const int at192 = dialogWidth();
  X().Run("xrdb -remove");
  // Twice the density: about twice the width (text scales by whole pixels).
  EXPECT_GT(at192, at96 * 17 / 10) << at96 << " -> " << at192;
  EXPECT_LT(at192, at96 * 23 / 10) << at96 << " -> " << at192;
}

}  // namespace
}  // namespace drune::xvfb_e2e
