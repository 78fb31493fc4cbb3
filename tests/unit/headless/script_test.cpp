// The script reader: command parsing, key expansion, errors, line-at-a-time reading.
#include "backends/headless/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using namespace drune::platform::script;
using drune::platform::InputEvent;
using drune::platform::Point;
using Kind = drune::platform::InputEvent::Kind;

namespace {

// "D41.61" for KeyDown vk 0x41 ch 0x61, "U41" for KeyUp.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    // Holds the longest form expected, such as "D41.61", with room to spare; snprintf would cut
    // anything longer instead of overrunning.
    char buf[16];
    if (e.kind == Kind::KeyDown) {
      std::snprintf(buf, sizeof buf, "D%02X.%02X", e.vk, e.ch);
    } else if (e.kind == Kind::KeyUp) {
      std::snprintf(buf, sizeof buf, "U%02X", e.vk);
    } else {
      // An event of another kind shows up as "?" and fails the comparison, where leaving it out
      // would hide it.
      std::snprintf(buf, sizeof buf, "?");
    }
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// Parses lines in order (sharing the held keys) and describes each one's keys.
std::vector<std::string> KeySeq(const std::vector<std::string>& lines) {
  // One set of held keys goes through all the lines, so a "keydown SHIFT" changes what the lines
  // after it produce.
  HeldKeys held;
  std::vector<std::string> out;
  int n = 0;
  for (const std::string& line : lines) {
    std::optional<Command> cmd = ParseScriptLine(line, ++n, held);
    // Blank lines and other commands get an entry too, so the result has one string per line and
    // its indexes match the input's.
    if (!cmd || !std::holds_alternative<KeyCommand>(*cmd)) {
      out.push_back("not keys");
    } else {
      out.push_back(Describe(std::get<KeyCommand>(*cmd).events));
    }
  }
  return out;
}

// Starts with no key held on each call, so cases cannot affect one another.
std::string Keys(const std::string& line) { return KeySeq({line})[0]; }

Command One(const std::string& line) {
  HeldKeys held;
  std::optional<Command> cmd = ParseScriptLine(line, 1, held);
  EXPECT_TRUE(cmd.has_value()) << line;
  return cmd.value_or(DumpCommand{});
}

std::string ErrorOf(const std::string& line) {
  HeldKeys held;
  try {
    ParseScriptLine(line, 7, held);
  } catch (const ScriptError& e) {
    // The exception carries the line number by itself as well as inside its text.
    EXPECT_EQ(e.line(), 7);
    return e.what();
  }
  return "no error";
}

// Modifiers go down in the order written and come up in reverse around the key. The character
// after the dot follows them: A gives 61, with SHIFT 41; CTRL+C gives 03, but CTRL+ALT+C gives 00,
// while ALT alone keeps the character. Function and arrow keys have 00. Key names work in lower
// case too, and a modifier named alone is pressed and released like any other key.
TEST(ScriptKeys, PressesAndChords) {
  struct Case {
    const char* line;
    const char* events;
  } cases[] = {
      {"key A", "D41.61 U41"},
      {"key SHIFT+A", "D10.00 D41.41 U41 U10"},
      {"key ALT+F4", "D12.00 D73.00 U73 U12"},
      {"key SHIFT+TAB", "D10.00 D09.09 U09 U10"},
      {"key CTRL+ESCAPE", "D11.00 D1B.00 U1B U11"},
      {"key CTRL+C", "D11.00 D43.03 U43 U11"},
      {"key CTRL+ALT+C", "D11.00 D12.00 D43.00 U43 U12 U11"},
      {"key ALT+SHIFT+S", "D12.00 D10.00 D53.53 U53 U10 U12"},
      {"key ALT+U", "D12.00 D55.75 U55 U12"},
      {"key ENTER ESCAPE SPACE BACK", "D0D.0D U0D D1B.1B U1B D20.20 U20 D08.08 U08"},
      {"key 0 9 SHIFT+7", "D30.30 U30 D39.39 U39 D10.00 D37.26 U37 U10"},
      {"key F1 F9 F10 F12", "D70.00 U70 D78.00 U78 D79.00 U79 D7B.00 U7B"},
      {"key DELETE LEFT UP RIGHT DOWN HOME END",
       "D2E.00 U2E D25.00 U25 D26.00 U26 D27.00 U27 D28.00 U28 D24.00 U24 D23.00 U23"},
      {"key SHIFT CTRL ALT", "D10.00 U10 D11.00 U11 D12.00 U12"},
      {"key tab escape", "D09.09 U09 D1B.1B U1B"},
      {"  key\tZ   # trailing comment", "D5A.7A U5A"},
      {"key Q\r", "D51.71 U51"},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.line), c.events) << c.line;
}

TEST(ScriptKeys, HeldModifiersLastAcrossLines) {
  // With Shift already held, "key SHIFT+B" sends no Shift events of its own and leaves it down, so
  // the later "keyup SHIFT" still has something to release. After that A is 61 again. The held
  // CTRL turns D into 04.
  EXPECT_EQ(KeySeq({"keydown SHIFT", "key A", "key SHIFT+B", "keyup SHIFT", "key A", "keydown A",
                  "keyup A", "keydown CTRL", "key D", "keyup CTRL"}),
            (std::vector<std::string>{"D10.00", "D41.41 U41", "D42.42 U42", "U10", "D41.61 U41",
                                      "D41.61", "U41", "D11.00", "D44.04 U44", "U11"}));
}

TEST(ScriptKeys, TypeText) {
  // Letters and digits carry their key code, while the comma, space and exclamation mark go out
  // with key code 00 and only a character. The capital H comes without any Shift events.
  EXPECT_EQ(Keys("type Hi, 5!"), "D48.48 U48 D49.69 U49 D00.2C U00 D00.20 U00 D35.35 U35 D00.21 U00");
  // Characters are sent as Windows-1252 codes, not Unicode values: U+20AC becomes 80 and U+0178
  // becomes 9F, while U+00E9 keeps its value.
  EXPECT_EQ(Keys("type \xC3\xA9\xE2\x82\xAC\xC5\xB8"), "D00.E9 U00 D00.80 U00 D00.9F U00");  // é € Ÿ
  // Within typed text "#" is a character and does not start a comment.
  EXPECT_EQ(Keys("type a#b"), "D41.61 U41 D00.23 U00 D42.62 U42");
  // Just one blank separates the command from its text, so the second is typed; the carriage
  // return at the end is dropped.
  EXPECT_EQ(Keys("type  x\r"), "D00.20 U00 D58.78 U58");
  EXPECT_EQ(KeySeq({"keydown SHIFT", "type a"})[1], "D41.61 U41");  // text types as written
}

TEST(Commands, Values) {
  EXPECT_EQ(std::get<WaitCommand>(One("wait 0")).ms, 0u);
  // The largest 32-bit value is still accepted; the error table below has the next one,
  // 4294967296, refused.
  EXPECT_EQ(std::get<WaitCommand>(One("wait 4294967295")).ms, 4294967295u);
  // Coordinates may be negative or lie off the screen here: the parser only checks the range
  // -32768 to 32767, and the backend does the clamping.
  auto move = std::get<MoveCommand>(One("move -5 32767"));
  EXPECT_EQ(move.x, -5);
  EXPECT_EQ(move.y, 32767);
  auto by = std::get<MoveByCommand>(One("moveby 3 -32768"));
  EXPECT_EQ(by.dx, 3);
  EXPECT_EQ(by.dy, -32768);

  // Button and position can each be left out. The button defaults to left, and an empty position
  // means the click happens where the cursor is.
  auto click = std::get<ClickCommand>(One("click"));
  EXPECT_EQ(click.button, kButtonLeft);
  EXPECT_FALSE(click.at);
  click = std::get<ClickCommand>(One("click right"));
  EXPECT_EQ(click.button, kButtonRight);
  EXPECT_FALSE(click.at);
  click = std::get<ClickCommand>(One("click 10 20"));
  EXPECT_EQ(click.button, kButtonLeft);
  EXPECT_EQ(click.at, (drune::platform::Point{10, 20}));
  click = std::get<ClickCommand>(One("click middle 1 2"));
  EXPECT_EQ(click.button, kButtonMiddle);
  EXPECT_EQ(click.at, (drune::platform::Point{1, 2}));

  auto press = std::get<ButtonCommand>(One("press right"));
  EXPECT_TRUE(press.down);
  EXPECT_EQ(press.button, kButtonRight);
  EXPECT_FALSE(std::get<ButtonCommand>(One("release left")).down);
  EXPECT_TRUE(std::get<ActivationCommand>(One("activate")).active);
  EXPECT_FALSE(std::get<ActivationCommand>(One("deactivate")).active);
  // Blanks inside the file name are kept and those at its end dropped, so a name with spaces needs
  // no quotes.
  EXPECT_EQ(std::get<ShotCommand>(One("shot out dir/a b.png  ")).file, "out dir/a b.png");
  EXPECT_TRUE(std::holds_alternative<DumpCommand>(One("dump # at the end")));
  // Echo keeps everything after the one separating blank, "#" included, whereas "dump" above
  // allows a comment after it.
  EXPECT_EQ(std::get<EchoCommand>(One("echo  hi # not a comment")).text, " hi # not a comment");
  // Empty text is fine for echo, although "type" without text is an error.
  EXPECT_EQ(std::get<EchoCommand>(One("echo")).text, "");
  EXPECT_EQ(std::get<EchoCommand>(One("echo done\r")).text, "done");

  HeldKeys held;
  // Such lines give an empty result and not an error, which is what lets the reader pass over
  // them.
  for (const char* skipped : {"", "   ", "\t", "# comment", "   # indented", "\r"}) {
    EXPECT_FALSE(ParseScriptLine(skipped, 1, held)) << skipped;
  }
}

// Messages are compared whole, so a change of wording has to be made here too. Numbers must be
// entirely decimal, which rules out "10ms" and "0x10". Command and button names are
// case-sensitive, unlike key names. For "type", bytes that are not valid UTF-8 get one message,
// while a valid character without a Windows-1252 code, such as C4 81 = U+0101, gets another that
// names it.
TEST(Commands, Errors) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"key F13", "script line 7: unknown key 'F13'"},
      {"key F0", "script line 7: unknown key 'F0'"},
      {"key AB", "script line 7: unknown key 'AB'"},
      {"key", "script line 7: 'key' needs at least one key"},
      {"key A+B", "script line 7: bad chord 'A+B': only SHIFT, CTRL and ALT can be held"},
      {"key SHIFT+", "script line 7: bad chord 'SHIFT+'"},
      {"key +A", "script line 7: bad chord '+A'"},
      {"keydown", "script line 7: 'keydown' needs KEY"},
      {"keyup A B", "script line 7: too many arguments for 'keyup': expected KEY"},
      {"frob", "script line 7: unknown command 'frob'"},
      {"Wait 10", "script line 7: unknown command 'Wait'"},
      {"wait", "script line 7: 'wait' needs MS"},
      {"wait 10ms", "script line 7: bad number '10ms' for 'wait': expected milliseconds from 0 to 4294967295"},
      {"wait -1", "script line 7: bad number '-1' for 'wait': expected milliseconds from 0 to 4294967295"},
      {"wait 4294967296", "script line 7: bad number '4294967296' for 'wait': expected milliseconds from 0 to 4294967295"},
      {"wait 1 2", "script line 7: too many arguments for 'wait': expected MS"},
      {"move 1", "script line 7: 'move' needs X Y"},
      {"move 1 40000", "script line 7: bad number '40000' for 'move': expected a number from -32768 to 32767"},
      {"moveby - 1", "script line 7: bad number '-' for 'moveby': expected a number from -32768 to 32767"},
      {"moveby 0x10 1", "script line 7: bad number '0x10' for 'moveby': expected a number from -32768 to 32767"},
      {"click up", "script line 7: unknown button 'up': expected left, right or middle"},
      {"click left 1 2 3", "script line 7: too many arguments for 'click': expected [left|right|middle] [X Y]"},
      {"press", "script line 7: 'press' needs BUTTON"},
      {"release Left", "script line 7: unknown button 'Left': expected left, right or middle"},
      {"type", "script line 7: 'type' needs text"},
      {"type \xC4\x81", "script line 7: cannot type '\xC4\x81' (U+0101): it has no Windows-1252 code"},
      {"type \xE2\x98\x83", "script line 7: cannot type '\xE2\x98\x83' (U+2603): it has no Windows-1252 code"},
      {"type \xFF", "script line 7: 'type' text is not valid UTF-8"},
      {"type \xC3", "script line 7: 'type' text is not valid UTF-8"},
      {"type \xC0\xAF", "script line 7: 'type' text is not valid UTF-8"},  // overlong
      {"shot", "script line 7: 'shot' needs a file name"},
      {"shot   ", "script line 7: 'shot' needs a file name"},
      {"dump now", "script line 7: too many arguments for 'dump': it takes none"},
      {"activate 1", "script line 7: too many arguments for 'activate': it takes none"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.line), c.error) << c.line;
  // The length is given because a string built from the literal alone would stop at the NUL and
  // parse as "type a".
  EXPECT_EQ(ErrorOf(std::string("type a\0b", 8)), "script line 7: cannot type a NUL character");
  // Control bytes in a quoted name are shown escaped, so the message stays one clean line.
  EXPECT_EQ(ErrorOf(std::string("fr\0b\x1B[2J\n", 9)),
            "script line 7: unknown command 'fr\\x00b\\x1B[2J\\x0A'");
  // DEL is escaped like the control codes below the space character, although it lies above them.
  EXPECT_EQ(ErrorOf("key \x7F"), "script line 7: unknown key '\\x7F'");
}

TEST(ScriptReaderTest, LinesHaveABound) {
  // With its carriage return this line is exactly kMaxScriptLine bytes, so the return counts
  // towards the bound and the newline does not. The line after it is already over the bound with
  // its x characters alone.
  const std::string longest(kMaxScriptLine - 1, ' ');
  std::istringstream in("wait 1\n" + longest + "\r\n" + std::string(kMaxScriptLine + 1, 'x') + "wait 2\n");
  ScriptReader reader(in);
  EXPECT_EQ(std::get<WaitCommand>(*reader.Next()).ms, 1u);
  try {
    reader.Next();  // the blank line at the bound is skipped; the next one is too long
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "script line 3: line longer than 4096 bytes");
  }
}

// Hands out one chunk per refill, like a pipe that has only that much yet.
class ChunkFeed : public std::streambuf {
 public:
  // Chunks must not be empty: underflow returns the first character of each and has to leave at
  // least one to read.
  explicit ChunkFeed(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  // The number of chunks handed out so far, which shows how far a reader has read ahead.
  std::size_t served() const { return next_; }

 protected:
  // The stream calls this when its current characters are used up. The chunk itself serves as the
  // buffer, so chunks_ must not change while reading goes on. Past the last chunk it reports the
  // end again on each call.
  int_type underflow() override {
    if (next_ == chunks_.size()) return traits_type::eof();
    std::string& c = chunks_[next_++];
    setg(c.data(), c.data(), c.data() + c.size());
    // to_int_type keeps a byte such as FF from being mistaken for the end of the stream, which a
    // plain conversion from a signed char would allow.
    return traits_type::to_int_type(c[0]);
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

TEST(ScriptReaderTest, ReadsOnlyTheLineItReturns) {
  // One chunk per line, so the served count equals the lines touched. The first command is in the
  // third chunk; a reader that looked even one character past its newline would pull in the
  // fourth.
  ChunkFeed feed({"# header\r\n", "\r\n", "wait 10\r\n", "key A\n", "echo end"});
  std::istream in(&feed);
  ScriptReader reader(in);
  auto first = reader.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<WaitCommand>(*first).ms, 10u);
  // The skipped header and blank line count towards the line number.
  EXPECT_EQ(reader.line(), 3);
  EXPECT_EQ(feed.served(), 3u);  // nothing of the next line was asked for
  EXPECT_TRUE(std::holds_alternative<KeyCommand>(*reader.Next()));
  EXPECT_EQ(feed.served(), 4u);
  EXPECT_EQ(std::get<EchoCommand>(*reader.Next()).text, "end");  // last line without a line end
  // Asking again after the end is allowed and gives nothing each time.
  EXPECT_FALSE(reader.Next());
  EXPECT_FALSE(reader.Next());
}

TEST(ScriptReaderTest, ErrorsNameThePhysicalLine) {
  std::istringstream in("keydown SHIFT\n\n# c\nkey A\n  \nkey F13\nwait 1\n");
  ScriptReader reader(in);
  EXPECT_EQ(Describe(std::get<KeyCommand>(*reader.Next()).events), "D10.00");
  EXPECT_EQ(Describe(std::get<KeyCommand>(*reader.Next()).events), "D41.41 U41");  // Shift still held
  try {
    reader.Next();
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "script line 6: unknown key 'F13'");
  }
  EXPECT_EQ(std::get<WaitCommand>(*reader.Next()).ms, 1u);  // reading can go on after an error
}

}  // namespace
