// Headless scripts: one command a line, read a line at a time as the run goes
// (a pipe can feed it live). Keyboard commands expand into the backend's
// input events; mouse commands that depend on the cursor are kept as commands.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/backend.h"
#include "gfx/geometry.h"

namespace drune::platform::script {


// Mouse buttons as InputEvent numbers them.
constexpr int kButtonLeft = 0;
constexpr int kButtonRight = 1;
constexpr int kButtonMiddle = 2;

struct WaitCommand {          // wait MS
  std::uint32_t ms = 0;
};
struct KeyCommand {           // key, keydown, keyup, type: the events in order
  std::vector<InputEvent> events;
};
struct MoveCommand {          // move X Y
  int x = 0;
  int y = 0;
};
struct MoveByCommand {        // moveby DX DY
  int dx = 0;
  int dy = 0;
};
struct ClickCommand {         // click [BUTTON] [X Y]
  int button = kButtonLeft;
  std::optional<Point> at;
};
struct ButtonCommand {        // press BUTTON / release BUTTON
  int button = kButtonLeft;
  bool down = true;
};
struct ActivationCommand {    // activate (true) / deactivate (false)
  bool active = true;
};
struct ShotCommand {          // shot FILE
  std::string file;
};
struct DumpCommand {};        // dump
struct EchoCommand {          // echo TEXT
  std::string text;
};

using Command = std::variant<WaitCommand, KeyCommand, MoveCommand, MoveByCommand,
                                   ClickCommand, ButtonCommand, ActivationCommand, ShotCommand,
                                   DumpCommand, EchoCommand>;

// A bad line; what() is the whole message, "script line 7: unknown key 'F13'".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message);
  int line() const { return line_; }

 private:
  int line_;
};

// Modifier keys held down by keydown (and not yet released by keyup); they
// change the characters that later key presses type.
struct HeldKeys {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// One line without its line end (a trailing CR is dropped). Nothing for a
// blank or comment line. Throws ScriptError naming `lineNumber`.
std::optional<Command> ParseScriptLine(std::string_view line, int lineNumber, HeldKeys& held);

// The longest script line, line end excluded: a longer one is a bad line (so
// an endless input without line breaks cannot fill the memory).
inline constexpr std::size_t kMaxScriptLine = 4096;

class ScriptReader {
 public:
  explicit ScriptReader(std::istream& in) : in_(in) {}

  // The next command, or nothing at the end of the input. Reads no further
  // than the line it returns. Throws ScriptError.
  std::optional<Command> Next();

  int line() const { return line_; }  // number of the last line read

 private:
  bool ReadLine();  // the next line into buffer_, counted; false at the end of the input

  std::istream& in_;
  int line_ = 0;
  HeldKeys held_;
  std::string buffer_;
};

}  // namespace drune::platform::script
