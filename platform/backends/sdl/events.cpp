#include "backends/sdl/events.h"

#include <SDL.h>

#include <string_view>

#include "backends/sdl/keys.h"
#include "backends/present/presenter.h"
#include "text/cp1252.h"
#include "text/utf8.h"

namespace drune::platform {

namespace {

char32_t LowerAscii(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

// Whether Alt with the key typed what the key types alone (SDL names a
// character key by that character), or its table character: the chord's own
// letter, not a character of a level that Alt selects.
bool ChordLetter(char32_t typed, SDL_Keycode keycode, std::uint8_t tableCh) {
  // Case is ignored, so Alt+Shift+A, typing 'A', matches the keycode 'a'. A '@' typed with the Q
  // key matches neither side and is left to arrive as text.
  const char32_t t = LowerAscii(typed);
  return t == LowerAscii(static_cast<char32_t>(keycode)) || t == LowerAscii(tableCh);
}

}  // namespace

std::optional<InputEvent> SdlEvents::Key(const SDL_Event& ev) {
  const SdlKey key = MapSdlKey(ev.key.keysym.sym, ev.key.keysym.mod);
  InputEvent out;
  out.kind = ev.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
  out.vk = key.vk;
  // A key's release carries only its vk; characters belong to the press.
  if (ev.type != SDL_KEYDOWN) return out;
  // Control characters ride with their keys; text input brings the others.
  if (key.ch < 0x20) {
    out.ch = key.ch;
    return out;
  }
  if ((ev.key.keysym.mod & KMOD_ALT) == 0) return out;
  // An Alt chord's letter rides with the key, unless the text SDL queued
  // right behind it is another character: then Alt chose a level (AltGr), and
  // that character follows as a Char.
  SDL_Event next;
  // Peeking leaves the event queued, so a text that turns out not to be the chord's letter still
  // reaches Text() in its turn. The range covers all event types because only the event directly
  // behind the key can be its text.
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      next.type == SDL_TEXTINPUT) {
    const std::string_view text(next.text.text);
    std::size_t pos = 0;
    const std::optional<char32_t> typed = DecodeUtf8(text, pos);
    // The text must be exactly one character; a longer or malformed one is not taken as the
    // chord's letter.
    if (!typed || pos != text.size() || !ChordLetter(*typed, ev.key.keysym.sym, key.ch))
      return out;
    // Takes the matched text out of the queue, or the letter would come a second time as a Char.
    // It was at the front, so the first SDL_TEXTINPUT is the one just peeked at.
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
  }
  out.ch = key.ch;
  return out;
}

std::optional<InputEvent> SdlEvents::Text(const char* text) {
  const std::string_view s(text);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::optional<char32_t> cp = DecodeUtf8(s, pos);
    if (!cp) ++pos;  // a malformed byte is a character refused
    // Control characters and DEL are skipped, since Key() has already sent the former with their
    // KeyDown.
    if (cp && (*cp < 0x20 || *cp == 0x7F)) continue;
    const std::optional<std::uint8_t> ch = cp ? UnicodeToCp1252(*cp) : std::nullopt;
    InputEvent c;
    c.kind = InputEvent::Kind::Char;
    // A Char with ch 0 stands for a character that CP1252 lacks or that could not be decoded.
    c.ch = ch.value_or(0);
    pending_.push_back(c);
  }
  // Returns the oldest queued character, which may be left from an earlier text, so the typing
  // order holds.
  return Pending();
}

std::optional<InputEvent> SdlEvents::Pending() {
  if (pending_.empty()) return std::nullopt;
  const InputEvent e = pending_.front();
  pending_.pop_front();
  return e;
}

std::optional<InputEvent> SdlEvents::Keyboard(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return Key(ev);
    case SDL_TEXTINPUT: return Text(ev.text.text);
    default: return std::nullopt;
  }
}

std::uint32_t SdlEvents::MouseWindow(const SDL_Event& ev) {
  return ev.type == SDL_MOUSEMOTION ? ev.motion.windowID : ev.button.windowID;
}

Point SdlEvents::MouseAt(const SDL_Event& ev) {
  return ev.type == SDL_MOUSEMOTION ? Point{ev.motion.x, ev.motion.y}
                                    : Point{ev.button.x, ev.button.y};
}

std::optional<InputEvent> SdlEvents::Mouse(const SDL_Event& ev, Point p) {
  InputEvent out;
  if (ev.type == SDL_MOUSEMOTION) {
    // Moves to the known position are dropped, which also swallows the motion event that follows a
    // warp announced through PointerAt.
    if (lastMouse_ && *lastMouse_ == p) return std::nullopt;
    out.kind = InputEvent::Kind::MouseMove;
  } else {
    switch (ev.button.button) {
      case SDL_BUTTON_LEFT: out.button = 0; break;
      case SDL_BUTTON_RIGHT: out.button = 1; break;
      case SDL_BUTTON_MIDDLE: out.button = 2; break;
      // Other buttons give no input and leave lastMouse_ as it was.
      default: return std::nullopt;
    }
    out.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::ButtonDown
                                              : InputEvent::Kind::ButtonUp;
  }
  // Clicks update the position too, so a motion event to the place of a click is not reported.
  lastMouse_ = p;
  out.x = p.x;
  out.y = p.y;
  return out;
}

std::optional<InputEvent> SdlEvents::Translate(const SDL_Event& ev, Presenter& presenter) {
  InputEvent out;
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      return Keyboard(ev);
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
          presenter.Exposed();
          return std::nullopt;
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = InputEvent::Kind::Quit;
          return out;
        default:
          return std::nullopt;
      }
    case SDL_QUIT:
      out.kind = InputEvent::Kind::Quit;
      return out;
    case SDL_RENDER_DEVICE_RESET:
      presenter.DeviceReset();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace drune::platform
