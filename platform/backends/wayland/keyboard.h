// The compositor's keyboard as the platform's input: its keymap compiled by
// libxkbcommon, its modifier state (never guessed from the keys), dead keys
// and compose sequences from the locale's compose table, and key repeat at
// the rate it announces. Plain values in, InputEvents out: no Wayland here.
//
// Virtual keys follow a key's first level in the current layout, as Windows
// did: Shift+1 is still '1', a German layout's Z key is 'Z'. Named keys
// (Enter, arrows, F1-F24, the keypad as Num Lock makes it) by their symbol;
// letters by their character; the digit row, and keys whose character the
// table lacks (a Cyrillic letter), by where they sit on a US keyboard. No two
// character keys of a layout share one; a key left without (German 'ß', whose
// US place is the '-' key's) gives virtual key 0, as unknown keys do in SDL.
//
// Characters as in the SDL path: a KeyDown carries only a control character
// (Enter 13, Tab 9, Backspace 8, Escape 27), or with Alt held the chord's
// letter; every other character follows it as Char events in Windows-1252
// (ch 0: one the set cannot hold). A Ctrl chord types nothing. AltGr (and any
// other level shift) is no Alt: it has virtual key 0, and what it types are
// Chars, so dialogs see no Alt chord for '@' on a German keyboard.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/backend.h"

namespace drune::platform {

class WaylandKeyboard {
 public:
  // The compose table of the locale the environment names (LC_ALL, else
  // LC_CTYPE, else LANG; "C" when none).
  WaylandKeyboard();
  // The compose table of `locale`; its UTF-8 form first, then C.UTF-8, then
  // none (dead keys then type nothing).
  explicit WaylandKeyboard(const std::string& locale);
  ~WaylandKeyboard();
  WaylandKeyboard(const WaylandKeyboard&) = delete;
  WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

  // wl_keyboard.keymap: closes `fd` in every case. False and a one-line
  // reason for a format other than xkb_v1 (1) or a keymap that cannot be
  // mapped or compiled; the keymap before it stays.
  bool Keymap(std::uint32_t format, int fd, std::uint32_t size, std::string& error);
  // A keymap from layout names (tests, and a fallback), e.g. ("de", "nodeadkeys").
  bool KeymapFromNames(const std::string& layout, const std::string& variant = "");
  bool HasKeymap() const;

  // wl_keyboard.modifiers: the masks as the compositor serialized them.
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                 std::uint32_t group);
  // wl_keyboard.repeat_info: `rate` repeats a second (0: none) after `delayMs`.
  // Until it comes: 25 a second after 600 ms.
  void RepeatInfo(std::int32_t rate, std::int32_t delayMs);

  // wl_keyboard.key (an evdev code, without xkb's offset of 8) at `now`
  // (milliseconds, the repeat's clock): a press appends KeyDown and the Chars
  // it types, a release KeyUp with the virtual key of its press. Nothing
  // before a keymap.
  void Key(std::uint32_t key, bool pressed, std::uint32_t now, std::deque<InputEvent>& out);

  // wl_keyboard.leave: nothing repeats, a compose sequence begun is dropped;
  // the second form also appends KeyUp for every key still down (so no Alt or
  // Ctrl stays held for the platform while another surface has the keys).
  void Leave();
  void Leave(std::deque<InputEvent>& out);

  // When the held key repeats next; nothing when none repeats.
  std::optional<std::uint32_t> RepeatDue() const;
  // The repeat due by `now`, if any: the key's KeyDown and Chars again. One
  // at most a call; a caller that fell behind gets one, and the next is an
  // interval after `now`, not a flood of the missed ones.
  void Repeat(std::uint32_t now, std::deque<InputEvent>& out);

 private:
  struct State;
  void Press(std::uint32_t key, std::deque<InputEvent>& out);

  std::unique_ptr<State> s_;
  std::int32_t rate_ = 25;
  std::int32_t delayMs_ = 600;
  std::optional<std::uint32_t> repeatKey_;
  std::uint32_t repeatBase_ = 0;   // when the first repeat since the last re-basing was due
  std::uint32_t repeatCount_ = 0;  // repeats produced since then
};

}  // namespace drune::platform
