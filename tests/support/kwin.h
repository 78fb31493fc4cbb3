// KDE's compositor for the Wayland tests: kwin_wayland 5.27 drawn into a
// window of a private Xvfb (its X11 windowed backend), which gives shots of
// what it shows and pointer and keyboard input through xdotool.
//
// The installed binary carries a file capability (cap_sys_resource) that a
// container cannot grant, so a copy without it runs. Each Kwin has its own
// runtime directory, HOME and XDG_CONFIG_HOME (it writes kwinrc and caches),
// its own session bus, and a system bus with logind's mock, whose session
// `auto` is the one KDE's locker asks for: it follows that session's Lock and
// Unlock and its calls (SetLockedHint) are recorded there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/compositor.h"
#include "support/xvfb.h"

namespace drune::testing {

class Kwin : public Compositor {
 public:
  // Starts Xvfb (a free display in [firstDisplay, lastDisplay]) of the
  // output's size, and kwin_wayland in a window that covers it; Running()
  // once it takes clients, its window is mapped and KDE's locker follows
  // logind's session. Clients also get XDG_CURRENT_DESKTOP=KDE and the system
  // bus (the Xvfb is kwin's, not theirs: DISPLAY is empty).
  explicit Kwin(int width = 1280, int height = 720, int firstDisplay = kEndToEndFirstDisplay,
                int lastDisplay = kEndToEndLastDisplay);
  ~Kwin();

  int Width() const { return width_; }
  int Height() const { return height_; }
  const Xvfb& X() const { return x_; }  // the server kwin draws into
  static std::string SessionPath();     // the session `auto`'s object

  // The output as RGB (the Xvfb's screen, which kwin's window covers).
  Image Shot() const;
  Image ShotWhen(const std::function<bool(const Image&)>& ready, Millis timeout) const;

  // xdotool on the Xvfb: the pointer to a point of the output, a button
  // (1 left, 3 right), keys by X keysym name ("a", "Return") or text.
  bool MovePointer(int x, int y) const;
  bool Click(int button = 1) const;
  bool Key(const std::string& keysymName) const;
  bool Type(const std::string& text) const;

  // org.freedesktop.ScreenSaver (KDE's locker, inside kwin): whether it is locked.
  std::optional<bool> Locked();

 private:
  bool Start();
  bool Xdotool(const std::vector<std::string>& args) const;

  int width_, height_;
  Xvfb x_;
};

}  // namespace drune::testing
