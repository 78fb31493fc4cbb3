// SDL's events as the platform's input: keys through the keyboard table,
// the characters they type from the display's text input (so from the active
// keyboard layout), mouse positions in screen pixels (reported only when they
// change), the display's close request as Quit.
//
// A key's KeyDown carries the control characters (Enter, Tab, Backspace,
// Escape), and with Alt held the letter of the chord (for WM_SYSCHAR, the
// dialogs' mnemonics); every other character follows as Char events from
// SDL_TEXTINPUT. Alt that types a character of its own (a layout's AltGr:
// '@' for Q on a German layout) gives a Char, not a chord.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "core/backend.h"
#include "gfx/geometry.h"

union SDL_Event;

namespace drune::platform {

class Presenter;

class SdlEvents {
 public:
  // The input of a key, text, close or quit event, if any; window events the
  // presenter must hear go to it. Mouse and focus events are the backend's,
  // which knows its windows. A text of several characters gives the first;
  // the rest wait in Pending().
  std::optional<InputEvent> Translate(const SDL_Event& ev, Presenter& presenter);
  // Characters of a text already read, first to last.
  std::optional<InputEvent> Pending();
  // A key or text event's input; nothing for other events.
  std::optional<InputEvent> Keyboard(const SDL_Event& ev);
  // A mouse motion or button event's input at `p` (screen pixels): a move
  // only when `p` is not where the pointer was known to be.
  std::optional<InputEvent> Mouse(const SDL_Event& ev, Point p);
  // A mouse motion or button event's window, and its position there as SDL reports it.
  static std::uint32_t MouseWindow(const SDL_Event& ev);
  static Point MouseAt(const SDL_Event& ev);

  // The pointer is known to stand at `p` (warped there, or read): no move is reported for it.
  void PointerAt(Point p) { lastMouse_ = p; }

 private:
  std::optional<InputEvent> Key(const SDL_Event& ev);
  std::optional<InputEvent> Text(const char* text);

  std::optional<Point> lastMouse_;
  std::deque<InputEvent> pending_;
};

}  // namespace drune::platform
