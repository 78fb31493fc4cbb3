// The configuration's windows under a window manager (openbox on a private
// Xvfb): each is a window of the program's own, without the manager's frame
// (the platform draws its caption and frame), moved by dragging its own
// caption, never resized or maximised, named, classed and with the module's
// icon; the manager's close requests do what the program promises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "real_screen.h"

namespace drune::xvfb_e2e {
namespace {

constexpr const char* kConfiguration = "Drune! \xE2\x80\x93 Configuration";
constexpr const char* kChangePassword = "Drune! \xE2\x80\x93 Change Password";

class UnderOpenbox : public RealScreen {
 protected:
  void SetUp() override {
    RealScreen::SetUp();
    if (IsSkipped()) return;
    if (std::system("command -v openbox >/dev/null 2>&1 && command -v wmctrl >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "openbox or wmctrl is not installed";
    const fs::path log = dir_.Path() / "openbox.log";
    openbox_ = std::make_unique<Child>(std::vector<std::string>{"openbox"},
                                       std::vector<std::string>{"DISPLAY=" + X().Display()}, log);
    for (int i = 0; i < 100; ++i) {
      if (X().Run("wmctrl -m >/dev/null 2>&1") == 0) return;
      if (!openbox_->Running()) break;
      std::this_thread::sleep_for(Millis(50));
    }
    GTEST_SKIP() << "openbox did not start: " << ReadFile(log);
  }

  // The managed window with exactly this title, as the manager lists it; 0 for none.
  unsigned long Managed(const std::string& title) {
    for (int i = 0; i < 100; ++i) {
      std::istringstream in(X().Output("wmctrl -l 2>/dev/null"));
      for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, desktop, host;
        fields >> id >> desktop >> host;
        std::string rest;
        std::getline(fields, rest);
        if (rest.size() > 1 && rest.substr(1) == title) return std::stoul(id, nullptr, 16);
      }
      std::this_thread::sleep_for(Millis(50));
    }
    return 0;
  }

  std::string Property(unsigned long id, const std::string& name) {
    return X().Output("xprop -id " + std::to_string(id) + " " + name);
  }

  // Where the window stands on the screen.
  std::pair<int, int> Position(unsigned long id) {
    const std::string out = X().Output("xdotool getwindowgeometry " + std::to_string(id));
    const auto at = out.find("Position: ");
    if (at == std::string::npos) return {-1, -1};
    int x = -1, y = -1;
    std::sscanf(out.c_str() + at, "Position: %d,%d", &x, &y);
    return {x, y};
  }

  // The frame, the class, the icon and no way to resize or maximise.
  void ExpectAWindowOfItsOwn(unsigned long id) {
    EXPECT_NE(Property(id, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
        << "the manager adds no frame: " << Property(id, "_NET_FRAME_EXTENTS");
    EXPECT_NE(Property(id, "WM_CLASS").find("\"drune\""), std::string::npos) << Property(id, "WM_CLASS");
    EXPECT_NE(Property(id, "_NET_WM_ICON").find("Icon (32 x 32)"), std::string::npos)
        << "the module's icon";
    const std::string actions = Property(id, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
  }

  std::unique_ptr<Child> openbox_;
};

// The window's own caption moves it by the drag, and the platform follows:
// OK is then clicked where it now stands.
TEST_F(UnderOpenbox, ConfigurationIsAFramelessWindowMovedByItsOwnCaption) {
  auto drune = StartDrune("/c");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));
  const unsigned long id = Managed(kConfiguration);
  ASSERT_NE(id, 0u) << X().Output("wmctrl -l");
  ExpectAWindowOfItsOwn(id);
  EXPECT_NE(Property(id, "WM_NAME").find("\"Drune! - Configuration\""), std::string::npos)
      << Property(id, "WM_NAME");

  const auto [left, top] = Position(id);
  const auto dialog = DumpedRect(ReadLines(trace_), {"create ", "class=\"#32770\""});
  ASSERT_TRUE(dialog.has_value());
  const int grabX = left + dialog->Width() / 2, grabY = top + 10;  // on the caption bar
  // Pauses let the manager take the pointer over before it moves.
  Xdotool("mousemove " + std::to_string(grabX) + " " + std::to_string(grabY) +
          " sleep 0.2 mousedown 1 sleep 0.3 mousemove " + std::to_string(grabX + 40) + " " +
          std::to_string(grabY + 20) + " sleep 0.2 mousemove " + std::to_string(grabX + 100) + " " +
          std::to_string(grabY + 60) + " sleep 0.2 mouseup 1");
  std::pair<int, int> moved;
  for (int i = 0; i < 40; ++i) {
    moved = Position(id);
    if (moved == std::make_pair(left + 100, top + 60)) break;
    std::this_thread::sleep_for(Millis(50));
  }
  EXPECT_EQ(moved, std::make_pair(left + 100, top + 60)) << "from " << left << "," << top;
  EXPECT_TRUE(drune->Running()) << "a press on the caption is no click into the dialog";

  const auto ok = DumpedRect(HeadlessRun("/c", "").dump, {"class=\"BUTTON\" id=1 "});
  ASSERT_TRUE(ok.has_value());
  Xdotool("mousemove " + std::to_string(moved.first - dialog->left + (ok->left + ok->right) / 2) +
          " " + std::to_string(moved.second - dialog->top + (ok->top + ok->bottom) / 2) +
          " sleep 0.2 click 1");
  EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(1));
}

// The manager's close of the configuration asks every window to close; the
// dialog cannot be cancelled, so the second request ends the run with 3,
// whichever way the manager is asked. A nested dialog's close is its own.
TEST_F(UnderOpenbox, TheManagersSecondCloseEndsTheConfigurationWithStatus3) {
  struct Case {
    const char* how;
    std::string first, second;  // the two requests
  };
  const std::string wmctrl = std::string("wmctrl -c '") + kConfiguration + "'";
  const Case cases[] = {
      {"wmctrl twice", wmctrl, wmctrl},
      {"Alt+F4 twice", "xdotool key alt+F4", "xdotool key alt+F4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(trace_);
    auto drune = StartDrune("/c");
    ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStartTimeout));
    ASSERT_TRUE(WaitUntilFocused(*drune));
    ASSERT_NE(Managed(kConfiguration), 0u) << X().Output("wmctrl -l");
    ASSERT_EQ(X().Run(c.first), 0);
    EXPECT_FALSE(drune->Wait(Millis(700)).has_value()) << "the first request leaves it running";
    EXPECT_TRUE(WaitUntilFocused(*drune));
    ASSERT_EQ(X().Run(c.second), 0);
    EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(3));
  }

  fs::remove(trace_);
  auto drune = StartDrune("/c");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));
  Xdotool("key Tab space shift+Tab space");  // "Use Password", then "Change Password"
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2000", *drune, kEndTimeout));
  const unsigned long nested = Managed(kChangePassword);
  ASSERT_NE(nested, 0u) << X().Output("wmctrl -l");
  ExpectAWindowOfItsOwn(nested);
  ASSERT_EQ(X().Run(std::string("wmctrl -c '") + kChangePassword + "'"), 0);
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-end template=2000", *drune, kEndTimeout));
  EXPECT_TRUE(drune->Running()) << "closing the nested dialog leaves the configuration";
  ASSERT_TRUE(WaitUntilFocused(*drune));
  ASSERT_EQ(X().Run(wmctrl), 0);
  EXPECT_FALSE(drune->Wait(Millis(700)).has_value());
  ASSERT_EQ(X().Run(wmctrl), 0);
  EXPECT_EQ(drune->Wait(kEndTimeout), std::optional<int>(3));
}

}  // namespace
}  // namespace drune::xvfb_e2e
