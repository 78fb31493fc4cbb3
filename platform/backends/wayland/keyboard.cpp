#include "backends/wayland/keyboard.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "drune/keys.h"
#include "text/cp1252.h"
#include "text/utf8.h"

namespace drune::platform {

namespace {

constexpr std::uint32_t kFormatXkbV1 = 1;  // WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
constexpr std::uint32_t kEvdevOffset = 8;  // xkb keycodes are evdev codes plus 8

// Symbols of keys that type no character of their own, by the table's name.
struct NamedSym {
  xkb_keysym_t sym;
  std::string_view name;
};
constexpr NamedSym kNamed[] = {
    {XKB_KEY_Return, "ENTER"},        {XKB_KEY_KP_Enter, "ENTER"},
    {XKB_KEY_Tab, "TAB"},             {XKB_KEY_ISO_Left_Tab, "TAB"},
    {XKB_KEY_KP_Tab, "TAB"},          {XKB_KEY_BackSpace, "BACK"},
    {XKB_KEY_Escape, "ESCAPE"},       {XKB_KEY_space, "SPACE"},
    {XKB_KEY_KP_Space, "SPACE"},      {XKB_KEY_Delete, "DELETE"},
    {XKB_KEY_Insert, "INSERT"},       {XKB_KEY_Home, "HOME"},
    {XKB_KEY_End, "END"},             {XKB_KEY_Prior, "PAGEUP"},
    {XKB_KEY_Next, "PAGEDOWN"},       {XKB_KEY_Left, "LEFT"},
    {XKB_KEY_Up, "UP"},               {XKB_KEY_Right, "RIGHT"},
    {XKB_KEY_Down, "DOWN"},           {XKB_KEY_Clear, "CLEAR"},
    {XKB_KEY_Shift_L, "SHIFT"},       {XKB_KEY_Shift_R, "SHIFT"},
    {XKB_KEY_Control_L, "CTRL"},      {XKB_KEY_Control_R, "CTRL"},
    {XKB_KEY_Alt_L, "ALT"},           {XKB_KEY_Alt_R, "ALT"},
    {XKB_KEY_Meta_L, "ALT"},          {XKB_KEY_Meta_R, "ALT"},
    {XKB_KEY_Super_L, "LWIN"},        {XKB_KEY_Super_R, "RWIN"},
    {XKB_KEY_Menu, "APPS"},           {XKB_KEY_Caps_Lock, "CAPSLOCK"},
    {XKB_KEY_Num_Lock, "NUMLOCK"},    {XKB_KEY_Scroll_Lock, "SCROLLLOCK"},
    {XKB_KEY_Pause, "PAUSE"},         {XKB_KEY_Print, "PRINTSCREEN"},
    // The keypad, as Num Lock and Shift make it.
    {XKB_KEY_KP_Insert, "INSERT"},    {XKB_KEY_KP_End, "END"},
    {XKB_KEY_KP_Down, "DOWN"},        {XKB_KEY_KP_Next, "PAGEDOWN"},
    {XKB_KEY_KP_Left, "LEFT"},        {XKB_KEY_KP_Begin, "CLEAR"},
    {XKB_KEY_KP_Right, "RIGHT"},      {XKB_KEY_KP_Home, "HOME"},
    {XKB_KEY_KP_Up, "UP"},            {XKB_KEY_KP_Prior, "PAGEUP"},
    {XKB_KEY_KP_Delete, "DELETE"},    {XKB_KEY_KP_Decimal, "DECIMAL"},
    {XKB_KEY_KP_Separator, "DECIMAL"}, {XKB_KEY_KP_Multiply, "MULTIPLY"},
    {XKB_KEY_KP_Add, "ADD"},          {XKB_KEY_KP_Subtract, "SUBTRACT"},
    {XKB_KEY_KP_Divide, "DIVIDE"},    {XKB_KEY_KP_0, "NUMPAD0"},
    {XKB_KEY_KP_1, "NUMPAD1"},        {XKB_KEY_KP_2, "NUMPAD2"},
    {XKB_KEY_KP_3, "NUMPAD3"},        {XKB_KEY_KP_4, "NUMPAD4"},
    {XKB_KEY_KP_5, "NUMPAD5"},        {XKB_KEY_KP_6, "NUMPAD6"},
    {XKB_KEY_KP_7, "NUMPAD7"},        {XKB_KEY_KP_8, "NUMPAD8"},
    {XKB_KEY_KP_9, "NUMPAD9"},
};

std::optional<std::uint16_t> NamedVk(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24)
    return static_cast<std::uint16_t>(keys::Vk("F1") + (sym - XKB_KEY_F1));
  // The level and layout shifts (AltGr among them) choose what other keys
  // type; they are no Alt and no key of the table.
  if ((sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock) || sym == XKB_KEY_Mode_switch)
    return 0;
  for (const NamedSym& n : kNamed)
    if (n.sym == sym) return keys::ByName(n.name)->vk;
  return std::nullopt;
}

bool IsKeypad(xkb_keysym_t sym) { return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal; }
bool IsDead(xkb_keysym_t sym) { return sym >= XKB_KEY_dead_grave && sym <= 0xfe9f; }
bool IsModifier(xkb_keysym_t sym) {
  return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
         (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock) ||
         sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock;
}

// The table's key for a printable ASCII symbol typed unshifted on a US layout.
const keys::Key* ByAscii(xkb_keysym_t sym) {
  if (sym <= 0x20 || sym >= 0x7F) return nullptr;
  char c = static_cast<char>(sym);
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return keys::ByPlainChar(c);
}

bool IsUtf8Codeset(std::string_view codeset) {
  std::string lower;
  for (const char c : codeset)
    if (c != '-') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower == "utf8";
}

// The locales whose compose table may serve `locale`, best first. Compose
// results are read as UTF-8, so a table of another codeset is never taken.
std::vector<std::string> ComposeLocales(const std::string& locale) {
  const std::size_t at = locale.find('@');
  const std::string modifier = at == std::string::npos ? "" : locale.substr(at);
  const std::string name = locale.substr(0, at);
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  std::vector<std::string> out;
  auto add = [&](std::string l) {
    if (!l.empty() && std::find(out.begin(), out.end(), l) == out.end()) out.push_back(std::move(l));
  };
  if (dot != std::string::npos && IsUtf8Codeset(name.substr(dot + 1))) add(locale);
  const std::string utf8Base = base == "POSIX" || base.empty() ? "C" : base;
  add(utf8Base + ".UTF-8" + modifier);
  add(utf8Base + ".UTF-8");
  add("C.UTF-8");
  return out;
}

std::string LocaleFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return v;
  return "C";
}

// Closes a descriptor handed over, on every path out.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// libxkbcommon's complaints: kept (the first error, while a keymap compiles)
// for the one-line reason, never printed.
struct LogSink {
  bool capturing = false;
  std::string first;
};

void Log(xkb_context* ctx, xkb_log_level level, const char* format, va_list args) {
  auto* sink = static_cast<LogSink*>(xkb_context_get_user_data(ctx));
  if (sink == nullptr || !sink->capturing || !sink->first.empty() || level > XKB_LOG_LEVEL_ERROR)
    return;
  char line[256];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  sink->first = text;
}

}  // namespace

struct WaylandKeyboard::State {
  LogSink log;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  xkb_compose_table* composeTable = nullptr;
  xkb_compose_state* compose = nullptr;
  // Where keys sit on a US keyboard, for keys whose own symbol the table lacks;
  // made when first needed.
  xkb_keymap* us = nullptr;
  bool usTried = false;
  xkb_mod_index_t ctrl = XKB_MOD_INVALID;
  xkb_mod_index_t alt = XKB_MOD_INVALID;
  // Each layout's virtual keys by keycode (from the keymap's lowest).
  std::vector<std::vector<std::uint16_t>> places;
  // Keys down, with the virtual key each went down as (its release says the same).
  std::vector<std::pair<std::uint32_t, std::uint16_t>> held;

  ~State() {
    xkb_compose_state_unref(compose);
    xkb_compose_table_unref(composeTable);
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_keymap_unref(us);
    xkb_context_unref(context);
  }

  void Install(xkb_keymap* km) {
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    keymap = km;
    state = xkb_state_new(km);
    ctrl = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_CTRL);
    alt = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_ALT);
    Place();
    if (compose != nullptr) xkb_compose_state_reset(compose);
  }

  xkb_keymap* FromNames(const char* layout, const char* variant) {
    const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    return xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }

  xkb_keysym_t FirstLevel(xkb_keymap* km, xkb_keycode_t kc, xkb_layout_index_t layout) const {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(km, kc, layout, 0, &syms) > 0 ? syms[0]
                                                                           : XKB_KEY_NoSymbol;
  }

  // A modifier that is on and that the key did not use to choose its level.
  bool Chord(xkb_keycode_t kc, xkb_mod_index_t mod) const {
    return mod != XKB_MOD_INVALID &&
           xkb_state_mod_index_is_active(state, mod, XKB_STATE_MODS_EFFECTIVE) > 0 &&
           xkb_state_mod_index_is_consumed(state, kc, mod) == 0;
  }

  // The virtual key of every key in each layout, worked out once a keymap:
  // named keys by their symbol, the digit row as the digits on every layout,
  // letters and the table's other characters by what they type, the rest by
  // their place on a US keyboard when no key of the layout took that already.
  void Place() {
    places.clear();
    xkb_keymap* usMap = UsKeymap();
    const xkb_keycode_t lo = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t hi = xkb_keymap_max_keycode(keymap);
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
      std::vector<std::uint16_t> vks(hi - lo + 1, 0);
      std::vector<bool> open(vks.size(), false);  // a character key without its virtual key yet
      std::vector<bool> taken(256, false);
      auto take = [&](std::size_t i, std::uint16_t vk) {
        vks[i] = vk;
        open[i] = false;
        taken[vk & 0xFF] = true;
      };
      for (xkb_keycode_t kc = lo; kc <= hi; ++kc) {
        const std::size_t i = kc - lo;
        const xkb_keysym_t first = FirstLevel(keymap, kc, layout);
        const xkb_keysym_t usFirst = usMap != nullptr ? FirstLevel(usMap, kc, 0) : XKB_KEY_NoSymbol;
        if (const std::optional<std::uint16_t> vk = NamedVk(first)) {
          vks[i] = *vk;
        } else if (first != XKB_KEY_NoSymbol && (xkb_keysym_to_utf32(first) != 0 || IsDead(first))) {
          open[i] = true;
          if (usFirst >= '0' && usFirst <= '9') take(i, ByAscii(usFirst)->vk);
        }
      }
      for (xkb_keycode_t kc = lo; kc <= hi; ++kc) {
        const keys::Key* k = open[kc - lo] ? ByAscii(FirstLevel(keymap, kc, layout)) : nullptr;
        if (k != nullptr && !taken[k->vk]) take(kc - lo, k->vk);
      }
      for (xkb_keycode_t kc = lo; kc <= hi && usMap != nullptr; ++kc) {
        const keys::Key* k = open[kc - lo] ? ByAscii(FirstLevel(usMap, kc, 0)) : nullptr;
        if (k != nullptr && !taken[k->vk]) take(kc - lo, k->vk);
      }
      places.push_back(std::move(vks));
    }
  }

  std::uint16_t VirtualKey(xkb_keycode_t kc) const {
    // The keypad as it is now: digits with Num Lock, movement without.
    if (const xkb_keysym_t now = xkb_state_key_get_one_sym(state, kc); IsKeypad(now))
      if (const std::optional<std::uint16_t> vk = NamedVk(now)) return *vk;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, kc);
    const xkb_keycode_t lo = xkb_keymap_min_keycode(keymap);
    if (layout >= places.size() || kc < lo || kc - lo >= places[layout].size()) return 0;
    return places[layout][kc - lo];
  }

  xkb_keymap* UsKeymap() {
    if (!usTried) {
      usTried = true;
      us = FromNames("us", "");
    }
    return us;
  }

  // What the key types through the compose state: its own text, a sequence's
  // result, or nothing while a sequence goes on or when it was broken.
  std::string Typed(xkb_keycode_t kc) {
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, kc);
    if (compose != nullptr && sym != XKB_KEY_NoSymbol &&
        xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
      switch (xkb_compose_state_get_status(compose)) {
        case XKB_COMPOSE_COMPOSING: return {};
        case XKB_COMPOSE_COMPOSED: {
          char text[64];
          xkb_compose_state_get_utf8(compose, text, sizeof text);
          xkb_compose_state_reset(compose);
          return text;
        }
        case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); return {};
        case XKB_COMPOSE_NOTHING: break;
      }
    }
    char text[64];
    xkb_state_key_get_utf8(state, kc, text, sizeof text);
    return text;
  }

  void EndSequence(xkb_keycode_t kc) {
    if (compose != nullptr && !IsModifier(xkb_state_key_get_one_sym(state, kc)))
      xkb_compose_state_reset(compose);
  }
};

WaylandKeyboard::WaylandKeyboard() : WaylandKeyboard(LocaleFromEnvironment()) {}

WaylandKeyboard::WaylandKeyboard(const std::string& locale) : s_(std::make_unique<State>()) {
  s_->context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (s_->context == nullptr) return;
  xkb_context_set_user_data(s_->context, &s_->log);
  xkb_context_set_log_fn(s_->context, Log);
  xkb_context_set_log_level(s_->context, XKB_LOG_LEVEL_ERROR);
  for (const std::string& l : ComposeLocales(locale)) {
    s_->composeTable =
        xkb_compose_table_new_from_locale(s_->context, l.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (s_->composeTable != nullptr) break;
  }
  if (s_->composeTable != nullptr)
    s_->compose = xkb_compose_state_new(s_->composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
}

WaylandKeyboard::~WaylandKeyboard() = default;

bool WaylandKeyboard::Keymap(std::uint32_t format, int fd, std::uint32_t size, std::string& error) {
  const FdCloser closer{fd};
  if (format != kFormatXkbV1) {
    error = "keymap format " + std::to_string(format) + " is not xkb_v1";
    return false;
  }
  if (s_->context == nullptr) {
    error = "no xkb context for the keymap";
    return false;
  }
  if (fd < 0 || size == 0) {
    error = fd < 0 ? "no keymap file descriptor" : "the keymap is empty";
    return false;
  }
  // Reading past the file's end would fault, not fail.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(size)) {
    error = "the keymap file holds " + std::to_string(st.st_size) + " bytes, not the " +
            std::to_string(size) + " announced";
    return false;
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    error = "cannot map the keymap (" + std::to_string(size) + " bytes): " + std::strerror(errno);
    return false;
  }
  const char* text = static_cast<const char*>(map);
  s_->log = {true, {}};
  xkb_keymap* km = xkb_keymap_new_from_buffer(s_->context, text, strnlen(text, size),
                                              XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
  s_->log.capturing = false;
  munmap(map, size);
  if (km == nullptr) {
    error = "the keymap does not compile";
    if (!s_->log.first.empty()) error += ": " + s_->log.first;
    return false;
  }
  s_->Install(km);
  repeatKey_.reset();
  return true;
}

bool WaylandKeyboard::KeymapFromNames(const std::string& layout, const std::string& variant) {
  if (s_->context == nullptr) return false;
  xkb_keymap* km = s_->FromNames(layout.c_str(), variant.c_str());
  if (km == nullptr) return false;
  s_->Install(km);
  repeatKey_.reset();
  return true;
}

bool WaylandKeyboard::HasKeymap() const { return s_->state != nullptr; }

void WaylandKeyboard::Modifiers(std::uint32_t depressed, std::uint32_t latched,
                                std::uint32_t locked, std::uint32_t group) {
  if (s_->state != nullptr) xkb_state_update_mask(s_->state, depressed, latched, locked, 0, 0, group);
}

void WaylandKeyboard::RepeatInfo(std::int32_t rate, std::int32_t delayMs) {
  // The schedule so far stands; the new pace starts from the next repeat.
  if (const std::optional<std::uint32_t> due = RepeatDue()) {
    repeatBase_ = *due;
    repeatCount_ = 0;
  }
  rate_ = std::max(rate, 0);
  delayMs_ = std::max(delayMs, 0);
  if (rate_ == 0) repeatKey_.reset();
}

void WaylandKeyboard::Press(std::uint32_t key, std::deque<InputEvent>& out) {
  State& s = *s_;
  const xkb_keycode_t kc = key + kEvdevOffset;
  InputEvent down;
  down.kind = InputEvent::Kind::KeyDown;
  down.vk = s.VirtualKey(kc);
  const bool ctrl = s.Chord(kc, s.ctrl);
  const bool alt = s.Chord(kc, s.alt);
  // Control characters ride with their keys, as the table has them.
  const keys::Key* k = keys::ByVk(down.vk);
  if (k != nullptr && k->plain > 0 && k->plain < 0x20) {
    s.EndSequence(kc);
    if (!ctrl) down.ch = static_cast<std::uint8_t>(k->plain);
    out.push_back(down);
    return;
  }
  if (ctrl || alt) {
    s.EndSequence(kc);
    // An Alt chord's letter is what the key types at its level, when the set has it.
    const std::optional<std::uint8_t> letter =
        UnicodeToCp1252(xkb_state_key_get_utf32(s.state, kc));
    if (!ctrl && letter && *letter >= 0x20 && *letter != 0x7F) down.ch = *letter;
    out.push_back(down);
    return;
  }
  const std::string text = s.Typed(kc);
  out.push_back(down);
  const std::string_view view(text);
  std::size_t pos = 0;
  while (pos < view.size()) {
    const std::optional<char32_t> cp = DecodeUtf8(view, pos);
    if (!cp) ++pos;  // a malformed byte is a character refused
    if (cp && (*cp < 0x20 || *cp == 0x7F)) continue;
    InputEvent c;
    c.kind = InputEvent::Kind::Char;
    c.ch = cp ? UnicodeToCp1252(*cp).value_or(0) : 0;
    out.push_back(c);
  }
}

void WaylandKeyboard::Key(std::uint32_t key, bool pressed, std::uint32_t now,
                          std::deque<InputEvent>& out) {
  State& s = *s_;
  if (s.state == nullptr || key > 0xFFFF) return;
  auto held = std::find_if(s.held.begin(), s.held.end(),
                           [&](const auto& h) { return h.first == key; });
  if (!pressed) {
    InputEvent up;
    up.kind = InputEvent::Kind::KeyUp;
    up.vk = held != s.held.end() ? held->second : s.VirtualKey(key + kEvdevOffset);
    if (held != s.held.end()) s.held.erase(held);
    out.push_back(up);
    if (repeatKey_ == key) repeatKey_.reset();
    return;
  }
  const std::size_t first = out.size();
  Press(key, out);
  const std::uint16_t vk = out[first].vk;
  if (held != s.held.end()) {
    held->second = vk;
  } else {
    s.held.emplace_back(key, vk);
  }
  // The last key pressed is the one that repeats, if it does at all.
  repeatKey_.reset();
  if (rate_ > 0 && xkb_keymap_key_repeats(s.keymap, key + kEvdevOffset) != 0) {
    repeatKey_ = key;
    repeatBase_ = now + static_cast<std::uint32_t>(delayMs_);
    repeatCount_ = 0;
  }
}

void WaylandKeyboard::Leave() {
  repeatKey_.reset();
  s_->held.clear();
  if (s_->compose != nullptr) xkb_compose_state_reset(s_->compose);
}

void WaylandKeyboard::Leave(std::deque<InputEvent>& out) {
  for (const auto& [key, vk] : s_->held) {
    InputEvent up;
    up.kind = InputEvent::Kind::KeyUp;
    up.vk = vk;
    out.push_back(up);
  }
  Leave();
}

std::optional<std::uint32_t> WaylandKeyboard::RepeatDue() const {
  if (!repeatKey_ || rate_ <= 0) return std::nullopt;
  // From one base, not step by step: 1000 / rate need not be whole milliseconds.
  return repeatBase_ +
         static_cast<std::uint32_t>(std::uint64_t{repeatCount_} * 1000 / static_cast<std::uint32_t>(rate_));
}

void WaylandKeyboard::Repeat(std::uint32_t now, std::deque<InputEvent>& out) {
  const std::optional<std::uint32_t> due = RepeatDue();
  // Differences, so that the clock may wrap.
  if (!due || static_cast<std::int32_t>(now - *due) < 0) return;
  Press(*repeatKey_, out);
  ++repeatCount_;
  if (static_cast<std::int32_t>(now - *RepeatDue()) >= 0) {
    // Fell behind: the missed repeats are dropped, the next is an interval on.
    repeatBase_ = now;
    repeatCount_ = 1;
  }
}

}  // namespace drune::platform
