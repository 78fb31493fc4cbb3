/*
 * Turns script text into commands, one line at a time. ScriptReader collects a line, counts it and
 * passes it to a LineParser made for that line, which splits it into a word and arguments and
 * returns a command, nothing for a blank or comment line, or throws a ScriptError with the line
 * number. The state of Shift, Ctrl and Alt is kept outside the parser in HeldKeys, so a keydown on
 * one line changes the characters that later key lines produce.
 */
#include "backends/headless/script.h"

#include <array>
#include <cstdio>
#include <limits>

#include "drune/keys.h"
#include "text/cp1252.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace drune::platform::script {

namespace {

using Kind = InputEvent::Kind;

constexpr std::uint16_t kVkShift = keys::Vk("SHIFT");
constexpr std::uint16_t kVkCtrl = keys::Vk("CTRL");
constexpr std::uint16_t kVkAlt = keys::Vk("ALT");

// A key as the script uses it. A character code of 0 stands for no character.
struct KeyInfo {
  std::uint16_t vk = 0;
  std::uint8_t ch = 0;         // typed without modifiers
  std::uint8_t shifted = 0;    // typed with Shift
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only, whatever the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Names match in any case. A key that the table knows but does not mark for script use is reported
// like an unknown one.
std::optional<KeyInfo> FindKey(std::string_view name) {
  std::string up;
  for (char c : name) up += Upper(c);
  const keys::Key* key = keys::ByName(up);
  if (key == nullptr || !key->script) return std::nullopt;
  return KeyInfo{key->vk, static_cast<std::uint8_t>(key->plain),
                 static_cast<std::uint8_t>(key->shifted)};
}

bool IsModifier(std::uint16_t vk) { return vk == kVkShift || vk == kVkCtrl || vk == kVkAlt; }

// Ignores keys other than the three modifiers, so callers can pass any key without testing it
// first.
void Hold(HeldKeys& held, std::uint16_t vk, bool down) {
  if (vk == kVkShift) held.shift = down;
  if (vk == kVkCtrl) held.ctrl = down;
  if (vk == kVkAlt) held.alt = down;
}

bool Held(const HeldKeys& held, std::uint16_t vk) {
  return (vk == kVkShift && held.shift) || (vk == kVkCtrl && held.ctrl) ||
         (vk == kVkAlt && held.alt);
}

// The character a key types with the modifiers held: Ctrl with a letter gives
// its control code, Ctrl with anything else nothing; Alt leaves it as it is.
std::uint8_t CharFor(const KeyInfo& key, const HeldKeys& held) {
  if (held.ctrl) {
    // Ctrl+C gives 67 - 65 + 1 = 3. With Alt held as well, no character is typed.
    if (!held.alt && key.vk >= 'A' && key.vk <= 'Z') return static_cast<std::uint8_t>(key.vk - 'A' + 1);
    return 0;
  }
  return held.shift ? key.shifted : key.ch;
}

InputEvent KeyDown(std::uint16_t vk, std::uint8_t ch) {
  InputEvent e;
  e.kind = Kind::KeyDown;
  e.vk = vk;
  e.ch = ch;
  return e;
}

InputEvent KeyUp(std::uint16_t vk) {
  InputEvent e;
  e.kind = Kind::KeyUp;
  e.vk = vk;
  return e;
}

std::string Quote(std::string_view s) { return QuotedForMessage(s); }

// Parses a single line. word_ and args_ are views into the text given to Parse, so they must not
// be used after that text is gone; text that a command keeps is copied into a string.
class LineParser {
 public:
  LineParser(int lineNumber, HeldKeys& held) : line_(lineNumber), held_(held) {}

  [[noreturn]] void Fail(const std::string& message) const { throw ScriptError(line_, message); }

  std::optional<Command> Parse(std::string_view text) {
    // Drops one carriage return, so files with CR LF line ends parse like those with LF alone.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    if (text.empty() || text.front() == '#') return std::nullopt;

    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    std::string_view word = text.substr(0, end);
    // The rest after one blank, as it stands: for the commands that take text.
    std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view{};

    // The three text commands come before the '#' cut below, so '#' is ordinary text for them:
    // "echo a # b" prints "a # b". For type and echo, blanks after the first one are kept too.
    if (word == "type") return Type(rest);
    if (word == "echo") return EchoCommand{std::string(rest)};
    if (word == "shot") {
      std::string_view file = TrimBlanks(rest);
      if (file.empty()) Fail("'shot' needs a file name");
      return ShotCommand{std::string(file)};
    }

    std::string_view args = text.substr(end);
    // The cut is at the first '#', even inside a word: "key A#B" presses A.
    if (std::size_t hash = args.find('#'); hash != std::string_view::npos) args = args.substr(0, hash);
    Split(args);
    // Count, Unsigned and Signed name the command in their messages, so this has to be set before
    // they run.
    word_ = word;

    if (word == "wait") {
      Count(1, 1, "MS");
      return WaitCommand{Unsigned(args_[0])};
    }
    if (word == "key") {
      if (args_.empty()) Fail("'key' needs at least one key");
      KeyCommand cmd;
      for (std::string_view chord : args_) Press(chord, cmd.events);
      return cmd;
    }
    if (word == "keydown" || word == "keyup") {
      Count(1, 1, "KEY");
      const bool down = word == "keydown";
      KeyInfo key = Key(args_[0]);
      KeyCommand cmd;
      if (down) {
        cmd.events.push_back(KeyDown(key.vk, CharFor(key, held_)));
      } else {
        cmd.events.push_back(KeyUp(key.vk));
      }
      // The state changes after the event is built, so a key's own press is worked out with the
      // modifiers held before it.
      Hold(held_, key.vk, down);
      return cmd;
    }
    if (word == "move" || word == "moveby") {
      Count(2, 2, word == "move" ? "X Y" : "DX DY");
      int a = Signed(args_[0]);
      int b = Signed(args_[1]);
      if (word == "move") return MoveCommand{a, b};
      return MoveByCommand{a, b};
    }
    if (word == "click") {
      Count(0, 3, "[left|right|middle] [X Y]");
      ClickCommand cmd;
      std::size_t next = 0;
      // The number of arguments tells the forms apart: one or three start with a button, two are a
      // position. "click right 10 20" takes the button, which leaves two for X and Y, while "click
      // 10" is reported as an unknown button.
      if (args_.size() == 1 || args_.size() == 3) cmd.button = Button(args_[next++]);
      if (args_.size() - next == 2) {
        cmd.at = Point{Signed(args_[next]), Signed(args_[next + 1])};
      } else if (args_.size() != next) {
        Fail("'click' takes [left|right|middle] [X Y]");
      }
      return cmd;
    }
    if (word == "press" || word == "release") {
      Count(1, 1, "BUTTON");
      return ButtonCommand{Button(args_[0]), word == "press"};
    }
    if (word == "activate" || word == "deactivate") {
      Count(0, 0, "");
      return ActivationCommand{word == "activate"};
    }
    if (word == "dump") {
      Count(0, 0, "");
      return DumpCommand{};
    }
    Fail("unknown command " + Quote(word));
  }

 private:
  void Split(std::string_view s) {
    args_.clear();
    std::size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && IsBlank(s[i])) ++i;
      std::size_t start = i;
      while (i < s.size() && !IsBlank(s[i])) ++i;
      if (i > start) args_.push_back(s.substr(start, i - start));
    }
  }

  void Count(std::size_t min, std::size_t max, std::string_view usage) const {
    if (args_.size() > max) {
      Fail("too many arguments for " + Quote(word_) +
           (usage.empty() ? std::string(": it takes none") : ": expected " + std::string(usage)));
    }
    if (args_.size() < min) Fail(Quote(word_) + " needs " + std::string(usage));
  }

  std::uint32_t Unsigned(std::string_view s) const {
    std::uint64_t n = 0;
    // Ten digits are enough for 4294967295 and keep the 64-bit sum far from overflow. Leading
    // zeros count towards the ten.
    bool ok = !s.empty() && s.size() <= 10;
    for (char c : s) {
      if (c < '0' || c > '9') ok = false;
      if (ok) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!ok || n > std::numeric_limits<std::uint32_t>::max()) {
      Fail("bad number " + Quote(s) + " for " + Quote(word_) +
           ": expected milliseconds from 0 to 4294967295");
    }
    return static_cast<std::uint32_t>(n);
  }

  int Signed(std::string_view s) const {
    std::string_view digits = (!s.empty() && s.front() == '-') ? s.substr(1) : s;
    long n = 0;
    // At most six digits, so the sum stays below 1000000 and fits any long. A leading '+' is not
    // accepted.
    bool ok = !digits.empty() && digits.size() <= 6;
    for (char c : digits) {
      if (c < '0' || c > '9') ok = false;
      if (ok) n = n * 10 + (c - '0');
    }
    // The sign is applied before the range test, so that -32768 passes while 32768 does not.
    if (digits.size() != s.size()) n = -n;
    if (!ok || n < -32768 || n > 32767) {
      Fail("bad number " + Quote(s) + " for " + Quote(word_) +
           ": expected a number from -32768 to 32767");
    }
    return static_cast<int>(n);
  }

  int Button(std::string_view s) const {
    if (s == "left") return kButtonLeft;
    if (s == "right") return kButtonRight;
    if (s == "middle") return kButtonMiddle;
    Fail("unknown button " + Quote(s) + ": expected left, right or middle");
  }

  KeyInfo Key(std::string_view name) const {
    std::optional<KeyInfo> key = FindKey(name);
    if (!key) Fail("unknown key " + Quote(name));
    return *key;
  }

  // One press of a chord such as SHIFT+TAB: the held modifiers go down in
  // order, the last key is pressed and released, the modifiers come up in
  // reverse order. A modifier already held by keydown stays as it is.
  void Press(std::string_view chord, std::vector<InputEvent>& out) {
    std::vector<KeyInfo> parts;
    std::size_t start = 0;
    for (;;) {
      std::size_t plus = chord.find('+', start);
      std::string_view name = chord.substr(start, plus == std::string_view::npos ? plus : plus - start);
      // Catches a '+' at either end and two in a row, such as "SHIFT+" or "+A".
      if (name.empty()) Fail("bad chord " + Quote(chord));
      // All names are looked up before the first event is made, so an unknown key fails with the
      // held state unchanged.
      parts.push_back(Key(name));
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
    std::vector<std::uint16_t> pressed;
    // Covers all parts but the last, which is the key itself. A single key skips the loop.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!IsModifier(parts[i].vk)) {
        Fail("bad chord " + Quote(chord) + ": only SHIFT, CTRL and ALT can be held");
      }
      // A modifier that is already down gets no second press, and since it is not added to
      // pressed, it is not released at the end either.
      if (Held(held_, parts[i].vk)) continue;
      out.push_back(KeyDown(parts[i].vk, 0));
      Hold(held_, parts[i].vk, true);
      pressed.push_back(parts[i].vk);
    }
    const KeyInfo& key = parts.back();
    // CharFor sees the modifiers pressed above. SHIFT+A gives SHIFT down, A down with its shifted
    // character, A up, SHIFT up.
    out.push_back(KeyDown(key.vk, CharFor(key, held_)));
    out.push_back(KeyUp(key.vk));
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
      out.push_back(KeyUp(*it));
      Hold(held_, *it, false);
    }
  }

  // Types text by character, not by keyboard state: held modifiers are not consulted and no Shift
  // events are made. Each character becomes one press and one release.
  KeyCommand Type(std::string_view text) const {
    if (text.empty()) Fail("'type' needs text");
    KeyCommand cmd;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t at = pos;
      // DecodeUtf8 moves pos past the character it read, which is what advances the loop; at keeps
      // the start for the error message.
      std::optional<char32_t> cp = DecodeUtf8(text, pos);
      if (!cp) Fail("'type' text is not valid UTF-8");
      std::optional<std::uint8_t> ch = UnicodeToCp1252(*cp);
      if (!ch) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*cp));
        Fail("cannot type " + Quote(text.substr(at, pos - at)) + " (" + code +
             "): it has no Windows-1252 code");
      }
      if (*ch == 0) Fail("cannot type a NUL character");
      std::uint16_t vk = 0;
      const char c = static_cast<char>(*ch);
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        // Both cases of a letter share one key, so 'A' is looked up as 'a' but still types 'A'.
        // The key table must have an entry for each letter and digit, as the result is used at
        // once. Other characters go out with key code 0.
        vk = keys::ByPlainChar(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c))->vk;
      }
      cmd.events.push_back(KeyDown(vk, *ch));
      cmd.events.push_back(KeyUp(vk));
    }
    return cmd;
  }

  int line_;
  HeldKeys& held_;
  std::string_view word_;
  std::vector<std::string_view> args_;
};

}  // namespace

ScriptError::ScriptError(int line, const std::string& message)
    : std::runtime_error("script line " + std::to_string(line) + ": " + message), line_(line) {}

std::optional<Command> ParseScriptLine(std::string_view line, int lineNumber, HeldKeys& held) {
  return LineParser(lineNumber, held).Parse(line);
}

// Returns false only when no byte is left, so an empty line still counts and gives an empty
// buffer. A last line without a line break is accepted.
bool ScriptReader::ReadLine() {
  buffer_.clear();
  char c = 0;
  if (!in_.get(c)) return false;
  ++line_;
  while (c != '\n') {
    // Tested before the byte is added, so a line of exactly kMaxScriptLine bytes passes. The line
    // break is not counted, but a carriage return is.
    if (buffer_.size() == kMaxScriptLine) {
      throw ScriptError(line_, "line longer than " + std::to_string(kMaxScriptLine) + " bytes");
    }
    buffer_ += c;
    if (!in_.get(c)) break;
  }
  return true;
}

std::optional<Command> ScriptReader::Next() {
  while (ReadLine()) {
    // Blank and comment lines are skipped here but still counted, so line_ is the number of the
    // line that gave the command.
    if (std::optional<Command> cmd = ParseScriptLine(buffer_, line_, held_)) return cmd;
  }
  return std::nullopt;
}

}  // namespace drune::platform::script
