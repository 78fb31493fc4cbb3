/*
 * Turns an SDL keycode and modifier mask into a virtual key and the character it types. MapSdlKey
 * sorts the keycode by range, asks the key table in drune/keys.h for the matching entry, and lets
 * Typing pick its plain or shifted character. A keycode that gets no virtual key that way is
 * looked up in kNamed, and one found nowhere comes back as zeros. No state is kept between calls.
 */
#include "backends/sdl/keys.h"

#include <SDL.h>

#include <string_view>

#include "drune/keys.h"

namespace drune::platform {

namespace {

// SDL keys that type no character of their own or stand apart from the
// keyboard's character keys, by the platform's name for them.
struct NamedKey {
  SDL_Keycode key;
  std::string_view name;
};
constexpr NamedKey kNamed[] = {
    {SDLK_KP_ENTER, "ENTER"},     {SDLK_DELETE, "DELETE"},         {SDLK_INSERT, "INSERT"},
    {SDLK_HOME, "HOME"},          {SDLK_END, "END"},               {SDLK_PAGEUP, "PAGEUP"},
    {SDLK_PAGEDOWN, "PAGEDOWN"},  {SDLK_LEFT, "LEFT"},             {SDLK_UP, "UP"},
    {SDLK_RIGHT, "RIGHT"},        {SDLK_DOWN, "DOWN"},             {SDLK_LSHIFT, "SHIFT"},
    {SDLK_RSHIFT, "SHIFT"},       {SDLK_LCTRL, "CTRL"},            {SDLK_RCTRL, "CTRL"},
    {SDLK_LALT, "ALT"},           {SDLK_RALT, "ALT"},              {SDLK_LGUI, "LWIN"},
    {SDLK_RGUI, "RWIN"},          {SDLK_APPLICATION, "APPS"},      {SDLK_CAPSLOCK, "CAPSLOCK"},
    {SDLK_NUMLOCKCLEAR, "NUMLOCK"}, {SDLK_SCROLLLOCK, "SCROLLLOCK"}, {SDLK_PAUSE, "PAUSE"},
    {SDLK_PRINTSCREEN, "PRINTSCREEN"}, {SDLK_KP_MULTIPLY, "MULTIPLY"}, {SDLK_KP_PLUS, "ADD"},
    {SDLK_KP_MINUS, "SUBTRACT"},  {SDLK_KP_DIVIDE, "DIVIDE"},
};

// Keypad 0-9 without Num Lock: the navigation keys printed under the digits.
constexpr std::string_view kKeypadNavigation[10] = {"INSERT", "END",   "DOWN", "PAGEDOWN", "LEFT",
                                                    "CLEAR",  "RIGHT", "HOME", "UP",       "PAGEUP"};

// `n` must be 1 to 24, since it indexes the table as n - 1 with no check.
const keys::Key* FunctionKey(int n) {
  constexpr std::string_view kNames[24] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                           "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                           "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
  return keys::ByName(kNames[n - 1]);
}

// A null key gives vk 0, which MapSdlKey reads as "not found yet" and answers with the kNamed
// search.
SdlKey Typing(const keys::Key* key, bool shift) {
  if (key == nullptr) return {};
  return {key->vk, static_cast<std::uint8_t>(shift ? key->shifted : key->plain)};
}

}  // namespace

SdlKey MapSdlKey(std::int32_t keycode, std::uint16_t mods) {
  const bool shift = (mods & KMOD_SHIFT) != 0;
  const bool caps = (mods & KMOD_CAPS) != 0;
  const bool ctrl = (mods & KMOD_CTRL) != 0;
  const bool numLock = (mods & KMOD_NUM) != 0;
  SdlKey out;
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    // Caps Lock affects letters alone, and Shift undoes it: with both on, shift != caps is false
    // and the plain letter is typed.
    out = Typing(keys::ByPlainChar(static_cast<char>(keycode)), shift != caps);
  } else if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
    out = Typing(FunctionKey(keycode - SDLK_F1 + 1), false);
  } else if (keycode >= SDLK_F13 && keycode <= SDLK_F24) {
    // SDL's codes for F13 to F24 do not follow on from F12, so they need a range and an offset of
    // their own.
    out = Typing(FunctionKey(keycode - SDLK_F13 + 13), false);
  } else if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_0) {
    // SDL orders the keypad 1..9, 0.
    const int digit = keycode == SDLK_KP_0 ? 0 : keycode - SDLK_KP_1 + 1;
    const std::string_view numpad[10] = {"NUMPAD0", "NUMPAD1", "NUMPAD2", "NUMPAD3", "NUMPAD4",
                                         "NUMPAD5", "NUMPAD6", "NUMPAD7", "NUMPAD8", "NUMPAD9"};
    // The 7 key gives digit 7: NUMPAD7 and its character with Num Lock, HOME and no character
    // without. The navigation names must exist in the key table, because the result of ByName is
    // used here without a null check.
    out = numLock ? Typing(keys::ByName(numpad[digit]), false)
                  : SdlKey{keys::ByName(kKeypadNavigation[digit])->vk, 0};
  } else if (keycode == SDLK_KP_PERIOD) {
    out = numLock ? Typing(keys::ByName("DECIMAL"), false) : SdlKey{keys::Vk("DELETE"), 0};
  } else if (keycode > 0 && keycode < 0x7F) {
    // The character keys: SDL names them by the character they type unshifted.
    out = Typing(keys::ByPlainChar(static_cast<char>(keycode)), shift);
  }
  // Delete also ends up here: its keycode is 0x7F, just outside the character range above.
  if (out.vk == 0) {
    for (const NamedKey& n : kNamed)
      if (n.key == keycode) out = Typing(keys::ByName(n.name), shift);
  }
  // With Ctrl held the key keeps its virtual key but types nothing. This comes last so that it
  // covers the kNamed results too.
  if (ctrl) out.ch = 0;
  return out;
}

}  // namespace drune::platform
