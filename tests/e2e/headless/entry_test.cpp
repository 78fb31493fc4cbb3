// Entry: how the command text picks the mode, what each mode puts on the screen,
// one saver at a time, the pen registration, and bad input on the command line.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cctype>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "gfx/png.h"

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The window lines of a dump (everything before the cursor line).
Strings DumpWindows(const std::string& out) {
  Strings windows;
  for (const auto& line : Lines(out)) {
    if (line.rfind("cursor=", 0) == 0) break;
    if (line.find("hwnd=") != std::string::npos) windows.push_back(line);
  }
  return windows;
}

TEST(Entry, SaverWindowCoversTheWholeScreenAndStartsBlack) {
  struct Case {
    Strings screen;
    std::string rect;
    int width, height;
  };
  const std::vector<Case> cases = {
      {{}, "0,0,640,480", 640, 480},
      {{"--screen=800x600"}, "0,0,800,600", 800, 600},
      {{"--screen=1x1"}, "0,0,1,1", 1, 1},
      {{"--screen=1366x768"}, "0,0,1366,768", 1366, 768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rect);
    fs::path shot = TempDir() / "shot.png";
    RunOptions o;
    o.args = c.screen;
    // 5 ms: before the first tick at 10 ms, so only the background erase has drawn.
    for (const std::string& a : Strings{"--dump", "--max-ms=5", "--shot=" + shot.string(), "/s"})
      o.args.push_back(a);
    RunResult r = RunDrune(o);
    EXPECT_EQ(r.status, 3) << r.err;

    Strings windows = DumpWindows(r.out);
    ASSERT_EQ(windows.size(), 1u) << r.out;
    const std::string& w = windows[0];
    EXPECT_EQ(Field(w, "class"), "WindowsScreenSaverClass");
    EXPECT_EQ(Field(w, "text"), "");
    EXPECT_EQ(Field(w, "rect"), c.rect);
    EXPECT_EQ(Field(w, "style"), "0x90000000");
    EXPECT_EQ(Field(w, "exstyle"), "0x00000008");
    EXPECT_TRUE(HasFlag(w, "visible")) << w;
    EXPECT_TRUE(HasFlag(w, "active")) << w;
    EXPECT_NE(r.out.find("hidden"), std::string::npos) << "the saver shows no cursor\n" << r.out;

    std::string error;
    auto image = platform::ReadPng(shot, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->Width(), c.width);
    ASSERT_EQ(image->Height(), c.height);
    int notBlack = 0;
    for (int y = 0; y < image->Height(); ++y)
      for (int x = 0; x < image->Width(); ++x) notBlack += image->At(x, y) != 0;
    EXPECT_EQ(notBlack, 0);
  }
}

// Every command text of the mode table in both letter cases, and texts that
// only look like them; each selects saver or configuration mode.
TEST(Entry, CommandTextSelectsTheMode) {
  const Strings saver = {"/s", "-s", "s", "/S", "-S", "S"};
  const Strings config = {"/c", "-c", "c", "/C", "-C", "C", "", "/s ", "/s x", " /s",
                          "/x", "/sc", "--", "/c "};
  auto run = [](const std::string& text) {
    return RunDrune(RunOptions{.args = {"--dump", "--max-ms=30", "--", text}});
  };
  for (const auto& text : saver) {
    SCOPED_TRACE("saver \"" + text + "\"");
    RunResult r = run(text);
    EXPECT_EQ(r.status, 3) << r.err;
    Strings windows = DumpWindows(r.out);
    ASSERT_EQ(windows.size(), 1u) << r.out;
    EXPECT_EQ(Field(windows[0], "class"), "WindowsScreenSaverClass");
    Strings starts = Events(r.trace, "start");
    ASSERT_EQ(starts.size(), 1u) << r.trace;
    EXPECT_EQ(Field(starts[0], "command"), text) << "passed to WinMain exactly";
  }
  for (const auto& text : config) {
    SCOPED_TRACE("configuration \"" + text + "\"");
    RunResult r = run(text);
    EXPECT_EQ(r.status, 3) << r.err;
    Strings windows = DumpWindows(r.out);
    ASSERT_EQ(windows.size(), 4u) << r.out;
    const std::string& dlg = windows[0];
    EXPECT_EQ(Field(dlg, "class"), "#32770");
    EXPECT_EQ(Field(dlg, "text"), "Configuration");
    EXPECT_EQ(Field(dlg, "style"), "0x90C000C0");
    EXPECT_TRUE(HasFlag(dlg, "template=2003")) << dlg;
    EXPECT_TRUE(HasFlag(dlg, "visible") && HasFlag(dlg, "active")) << dlg;
    EXPECT_FALSE(HasFlag(dlg, "disabled")) << dlg;

    // Children in template order; a fresh Windows directory: flag 0.
    const std::string& ok = windows[1];
    const std::string& change = windows[2];
    const std::string& use = windows[3];
    EXPECT_EQ(ok.rfind("  hwnd=", 0), 0u) << ok;
    EXPECT_EQ(Field(ok, "id"), "1");
    EXPECT_EQ(Field(ok, "text"), "OK");
    EXPECT_EQ(Field(ok, "style"), "0x50010001");
    EXPECT_TRUE(HasFlag(ok, "focus") && HasFlag(ok, "default")) << ok;
    EXPECT_EQ(Field(change, "id"), "1002");
    EXPECT_EQ(Field(change, "text"), "Change Password");
    // BS_PUSHBUTTON and WS_TABSTOP as in the template, WS_DISABLED added by the dialog.
    EXPECT_EQ(Field(change, "style"), "0x58010000");
    EXPECT_TRUE(HasFlag(change, "disabled")) << change;
    EXPECT_EQ(Field(use, "id"), "1003");
    EXPECT_EQ(Field(use, "text"), "Use Password");
    EXPECT_EQ(Field(use, "style"), "0x50010003");
    EXPECT_TRUE(HasFlag(use, "checked=0")) << use;

    // The "/c" forms are owned by the active window, and there is none at start.
    Strings opens = Events(r.trace, "dialog-open");
    ASSERT_EQ(opens.size(), 1u) << r.trace;
    EXPECT_EQ(Field(opens[0], "template"), "2003");
    EXPECT_EQ(Field(opens[0], "owner"), "0x0000");
    EXPECT_TRUE(Events(r.trace, "timer-set").empty()) << "no saver in configuration mode";
  }
  // No command text at all is the empty text.
  RunResult none = RunDrune(RunOptions{.args = {"--dump", "--max-ms=30"}});
  EXPECT_EQ(none.status, 3);
  EXPECT_NE(none.out.find("template=2003"), std::string::npos) << none.out;
}

TEST(Entry, OkInTheConfigurationDialogWritesTheFlag) {
  struct Case {
    const char* name;
    std::string script;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"enter", "key ENTER\n", "0"},
      {"space on the focused OK", "key SPACE\n", "0"},
      {"toggled once", "key TAB\nkey SPACE\nkey ENTER\n", "1"},
      {"toggled twice", "key TAB\nkey SPACE\nkey SPACE\nkey ENTER\n", "0"},
      {"escape does nothing", "key ESCAPE\nkey ENTER\n", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunDrune({"--", "/c"}, c.script);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadFile(r.windir / "CONTROL.INI"),
              std::string("[ScreenSaver.Drune!]\nPWProtected=") + c.value + "\n");
    Strings writes = Events(r.trace, "profile-write");
    ASSERT_EQ(writes.size(), 1u) << r.trace;
    EXPECT_EQ(Field(writes[0], "section"), "ScreenSaver.Drune!");
    EXPECT_EQ(Field(writes[0], "key"), "PWProtected");
    EXPECT_EQ(Events(r.trace, "exit"), Strings{"exit value=1"});
  }
  // Escape alone leaves the dialog open and writes nothing.
  RunResult esc = RunDrune({"--", "/c"}, "key ESCAPE\n");
  EXPECT_EQ(esc.status, 3);
  EXPECT_FALSE(fs::exists(esc.windir / "CONTROL.INI"));
}

// A hand-edited CONTROL.INI keeps every byte but the one line the dialog writes.
TEST(Entry, WritingTheFlagKeepsTheRestOfTheFile) {
  struct Case {
    const char* name;
    std::string prefix, oldLine, suffix;  // the file: prefix + oldLine + suffix
    std::string script;
    std::string written;  // the new text between prefix and suffix, blanks and line ends dropped
  };
  const std::string tail =
      "\r\n"
      "; other saver\r\n"
      "[ScreenSaver.Other]\r\n"
      "PWProtected=1\r\n"
      "Password=XYZ\r\n";
  const std::vector<Case> cases = {
      {"value toggled in place",
       "; desktop settings\r\n[Patterns]\r\n(None)=(None)\r\n\r\n  [screensaver.drune!]  \r\n"
       "Password=ABC\r\n",
       "   pwprotected   =   1   \r\n", "Other = x\r\n" + tail,
       // With the flag on, "Change Password" is a tab stop before "Use Password".
       "key TAB\nkey TAB\nkey SPACE\nkey ENTER\n",
       "pwprotected=0"},
      {"value rewritten unchanged", "[ScreenSaver.Drune!]\n", "PWProtected=7\n", "\n[x]\ny=1\n",
       "key ENTER\n", "pwprotected=7"},
      {"key added to the section",
       "[Patterns]\r\n(None)=(None)\r\n[ScreenSaver.Drune!]\r\nPassword=ABC\r\n", "",
       "[ScreenSaver.Other]\r\nPWProtected=1\r\n", "key ENTER\n", "pwprotected=0"},
      {"section added after text without a final line end", "[Patterns]\r\n(None)=(None)", "", "",
       "key ENTER\n", "[screensaver.drune!]pwprotected=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path windir = TempDir();
    WriteFile(windir / "CONTROL.INI", c.prefix + c.oldLine + c.suffix);
    RunResult r = RunDrune({.args = {"--", "/c"}, .script = c.script, .windir = windir});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string file = ReadFile(windir / "CONTROL.INI");
    ASSERT_GE(file.size(), c.prefix.size() + c.suffix.size()) << file;
    EXPECT_EQ(file.substr(0, c.prefix.size()), c.prefix) << file;
    EXPECT_EQ(file.substr(file.size() - c.suffix.size()), c.suffix) << file;
    std::string middle = file.substr(c.prefix.size(), file.size() - c.prefix.size() - c.suffix.size());
    std::string squeezed;
    for (char ch : middle)
      if (ch != ' ' && ch != '\r' && ch != '\n')
        squeezed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(squeezed, c.written) << file;
    // The new line ends like the old file's lines.
    if (c.prefix.find("\r\n") != std::string::npos && middle.find('\n') != std::string::npos) {
      EXPECT_NE(middle.find("\r\n"), std::string::npos) << "line end kept as CRLF: " << middle;
    }
  }
}

// A second start while one runs: in saver mode it ends at once with 0, without a
// window; configuration mode makes no such test.
TEST(Entry, OneSaverAtATime) {
  struct Case {
    const char* first;
    const char* second;
    int secondStatus;
    int secondWindows;
    std::string finish;
    int firstStatus;
  };
  const std::vector<Case> cases = {
      {"/s", "/s", 0, 0, "key A\n", 0},
      {"/c", "/s", 0, 0, "key ENTER\n", 1},
      {"/s", "s", 0, 0, "key A\n", 0},
      {"/s", "/c", 3, 4, "key A\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    RunOptions firstOptions{.args = {"--pen", "--", c.first}, .script = "wait 20\necho ready\n"};
    LiveDrune first(firstOptions);
    ASSERT_TRUE(first.WaitForOutput("ready"));

    RunOptions secondOptions{.args = {"--pen", "--dump", "--max-ms=100", "--", c.second},
                             .windir = first.Windir()};
    RunResult second = RunDrune(secondOptions);
    EXPECT_EQ(second.status, c.secondStatus) << second.err;
    EXPECT_EQ(DumpWindows(second.out).size(), static_cast<std::size_t>(c.secondWindows))
        << second.out;
    Strings starts = Events(second.trace, "start");
    ASSERT_EQ(starts.size(), 1u) << second.trace;
    EXPECT_NE(Field(starts[0], "previous"), "0") << starts[0];
    if (c.secondStatus == 0) {
      // Refused, yet a full start and clean-up: the pen registration both ways.
      EXPECT_TRUE(Events(second.trace, "create").empty()) << second.trace;
      EXPECT_EQ(Events(second.trace, "pen"),
                (Strings{"pen RegisterPenApp 1 1", "pen RegisterPenApp 1 0"}));
      EXPECT_EQ(Events(second.trace, "exit"), Strings{"exit value=0"});
    }

    // The first run never noticed and still ends on its own input.
    first.Send("wait 20\n" + c.finish);
    RunResult r = first.Finish();
    EXPECT_EQ(r.status, c.firstStatus) << r.err;
    Strings firstStarts = Events(r.trace, "start");
    ASSERT_EQ(firstStarts.size(), 1u);
    EXPECT_EQ(Field(firstStarts[0], "previous"), "0");
  }
  // Once the first has ended, a new start is the only one again.
  RunResult later = RunDrune({"--max-ms=20", "/s"});
  ASSERT_EQ(Events(later.trace, "start").size(), 1u);
  EXPECT_EQ(Field(Events(later.trace, "start")[0], "previous"), "0");
}

TEST(Entry, PenRegistrationBracketsTheMode) {
  struct Case {
    const char* mode;
    std::string script;
    int status;
  };
  const std::vector<Case> cases = {
      {"/s", "wait 30\nkey A\n", 0},
      {"/c", "key ENTER\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    RunResult with = RunDrune({"--pen", "--", c.mode}, c.script);
    EXPECT_EQ(with.status, c.status) << with.err;
    Strings lines = Lines(with.trace);
    ASSERT_GE(lines.size(), 4u) << with.trace;
    // Right after the start, before anything is created or read.
    EXPECT_EQ(Events(lines[0], "start").size(), 1u) << lines[0];
    EXPECT_EQ(Events(lines[1], "pen"), Strings{"pen RegisterPenApp 1 1"}) << with.trace;
    // After the mode has ended (its last window destroyed), just before the exit.
    ASSERT_EQ(Events(lines[lines.size() - 2], "pen"), Strings{"pen RegisterPenApp 1 0"})
        << with.trace;
    EXPECT_EQ(Events(lines.back(), "exit").size(), 1u) << with.trace;
    EXPECT_EQ(Events(with.trace, "pen").size(), 2u);
    EXPECT_FALSE(Events(with.trace, "destroy").empty());

    RunResult without = RunDrune({"--", c.mode}, c.script);
    EXPECT_EQ(without.status, c.status) << without.err;
    EXPECT_TRUE(Events(without.trace, "pen").empty()) << without.trace;
  }
}

TEST(Entry, BadCommandLinesAndScriptsAreUsageErrors) {
  struct Case {
    Strings args;
    std::string script;
    const char* mentions;
  };
  const std::vector<Case> cases = {
      {{"--bogus", "/s"}, "", "--bogus"},
      {{"--screen=0x480", "/s"}, "", "--screen"},
      {{"--screen=640", "/s"}, "", "--screen"},
      {{"--screen=axb", "/s"}, "", "--screen"},
      {{"--screen=-640x480", "/s"}, "", "--screen"},
      {{"--screen=99999x480", "/s"}, "", "--screen"},
      {{"--max-ms=soon", "/s"}, "", "--max-ms"},
      {{"/s"}, "wait 10\nfrobnicate now\n", "line 2"},
      {{"/s"}, "# fine\n\nwait ten\n", "line 3"},
      {{"/s"}, "key NOSUCHKEY\n", "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " / " + c.script);
    RunResult r = RunDrune(c.args, c.script);
    EXPECT_EQ(r.status, 2);
    Strings errLines = Lines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_NE(errLines[0].find(c.mentions), std::string::npos) << errLines[0];
  }
}

// CONTROL.INI contents that the flag must be read from without harm: anything
// that is not a plain positive number reads as 0, and the saver closes on the
// first key; a real 1 (the control row) keeps it behind the prompt.
TEST(Entry, OddSettingsFilesAreReadAsTheRulesGive) {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
  const std::string longLine(100000, 'x');
  struct Case {
    const char* name;
    std::string ini;
    bool on;
  };
  const std::vector<Case> cases = {
      {"binary junk", junk, false},
      {"junk around the section",
       junk + "\n[ScreenSaver.Drune!]\nPWProtected=abc\n" + junk, false},
      {"long lines",
       longLine + "\n[ScreenSaver.Drune!]\n" + longLine + "=1\nPWProtected=0" + longLine + "\n",
       false},
      {"long value", "[ScreenSaver.Drune!]\nPWProtected=" + longLine + "\n", false},
      {"abc", "[ScreenSaver.Drune!]\nPWProtected=abc\n", false},
      {"-5", "[ScreenSaver.Drune!]\nPWProtected=-5\n", false},
      {"empty value", "[ScreenSaver.Drune!]\nPWProtected=\n", false},
      {"12abc", "[ScreenSaver.Drune!]\nPWProtected=12abc\n", true},
      {"1 in other case and spacing", "[screensaver.DRUNE!]\r\n  pwPROTECTED =  1 \r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path windir = TempDir();
    WriteFile(windir / "CONTROL.INI", c.ini);
    RunOptions saver{.args = {"/s"}, .script = "wait 30\nkey A\n", .windir = windir};
    RunResult r = RunDrune(saver);
    Strings prompts = Events(r.trace, "dialog-open");
    if (c.on) {
      EXPECT_EQ(r.status, 3) << r.err;
      ASSERT_EQ(prompts.size(), 1u) << r.trace;
      EXPECT_EQ(Field(prompts[0], "template"), "2001");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(prompts.empty()) << r.trace;
    }
    EXPECT_EQ(ReadFile(windir / "CONTROL.INI"), c.ini) << "reading changes nothing";

    // The configuration dialog shows the same reading.
    RunOptions config{.args = {"--dump", "--max-ms=10", "/c"}, .windir = windir};
    RunResult d = RunDrune(config);
    EXPECT_EQ(d.status, 3) << d.err;
    Strings windows = DumpWindows(d.out);
    ASSERT_EQ(windows.size(), 4u) << d.out;
    EXPECT_EQ(HasFlag(windows[2], "disabled"), !c.on) << windows[2];
  }
}

// A display that cannot be opened is an error of its own that names it, never
// an invisible run on one of SDL's dummy drivers.
TEST(Entry, NoDisplayIsAClearErrorOfItsOwn) {
  const char* saved = std::getenv("DISPLAY");
  const std::string old = saved != nullptr ? saved : "";
  setenv("DISPLAY", ":4242", 1);
  RunResult r = RunDrune({.args = {"--backend=sdl", "/s"}, .trace = false, .headless = false});
  if (saved != nullptr) setenv("DISPLAY", old.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err, "drune: cannot open display ':4242': no X server answers there\n");
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

}  // namespace
}  // namespace drune::e2e
