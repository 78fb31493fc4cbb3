// Whether an X display shows anything: the server's own screen saver
// (MIT-SCREEN-SAVER) may cover every window, and DPMS may have put the
// monitors into standby, suspend or off. The saver's changes come as events
// on a connection of our own; DPMS has none, so it is asked at most once a
// second, and while it holds the monitors down only once in kDpmsDarkPollMs:
// what lights them is input (the server lights them at any), which asks at
// once (Woken); the rare check catches the rest (`xset dpms force on`, or a
// daemon's window, which gets no input). A screen saver whose window is a
// client's own (an external one, as a saver daemon's may be) shows that
// client's drawing, so it is no blanking.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backends/present/dark_watch.h"

namespace drune::platform {

class X11Blank final : public DarkWatch {
 public:
  // Over the display named `displayName`; null when it cannot be opened.
  static std::unique_ptr<X11Blank> Watch(const std::string& displayName);
  ~X11Blank() override;
  X11Blank(const X11Blank&) = delete;
  X11Blank& operator=(const X11Blank&) = delete;

  // The connection's descriptor: readable when the server's saver changed;
  // -1 once the connection is lost.
  int Fd() const;
  // Whether the display shows nothing now: the news read, DPMS asked again
  // when a second has passed since.
  bool Dark(std::uint32_t now) override;
  // While DPMS keeps the display dark: when to ask it again.
  std::optional<std::uint32_t> DueAt() const override;
  // Input came: DPMS is asked again at the next Dark().
  void Woken(std::uint32_t now) override;
  // The server's own saver window while it covers the screen (as of the last
  // Dark()), 0 otherwise: a window raised over it would show again.
  unsigned long Covering() const;

  // How often DPMS, which sends no events, is asked; and while it keeps the
  // monitors down.
  static constexpr std::uint32_t kDpmsPollMs = 1000;
  static constexpr std::uint32_t kDpmsDarkPollMs = 5000;

 private:
  struct X;
  explicit X11Blank(std::unique_ptr<X> x);
  std::unique_ptr<X> x_;
};

}  // namespace drune::platform
