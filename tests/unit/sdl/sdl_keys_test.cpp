// SDL keys and modifiers to virtual keys and Windows-1252 characters.
#include <SDL.h>
#include <gtest/gtest.h>

#include <ostream>

#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/keys.h"

namespace drune::platform {
namespace {

// Checks MapSdlKey against tables of expected results. A KeyCase pairs an SDL keycode and modifier
// bits with the SdlKey wanted: a virtual key and a character, where 0 stands for none. The
// INSTANTIATE_TEST_SUITE_P blocks feed their cases to the one TEST_P body, which maps each case
// from its own key and modifiers, so the order of cases doesn't matter.
struct KeyCase {
  SDL_Keycode key;
  std::uint16_t mods;
  SdlKey want;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in KeyCase's
// namespace. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << "key 0x" << std::hex << c.key << " mods 0x" << c.mods;
}

class MapSdlKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MapSdlKeyTest, Maps) {
  const KeyCase& c = GetParam();
  // One comparison covers both vk and ch. The message maps the key again to show the two halves,
  // with ch widened to int so that it prints as a number.
  EXPECT_EQ(MapSdlKey(c.key, c.mods), c.want)
      << "key 0x" << std::hex << c.key << " mods 0x" << c.mods << ": got vk 0x"
      << MapSdlKey(c.key, c.mods).vk << " ch 0x" << int{MapSdlKey(c.key, c.mods).ch};
}

// SDL has separate bits for left and right Shift, so both are named. Caps and Num are lock states,
// not held keys.
constexpr std::uint16_t kNone = KMOD_NONE, kShift = KMOD_LSHIFT, kRShift = KMOD_RSHIFT,
                        kCaps = KMOD_CAPS, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT, kNum = KMOD_NUM;

// The virtual key is the capital's code whatever the modifiers: q gives 0x51 in each case. Shift
// and Caps Lock cancel out, so q with both is 'q' again. Ctrl drops the character but keeps the
// virtual key, while Alt keeps both.
INSTANTIATE_TEST_SUITE_P(
    Letters, MapSdlKeyTest,
    ::testing::Values(KeyCase{SDLK_a, kNone, {0x41, 'a'}}, KeyCase{SDLK_z, kNone, {0x5A, 'z'}},
                      KeyCase{SDLK_q, kShift, {0x51, 'Q'}}, KeyCase{SDLK_q, kRShift, {0x51, 'Q'}},
                      KeyCase{SDLK_q, kCaps, {0x51, 'Q'}},
                      KeyCase{SDLK_q, kCaps | kShift, {0x51, 'q'}},
                      KeyCase{SDLK_c, kCtrl, {0x43, 0}},
                      KeyCase{SDLK_c, kCtrl | kShift, {0x43, 0}},
                      KeyCase{SDLK_x, kAlt, {0x58, 'x'}}));

// Caps Lock leaves digits alone, and Shift picks the US layout's upper symbol: 2 becomes '@' but
// stays virtual key 0x32.
INSTANTIATE_TEST_SUITE_P(
    DigitsAndPunctuation, MapSdlKeyTest,
    ::testing::Values(KeyCase{SDLK_0, kNone, {0x30, '0'}}, KeyCase{SDLK_9, kNone, {0x39, '9'}},
                      KeyCase{SDLK_1, kShift, {0x31, '!'}}, KeyCase{SDLK_2, kShift, {0x32, '@'}},
                      KeyCase{SDLK_0, kShift, {0x30, ')'}}, KeyCase{SDLK_5, kCaps, {0x35, '5'}},
                      KeyCase{SDLK_SEMICOLON, kShift, {0xBA, ':'}},
                      KeyCase{SDLK_EQUALS, kNone, {0xBB, '='}},
                      KeyCase{SDLK_COMMA, kShift, {0xBC, '<'}},
                      KeyCase{SDLK_MINUS, kShift, {0xBD, '_'}},
                      KeyCase{SDLK_PERIOD, kNone, {0xBE, '.'}},
                      KeyCase{SDLK_SLASH, kShift, {0xBF, '?'}},
                      KeyCase{SDLK_BACKQUOTE, kShift, {0xC0, '~'}},
                      KeyCase{SDLK_LEFTBRACKET, kNone, {0xDB, '['}},
                      KeyCase{SDLK_BACKSLASH, kShift, {0xDC, '|'}},
                      KeyCase{SDLK_RIGHTBRACKET, kShift, {0xDD, '}'}},
                      KeyCase{SDLK_QUOTE, kShift, {0xDE, '"'}},
                      KeyCase{SDLK_SPACE, kShift, {0x20, ' '}}));

// Return, Escape, Tab and Backspace carry their control code as character, and Ctrl takes it away
// from Return and Escape. Function keys count up from 0x70, so F13 is 0x70 + 12 = 0x7C. Left and
// right modifier keys share one virtual key.
INSTANTIATE_TEST_SUITE_P(
    ControlAndFunctionKeys, MapSdlKeyTest,
    ::testing::Values(KeyCase{SDLK_RETURN, kNone, {0x0D, 13}},
                      KeyCase{SDLK_KP_ENTER, kNone, {0x0D, 13}},
                      KeyCase{SDLK_RETURN, kCtrl, {0x0D, 0}},
                      KeyCase{SDLK_ESCAPE, kNone, {0x1B, 27}},
                      KeyCase{SDLK_ESCAPE, kCtrl, {0x1B, 0}}, KeyCase{SDLK_TAB, kShift, {0x09, 9}},
                      KeyCase{SDLK_BACKSPACE, kNone, {0x08, 8}},
                      KeyCase{SDLK_DELETE, kNone, {0x2E, 0}}, KeyCase{SDLK_LEFT, kNone, {0x25, 0}},
                      KeyCase{SDLK_UP, kNone, {0x26, 0}}, KeyCase{SDLK_RIGHT, kNone, {0x27, 0}},
                      KeyCase{SDLK_DOWN, kNone, {0x28, 0}}, KeyCase{SDLK_HOME, kNone, {0x24, 0}},
                      KeyCase{SDLK_END, kNone, {0x23, 0}}, KeyCase{SDLK_F1, kNone, {0x70, 0}},
                      KeyCase{SDLK_F10, kNone, {0x79, 0}}, KeyCase{SDLK_F12, kShift, {0x7B, 0}},
                      KeyCase{SDLK_F13, kNone, {0x7C, 0}}, KeyCase{SDLK_LSHIFT, kShift, {0x10, 0}},
                      KeyCase{SDLK_RSHIFT, kNone, {0x10, 0}}, KeyCase{SDLK_LCTRL, kCtrl, {0x11, 0}},
                      KeyCase{SDLK_RCTRL, kNone, {0x11, 0}}, KeyCase{SDLK_LALT, kNone, {0x12, 0}},
                      KeyCase{SDLK_RALT, kNone, {0x12, 0}},
                      KeyCase{SDLK_CAPSLOCK, kNone, {0x14, 0}}));

// Num Lock chooses between digit and navigation key: keypad 7 is 0x67 with '7' when on, and 0x24,
// the same as Home, when off. Keys without a mapping give zero for both halves, even 0xE9, which
// is a valid Windows-1252 character.
INSTANTIATE_TEST_SUITE_P(
    KeypadAndUnknown, MapSdlKeyTest,
    ::testing::Values(KeyCase{SDLK_KP_0, kNum, {0x60, '0'}}, KeyCase{SDLK_KP_7, kNum, {0x67, '7'}},
                      KeyCase{SDLK_KP_7, kNone, {0x24, 0}}, KeyCase{SDLK_KP_0, kNone, {0x2D, 0}},
                      KeyCase{SDLK_KP_5, kNone, {0x0C, 0}},
                      KeyCase{SDLK_KP_PERIOD, kNum, {0x6E, '.'}},
                      KeyCase{SDLK_KP_PERIOD, kNone, {0x2E, 0}},
                      KeyCase{SDLK_KP_MULTIPLY, kNone, {0x6A, '*'}},
                      KeyCase{SDLK_KP_MINUS, kNone, {0x6D, '-'}},
                      KeyCase{SDLK_UNKNOWN, kNone, {0, 0}}, KeyCase{SDLK_MUTE, kShift, {0, 0}},
                      KeyCase{0x00E9 /* é on a French layout */, kNone, {0, 0}}));

}  // namespace
}  // namespace drune::platform
