// A backend for unit tests: the test sets its clock and queues what happens
// next, input or an action to run the next time the platform has nothing left
// to do (inside a modal loop as well).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "core/backend.h"
#include "drune/win16.h"

namespace drune::platform::testing {

// What the test hands the backend: input to deliver, or something to do the
// next time the platform has nothing left to do (inside a modal loop as well).
struct Step {
  std::optional<InputEvent> event;
  std::function<void()> action;
  std::optional<std::uint32_t> at;  // held until the clock reaches this time
};

class FakeBackend : public Backend, public FrameTarget {
 public:
  int ScreenWidth() const override { return width; }
  int ScreenHeight() const override { return height; }
  std::uint32_t Now() const override { return now; }

  // Queued steps first; else the clock jumps to the deadline (and `lateBy`
  // past it, as a late real clock does). Nothing left to happen, or the clock
  // past `limit`: the run ends. A deadline already reached is a poll: it
  // hands out input that is already there and nothing else.
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  FrameTarget& Frames() override { return *this; }
  void Present(const Surface&, std::span<const Rect> changed) override {
    presented.insert(presented.end(), changed.begin(), changed.end());
  }
  bool Dark() override { return dark; }
  void Woken() override { ++woken; }
  std::vector<Rect> Monitors() override { return monitors; }
  void ShowCursor(bool shown) override { cursorCalls.push_back(shown); }
  void GrabInput(bool grab) override { grabCalls.push_back(grab); }
  void WarpCursor(int x, int y) override { warps.push_back({x, y}); }
  void Beep() override { ++beeps; }
  void Resize(int w, int h) override {
    width = w;
    height = h;
  }
  bool ShowsTopLevels() const override { return true; }
  void TopLevels(std::span<const TopLevelWindow> windows) override {
    topLevels.emplace_back(windows.begin(), windows.end());
  }

  int width = 320;
  int height = 240;
  std::uint32_t now = 0;
  std::uint32_t lateBy = 0;
  std::uint32_t limit = 10000;
  std::deque<Step> steps;
  int waits = 0;
  std::vector<bool> cursorCalls;
  std::vector<bool> grabCalls;
  std::vector<Point> warps;
  int beeps = 0;
  std::vector<Rect> presented;  // every rectangle handed to Present, in order
  bool dark = false;            // the display shows nothing
  int woken = 0;                // input told the display
  std::vector<Rect> monitors;   // none: one monitor, the whole screen
  std::vector<std::vector<TopLevelWindow>> topLevels;  // each list the platform told
};

// ---- input steps
inline Step Ev(InputEvent e) { return Step{e, {}, {}}; }
inline Step Do(std::function<void()> f) { return Step{std::nullopt, std::move(f), {}}; }
// Lets time run to `ms` before the next step.
inline Step At(std::uint32_t ms) { return Step{std::nullopt, {}, ms}; }
inline Step Down(WORD vk, std::uint8_t ch = 0) {
  InputEvent e;
  e.kind = InputEvent::Kind::KeyDown;
  e.vk = vk;
  e.ch = ch;
  return Ev(e);
}
inline Step Up(WORD vk) {
  InputEvent e;
  e.kind = InputEvent::Kind::KeyUp;
  e.vk = vk;
  return Ev(e);
}
// A character from the display's text input (0: one Windows-1252 cannot hold).
inline Step Text(std::uint8_t ch) {
  InputEvent e;
  e.kind = InputEvent::Kind::Char;
  e.ch = ch;
  return Ev(e);
}
// The display asks to close the screen.
inline Step CloseRequest() {
  InputEvent e;
  e.kind = InputEvent::Kind::Quit;
  return Ev(e);
}
inline Step Move(int x, int y) {
  InputEvent e;
  e.kind = InputEvent::Kind::MouseMove;
  e.x = x;
  e.y = y;
  return Ev(e);
}
inline Step Button(bool down, int x, int y, int button = 0) {
  InputEvent e;
  e.kind = down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
  e.button = button;
  e.x = x;
  e.y = y;
  return Ev(e);
}
inline Step App(bool active) {
  InputEvent e;
  e.kind = active ? InputEvent::Kind::AppActivate : InputEvent::Kind::AppDeactivate;
  return Ev(e);
}
// A key pressed and released, with the modifiers held around it.
inline std::vector<Step> Key(WORD vk, std::uint8_t ch = 0, std::initializer_list<WORD> mods = {}) {
  std::vector<Step> s;
  for (WORD m : mods) s.push_back(Down(m));
  s.push_back(Down(vk, ch));
  s.push_back(Up(vk));
  for (auto it = std::rbegin(mods); it != std::rend(mods); ++it) s.push_back(Up(*it));
  return s;
}

}  // namespace drune::platform::testing
