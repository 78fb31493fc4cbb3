// The compositor's keyboard through libxkbcommon: virtual keys, the
// characters layouts and dead keys type, the keymap as a descriptor, repeat.
#include "backends/wayland/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drune/keys.h"

namespace drune::platform {
namespace {

// Events as text: "+VK" a KeyDown ("+VK/hh" with its character), "chh" a
// Char, "-VK" a KeyUp; "?" is virtual key 0.
std::string Describe(const std::deque<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    const keys::Key* k = keys::ByVk(e.vk);
    const std::string name = k != nullptr ? std::string(k->name) : e.vk == 0 ? "?" : std::to_string(e.vk);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", e.ch);
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case InputEvent::Kind::KeyDown: out += "+" + name + (e.ch != 0 ? std::string("/") + hex : ""); break;
      case InputEvent::Kind::KeyUp: out += "-" + name; break;
      case InputEvent::Kind::Char: out += std::string("c") + hex; break;
      default: out += "other"; break;
    }
  }
  return out;
}

// A keymap's text in a sealed memfd, as a compositor hands it over.
int KeymapFd(const std::string& text, std::uint32_t& size) {
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  size = static_cast<std::uint32_t>(text.size() + 1);
  if (fd < 0 || write(fd, text.c_str(), size) != static_cast<ssize_t>(size)) return -1;
  return fd;
}

// The compositor's side: its own xkb state, moved by the keys, sent as
// wl_keyboard events (the key, then the modifiers it changed).
class Compositor {
 public:
  explicit Compositor(const char* layout, const std::string& locale = "C.UTF-8")
      : keyboard(locale) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    keymap = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    state_ = xkb_state_new(keymap);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    std::uint32_t size = 0;
    const int fd = KeymapFd(text, size);
    std::free(text);
    std::string error;
    sent = keyboard.Keymap(1, fd, size, error);
    EXPECT_TRUE(sent) << error;
  }
  ~Compositor() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context_);
  }

  void Down(std::uint32_t key) { Send(key, true); }
  void Up(std::uint32_t key) { Send(key, false); }
  void LockLayout(std::uint32_t layout) {
    xkb_state_update_mask(state_, 0, 0, 0, 0, 0, layout);
    SendModifiers();
  }
  // What `key` alone gives, pressed and released while `held` are down.
  std::string Tap(const std::vector<std::uint32_t>& held, std::uint32_t key) {
    for (const std::uint32_t h : held) Down(h);
    events.clear();
    Down(key);
    Up(key);
    const std::string out = Describe(events);
    for (auto h = held.rbegin(); h != held.rend(); ++h) Up(*h);
    events.clear();
    return out;
  }
  // Taps of keys one after another (each with nothing held), and what they gave.
  std::string Taps(const std::vector<std::vector<std::uint32_t>>& steps) {
    std::string out;
    for (const std::vector<std::uint32_t>& step : steps) {
      const std::vector<std::uint32_t> held(step.begin(), step.end() - 1);
      out += (out.empty() ? "" : " ") + Tap(held, step.back());
    }
    return out;
  }
  std::string Taken() {
    const std::string out = Describe(events);
    events.clear();
    return out;
  }

  WaylandKeyboard keyboard;
  xkb_keymap* keymap = nullptr;
  bool sent = false;
  std::deque<InputEvent> events;
  std::uint32_t now = 0;

 private:
  void Send(std::uint32_t key, bool down) {
    xkb_state_update_key(state_, key + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    keyboard.Key(key, down, now, events);
    SendModifiers();
  }
  void SendModifiers() {
    keyboard.Modifiers(xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                       xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                       xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                       xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
  }
  xkb_context* context_ = nullptr;
  xkb_state* state_ = nullptr;
};

constexpr std::uint32_t kShift = KEY_LEFTSHIFT, kCtrl = KEY_LEFTCTRL, kAlt = KEY_LEFTALT,
                        kAltGr = KEY_RIGHTALT;

TEST(WaylandKeyboard, KeysOfLayoutsGiveTheirVirtualKeysAndCharacters) {
  struct Case {
    const char* layout;
    std::vector<std::uint32_t> held;
    std::uint32_t key;
    const char* events;
  };
  const Case cases[] = {
      {"us", {}, KEY_A, "+A c61 -A"},
      {"us", {kShift}, KEY_A, "+A c41 -A"},
      {"us", {KEY_CAPSLOCK}, KEY_A, "+A c41 -A"},
      {"us", {kShift}, KEY_1, "+1 c21 -1"},
      {"us", {}, KEY_SPACE, "+SPACE c20 -SPACE"},
      {"us", {}, KEY_SLASH, "+SLASH c2f -SLASH"},
      // Control characters ride on the KeyDown and follow as no Char.
      {"us", {}, KEY_ENTER, "+ENTER/0d -ENTER"},
      {"us", {}, KEY_KPENTER, "+ENTER/0d -ENTER"},
      {"us", {}, KEY_TAB, "+TAB/09 -TAB"},
      {"us", {kShift}, KEY_TAB, "+TAB/09 -TAB"},
      {"us", {}, KEY_ESC, "+ESCAPE/1b -ESCAPE"},
      {"us", {}, KEY_BACKSPACE, "+BACK/08 -BACK"},
      {"us", {}, KEY_DELETE, "+DELETE -DELETE"},
      {"us", {}, KEY_PAGEUP, "+PAGEUP -PAGEUP"},
      {"us", {}, KEY_F5, "+F5 -F5"},
      {"us", {}, KEY_F12, "+F12 -F12"},
      {"us", {}, KEY_LEFTSHIFT, "+SHIFT -SHIFT"},
      {"us", {}, KEY_RIGHTCTRL, "+CTRL -CTRL"},
      {"us", {}, KEY_RIGHTALT, "+ALT -ALT"},
      // The keypad as Num Lock makes it.
      {"us", {}, KEY_KP7, "+HOME -HOME"},
      {"us", {KEY_NUMLOCK}, KEY_KP7, "+NUMPAD7 c37 -NUMPAD7"},
      {"us", {}, KEY_KPDOT, "+DELETE -DELETE"},
      {"us", {KEY_NUMLOCK}, KEY_KPDOT, "+DECIMAL c2e -DECIMAL"},
      {"us", {}, KEY_KPASTERISK, "+MULTIPLY c2a -MULTIPLY"},
      // Ctrl chords type nothing; Alt chords carry their letter.
      {"us", {kCtrl}, KEY_C, "+C -C"},
      {"us", {kCtrl}, KEY_ENTER, "+ENTER -ENTER"},
      {"us", {kAlt}, KEY_F, "+F/66 -F"},
      {"us", {kAlt, kShift}, KEY_F, "+F/46 -F"},
      {"us", {kAlt}, KEY_ENTER, "+ENTER/0d -ENTER"},
      // German: Z and Y swap, umlauts and AltGr's level are Chars, AltGr no Alt.
      {"de", {}, KEY_Y, "+Z c7a -Z"},
      {"de", {}, KEY_Z, "+Y c79 -Y"},
      {"de", {kShift}, KEY_1, "+1 c21 -1"},
      {"de", {}, KEY_APOSTROPHE, "+QUOTE ce4 -QUOTE"},
      {"de", {}, KEY_SLASH, "+MINUS c2d -MINUS"},
      {"de", {}, KEY_MINUS, "+? cdf -?"},  // its US place is the '-' key's, taken
      {"de", {kAltGr}, KEY_Q, "+Q c40 -Q"},
      {"de", {kAltGr}, KEY_E, "+E c80 -E"},
      {"de", {}, KEY_RIGHTALT, "+? -?"},
      {"de", {kAlt}, KEY_Y, "+Z/7a -Z"},
      {"de", {kCtrl}, KEY_Y, "+Z -Z"},
      // French: the digit row stays the digits; letters and marks by what they type.
      {"fr", {}, KEY_1, "+1 c26 -1"},
      {"fr", {}, KEY_4, "+4 c27 -4"},
      {"fr", {}, KEY_Q, "+A c61 -A"},
      {"fr", {}, KEY_SEMICOLON, "+M c6d -M"},
      {"fr", {}, KEY_M, "+COMMA c2c -COMMA"},
      // What Windows-1252 cannot hold is a Char 0; what it holds in 0x80-0x9F is kept.
      {"cz", {}, KEY_2, "+2 c00 -2"},
      {"cz", {}, KEY_3, "+3 c9a -3"},
      {"pl", {kAltGr}, KEY_L, "+L c00 -L"},
      // A layout without Latin letters keeps the keys' US places.
      {"ru", {}, KEY_A, "+A c00 -A"},
      {"ru", {kAlt}, KEY_A, "+A -A"},
  };
  for (const Case& c : cases) {
    Compositor kb(c.layout);
    EXPECT_EQ(kb.Tap(c.held, c.key), c.events) << c.layout << " key " << c.key;
  }
}

TEST(WaylandKeyboard, DeadKeysAndComposeFollowTheLocalesTable) {
  // A locale without a table of its own, or not in UTF-8, composes all the same.
  for (const char* locale : {"C.UTF-8", "C", "de_DE", "xx_YY.UTF-8"}) {
    Compositor kb("de", locale);
    // ^ is the dead key left of 1.
    EXPECT_EQ(kb.Taps({{KEY_GRAVE}, {KEY_E}}), "+BACKQUOTE -BACKQUOTE +E cea -E") << locale;
    EXPECT_EQ(kb.Taps({{KEY_GRAVE}, {kShift, KEY_E}}), "+BACKQUOTE -BACKQUOTE +E cca -E") << locale;
    EXPECT_EQ(kb.Taps({{KEY_GRAVE}, {KEY_SPACE}}), "+BACKQUOTE -BACKQUOTE +SPACE c5e -SPACE")
        << locale;
    // A key that ends no sequence breaks it and types nothing; Enter ends it.
    EXPECT_EQ(kb.Taps({{KEY_GRAVE}, {KEY_Q}, {KEY_E}}), "+BACKQUOTE -BACKQUOTE +Q -Q +E c65 -E")
        << locale;
    EXPECT_EQ(kb.Taps({{KEY_GRAVE}, {KEY_ENTER}, {KEY_E}}),
              "+BACKQUOTE -BACKQUOTE +ENTER/0d -ENTER +E c65 -E")
        << locale;
  }
}

TEST(WaylandKeyboard, ModifiersComeOnlyFromTheCompositor) {
  Compositor kb("us");
  std::deque<InputEvent> out;
  // Shift down as a key, but the compositor has not said so: no capital.
  kb.keyboard.Key(KEY_LEFTSHIFT, true, 0, out);
  kb.keyboard.Key(KEY_A, true, 0, out);
  EXPECT_EQ(Describe(out), "+SHIFT +A c61");
  out.clear();
  // Shift as the compositor says, with no Shift key at all.
  kb.keyboard.Modifiers(1u << xkb_keymap_mod_get_index(kb.keymap, XKB_MOD_NAME_SHIFT), 0, 0, 0);
  kb.keyboard.Key(KEY_B, true, 0, out);
  EXPECT_EQ(Describe(out), "+B c42");
}

TEST(WaylandKeyboard, TheLayoutIsTheCompositorsGroup) {
  Compositor kb("us,de");
  EXPECT_EQ(kb.Tap({}, KEY_Y), "+Y c79 -Y");
  kb.LockLayout(1);
  EXPECT_EQ(kb.Tap({}, KEY_Y), "+Z c7a -Z");
  EXPECT_EQ(kb.Tap({}, KEY_APOSTROPHE), "+QUOTE ce4 -QUOTE");
}

TEST(WaylandKeyboard, AKeyComesUpAsTheVirtualKeyItWentDownAs) {
  Compositor kb("us");
  kb.Tap({}, KEY_NUMLOCK);
  kb.Down(KEY_KP7);
  kb.Down(KEY_NUMLOCK);
  kb.Up(KEY_NUMLOCK);
  kb.Up(KEY_KP7);
  EXPECT_EQ(kb.Taken(), "+NUMPAD7 c37 +NUMLOCK -NUMLOCK -NUMPAD7");
}

TEST(WaylandKeyboard, KeymapFromNames) {
  WaylandKeyboard kb("C.UTF-8");
  std::deque<InputEvent> out;
  kb.Key(KEY_Y, true, 0, out);
  EXPECT_TRUE(out.empty()) << "no keymap yet";
  EXPECT_FALSE(kb.KeymapFromNames("no-such-layout"));
  EXPECT_FALSE(kb.HasKeymap());
  ASSERT_TRUE(kb.KeymapFromNames("de", "nodeadkeys"));
  kb.Key(KEY_Y, true, 0, out);
  kb.Key(KEY_EQUAL, true, 0, out);  // a dead acute on "de", a plain one here
  EXPECT_EQ(Describe(out), "+Z c7a +EQUALS cb4");
}

TEST(WaylandKeyboard, ABadKeymapIsRefusedWithAReasonAndItsDescriptorClosed) {
  Compositor kb("us");
  ASSERT_TRUE(kb.sent);
  struct Case {
    const char* name;
    std::uint32_t format;
    std::string text;
    int sizeChange;  // to the size announced
    bool pipe;       // a descriptor that cannot be mapped
  };
  const Case cases[] = {
      {"no keymap format", 0, "xkb_keymap { };", 0, false},
      {"unknown format", 7, "xkb_keymap { };", 0, false},
      {"no text", 1, "", -1, false},
      {"not a keymap", 1, "this is not a keymap", 0, false},
      {"longer than its file", 1, "xkb_keymap {", 1 << 20, false},
      {"a pipe", 1, "", 4096, true},
  };
  for (const Case& c : cases) {
    std::uint32_t size = 0;
    int fd = KeymapFd(c.text, size);
    if (c.pipe) {
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      close(ends[1]);
      close(fd);
      fd = ends[0];
    }
    size = static_cast<std::uint32_t>(static_cast<int>(size) + c.sizeChange);
    std::string error;
    EXPECT_FALSE(kb.keyboard.Keymap(c.format, fd, size, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << c.name << ": the descriptor is still open";
  }
  std::string error;
  EXPECT_FALSE(kb.keyboard.Keymap(1, -1, 100, error));
  EXPECT_FALSE(error.empty());
  // The keymap before them still serves.
  EXPECT_EQ(kb.Tap({}, KEY_A), "+A c61 -A");
}

class KeyRepeat : public ::testing::Test {
 protected:
  Compositor kb{"us"};
  std::string RepeatAt(std::uint32_t now) {
    std::deque<InputEvent> out;
    kb.keyboard.Repeat(now, out);
    return Describe(out);
  }
};

TEST_F(KeyRepeat, FirstAfterTheDelayThenAtTheRate) {
  kb.now = 1000;
  kb.Down(KEY_A);
  kb.Taken();
  EXPECT_EQ(kb.keyboard.RepeatDue(), 1600u);  // 25 a second after 600 ms until told
  EXPECT_EQ(RepeatAt(1599), "");
  EXPECT_EQ(RepeatAt(1600), "+A c61");
  EXPECT_EQ(kb.keyboard.RepeatDue(), 1640u);
  EXPECT_EQ(RepeatAt(1639), "");
  EXPECT_EQ(RepeatAt(1640), "+A c61");

  // An interval of a third of a second does not drift.
  kb.keyboard.RepeatInfo(3, 100);
  kb.now = 0;
  kb.Down(KEY_B);
  EXPECT_EQ(kb.keyboard.RepeatDue(), 100u);
  for (const std::uint32_t at : {100u, 433u, 766u}) EXPECT_EQ(RepeatAt(at), "+B c62") << at;
  EXPECT_EQ(kb.keyboard.RepeatDue(), 1100u);
}

TEST_F(KeyRepeat, OnlyKeysThatRepeatAndNotAtRateZero) {
  kb.Down(KEY_LEFTSHIFT);
  EXPECT_EQ(kb.keyboard.RepeatDue(), std::nullopt);
  kb.Up(KEY_LEFTSHIFT);
  kb.keyboard.RepeatInfo(0, 100);
  kb.Down(KEY_A);
  EXPECT_EQ(kb.keyboard.RepeatDue(), std::nullopt);
  EXPECT_EQ(RepeatAt(100000), "");
}

TEST_F(KeyRepeat, StopsAtReleaseAnotherKeyOrLeave) {
  kb.Down(KEY_A);
  kb.Up(KEY_A);
  EXPECT_EQ(kb.keyboard.RepeatDue(), std::nullopt) << "released";

  kb.Down(KEY_A);
  kb.Down(KEY_LEFTSHIFT);
  EXPECT_EQ(kb.keyboard.RepeatDue(), std::nullopt) << "another key pressed";
  kb.Up(KEY_LEFTSHIFT);
  kb.Up(KEY_A);

  // The last key pressed repeats; another's release leaves it.
  kb.Down(KEY_A);
  kb.now = 300;
  kb.Down(KEY_B);
  kb.Up(KEY_A);
  EXPECT_EQ(kb.keyboard.RepeatDue(), 900u);
  kb.Taken();
  EXPECT_EQ(RepeatAt(900), "+B c62");

  kb.keyboard.Leave();
  EXPECT_EQ(kb.keyboard.RepeatDue(), std::nullopt) << "focus left";
}

TEST_F(KeyRepeat, ACallerThatFellBehindGetsOneNotAFlood) {
  kb.Down(KEY_A);
  EXPECT_EQ(RepeatAt(5000), "+A c61");
  EXPECT_EQ(RepeatAt(5000), "");
  EXPECT_EQ(kb.keyboard.RepeatDue(), 5040u);
  EXPECT_EQ(RepeatAt(5040), "+A c61");
}

TEST(WaylandKeyboard, LeavingReleasesTheKeysStillDown) {
  Compositor kb("us");
  kb.Down(KEY_LEFTALT);
  kb.Down(KEY_A);
  kb.Taken();
  std::deque<InputEvent> out;
  kb.keyboard.Leave(out);
  EXPECT_EQ(Describe(out), "-ALT -A");
  out.clear();
  kb.keyboard.Leave(out);
  EXPECT_EQ(Describe(out), "") << "released once";
}

}  // namespace
}  // namespace drune::platform
