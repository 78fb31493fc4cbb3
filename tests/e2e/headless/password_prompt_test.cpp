// Saver mode with password protection, through the real program: the prompt, its
// wrong-password notice, the flag read afresh at each attempt, and the animation
// running around both dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "password/password.h"
#include "gfx/png.h"

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;

// Each test writes a CONTROL.INI into a temporary Windows directory, runs the saver against it
// with an input script, and judges the run by its exit status and its trace, with window snapshots
// or PNG shots where those show more. Scripts find a dialog by its template number: 2001 is the
// prompt, 2002 the wrong-password notice. Status 3 is expected when the saver is still up at the
// end of the script, 0 when it has closed. Click positions and the pixel areas to inspect come
// from rectangles in the snapshots, so a snapshot has to be taken while its dialog is showing.
constexpr char kOpen[] = "wait 30\nkey A\nwait 10\n";  // the first key opens the prompt


// Left and top lie inside the box, right and bottom just outside it, so the width is r - l and the
// pixel loops stop before r and b.
struct Box {
  int l = 0, t = 0, r = 0, b = 0;
  bool operator==(const Box&) const = default;
};

// If no numbers can be read from the rect field, the zeros from Box remain and the result is an
// empty box at 0,0.
Box RectOf(const std::string& line) {
  Box x;
  std::string v = Field(line, "rect");
  std::sscanf(v.c_str(), "%d,%d,%d,%d", &x.l, &x.t, &x.r, &x.b);
  return x;
}

// A Windows directory with protection on and the password "Mirage" (or this stored text).
fs::path Protected(const char* flag = "1", const std::string& stored = StoredForm("Mirage")) {
  fs::path dir = TempDir();
  // The stored text goes into the file exactly as given, so callers pass the encoded form and not
  // the plain password.
  WriteFile(dir / "CONTROL.INI",
            std::string("[ScreenSaver.Drune!]\nPWProtected=") + flag + "\nPassword=" + stored + "\n");
  return dir;
}

// Trace lines of `event` with their time, as "TIME rest".
std::vector<std::pair<long, std::string>> Timed(const std::string& trace, const std::string& event) {
  std::vector<std::pair<long, std::string>> found;
  for (const std::string& line : Lines(trace)) {
    std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string rest = line.substr(sp + 1);
    // The space after the event name keeps a longer name with the same beginning from matching. A
    // line "120 dialog-end template=2002" gives the pair 120 and "dialog-end template=2002". The
    // time is converted only after a match, so other lines need not start with a number.
    if (rest.rfind(event + " ", 0) == 0) found.emplace_back(std::stol(line.substr(0, sp)), rest);
  }
  return found;
}

TEST(PasswordPrompt, OpensCentredWithEmptyCaptionAndHoldsOn) {
  // The odd sizes bring out the rounding when the screen is halved: 641 gives 320 and 1023 gives
  // 511.
  for (const char* screen : {"640x480", "641x479", "1023x767", "300x200"}) {
    SCOPED_TRACE(screen);
    int w = 0, h = 0;
    std::sscanf(screen, "%dx%d", &w, &h);
    fs::path work = TempDir();
    RunOptions o;
    o.args = {"--dump", std::string("--screen=") + screen, "/s"};
    o.windir = Protected();
    // One snapshot is taken before the stray input and one after it. Of that input only B and
    // SPACE may leave text in the entry; the clicks, moves, system keys and the deactivation must
    // change nothing that is checked below.
    o.script = std::string(kOpen) + kSnap + "shot " + (work / "p.png").string() + "\n" +
               "key B\nkey SPACE\nclick 5 5\nmove 1 1\nkey ALT+F4\n"
               "key ALT+ESCAPE CTRL+ESCAPE ALT+SHIFT+ESCAPE\ndeactivate\nwait 20\n" + kSnap;
    RunResult r = RunDrune(o);
    ASSERT_EQ(r.status, 3) << r.err;
    std::vector<std::string> s = Snapshots(r.out);
    ASSERT_EQ(s.size(), 2u) << r.out;

    std::vector<std::string> opens = Events(r.trace, "dialog-open");
    ASSERT_EQ(opens.size(), 1u) << "a second prompt started\n" << r.trace;
    std::string saverHwnd = Field(SaverLine(s[0]), "hwnd");
    EXPECT_EQ(Field(opens[0], "template"), "2001");
    EXPECT_EQ(Field(opens[0], "owner"), saverHwnd);
    EXPECT_TRUE(Events(r.trace, "dialog-end").empty()) << "ALT+F4 or a switch closed the prompt";

    // Centred from the rectangle it was made with, in 16-bit halves.
    Box made;
    // The create event holds the rectangle from before centring; the handle ties it to the prompt,
    // since other windows are created in the same run.
    for (const std::string& c : Events(r.trace, "create"))
      if (Field(c, "hwnd") == Field(opens[0], "hwnd")) made = RectOf(c);
    std::string prompt = Dialog(s[0], 2001);
    Box at = RectOf(prompt);
    // Screen and dialog are halved separately, and the order matters to the pixel. On a 640 wide
    // screen a dialog 301 wide gets 320 + (-301 / 2) = 320 - 150 = 170, while (640 - 301) / 2
    // would give 169.
    int left = w / 2 + (made.l - made.r) / 2;
    int top = h / 2 + (made.t - made.b) / 2;
    EXPECT_EQ(at, (Box{left, top, left + made.r - made.l, top + made.b - made.t})) << prompt;

    // The same state must hold in both snapshots: control 107 keeps the focus and the owning saver
    // window stays disabled while the prompt is up.
    for (const std::string& snap : s) {
      std::string p = Dialog(snap, 2001);
      EXPECT_EQ(Field(p, "text"), "") << p;
      EXPECT_TRUE(HasFlag(p, "visible") && HasFlag(p, "active") && HasFlag(p, "close=grayed")) << p;
      EXPECT_TRUE(HasFlag(Control(snap, 2001, 107), "focus")) << snap;
      EXPECT_TRUE(HasFlag(SaverLine(snap), "disabled")) << snap;
    }
    EXPECT_TRUE(HasFlag(Control(s[1], 2001, 107), "text=(2 chars)")) << s[1];

    // The icon control shows the stock exclamation mark: yellow, no red.
    std::string error;
    std::optional<platform::Surface> shot = platform::ReadPng(work / "p.png", error);
    ASSERT_TRUE(shot) << error;
    Box icon = RectOf(Control(s[0], 2001, 108));
    EXPECT_EQ(icon.r - icon.l, 32);
    int yellow = 0, red = 0;
    // The icon's area is clipped to the screen so that no pixel outside the shot is asked for,
    // even if the dialog reaches past the edge of a small screen.
    for (int y = std::max(icon.t, 0); y < std::min(icon.b, h); ++y)
      for (int x = std::max(icon.l, 0); x < std::min(icon.r, w); ++x) {
        platform::Pixel p = shot->At(x, y);
        yellow += p == 0xFFFF00;
        red += p == 0xFF0000;
      }
    EXPECT_GT(yellow, 100);
    EXPECT_EQ(red, 0);
  }
}

// Where the probe run dumped control `id` of dialog `templateId`: its centre as "X Y".
std::string CentreIn(const std::string& snap, int templateId, int id) {
  // A control at 100,200,150,220 gives "125 210", ready to be put after "click " in a script.
  Box b = RectOf(Control(snap, templateId, id));
  return std::to_string((b.l + b.r) / 2) + " " + std::to_string((b.t + b.b) / 2);
}

// Every case gets its own run and its own file, so no case depends on what an earlier one typed or
// left open.
TEST(PasswordPrompt, EndsAsTheTypedPasswordAndTheButtonsSay) {
  // Button positions come from a probe run that stops where the click would be.
  RunResult probe = RunDrune(RunOptions{
      .args = {"--dump", "/s"},
      .script = std::string(kOpen) + kSnap + "type no\nkey ENTER\n" + kSnap,
      .windir = Protected()});
  // The first snapshot holds the prompt and the second the notice, which the wrong entry "no"
  // brings up; the cases below take their button centres from these two.
  std::vector<std::string> ps = Snapshots(probe.out);
  ASSERT_EQ(ps.size(), 2u) << probe.out;

  const std::string twenty = "abcdefghijklmnopqrst";
  struct Case {
    const char* name;
    std::string steps;
    bool passes;  // the saver ends with 0
    bool notice;
    // Cases that leave this out run against the stored form of "Mirage".
    std::string stored = StoredForm("Mirage");
  } cases[] = {
      {"right password in another case", "type mIRAGE\nkey ENTER\n", true, false},
      {"right password by the OK button", "type MIRAGE\nclick " + CentreIn(ps[0], 2001, 1) + "\n",
       true, false},
      {"wrong, notice dismissed by Enter", "type Mirages\nkey ENTER\nkey ENTER\n", false, true},
      {"wrong, notice dismissed by Escape", "type Mirag\nkey ENTER\nkey ESCAPE\n", false, true},
      {"wrong, notice dismissed by its OK", "type no\nkey ENTER\nclick " +
                                               CentreIn(ps[1], 2002, 1) + "\n", false, true},
      {"empty entry with a stored password", "key ENTER\nkey SPACE\n", false, true},
      {"Cancel button", "type mirage\nclick " + CentreIn(ps[0], 2001, 2) + "\n", false, false},
      {"Escape", "type mirage\nkey ESCAPE\n", false, false},
      {"wrong, notice closed by ALT+F4", "type x\nkey ENTER\nkey ALT+F4\n", false, true},
      {"nothing stored, empty entry", "key ENTER\n", true, false, ""},
      {"nothing stored, any text", "type x\nkey ENTER\nkey ENTER\n", false, true, ""},
      // Typing stops at 20; a longer hand-written value counts by its first 20.
      {"long value by hand", "type " + twenty + "uvwxy\nkey ENTER\n", true, false,
       StoredForm(twenty) + "UVW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After the case's own steps, the first snapshot shows what is left once the dialogs are gone,
    // and the second shows the effect of one more key. A case that passes has ended the saver
    // before either matters.
    RunResult r = RunDrune(RunOptions{
        .args = {"--dump", "/s"},
        .script = std::string(kOpen) + c.steps + "wait 30\n" + kSnap + "key A\nwait 10\n" + kSnap,
        .windir = Protected("1", c.stored)});
    std::vector<std::string> ends = Events(r.trace, "dialog-end");
    std::vector<std::string> opens = Events(r.trace, "dialog-open");
    ASSERT_FALSE(ends.empty()) << r.trace;
    EXPECT_EQ(Field(WithTemplate(ends, 2001), "result"), c.passes ? "1" : "0");
    EXPECT_EQ(WithTemplate(opens, 2002).empty(), !c.notice) << r.trace;
    if (c.notice) {
      EXPECT_EQ(Field(WithTemplate(opens, 2002), "owner"), Field(WithTemplate(opens, 2001), "hwnd"));
      // The notice ends the prompt at once: no second try.
      std::vector<std::pair<long, std::string>> timed = Timed(r.trace, "dialog-end");
      // The notice has to end first because it belongs to the prompt; equal times show that the
      // prompt waited for no further input.
      ASSERT_GE(timed.size(), 2u);
      EXPECT_EQ(Field(timed[0].second, "template"), "2002");
      EXPECT_EQ(Field(timed[1].second, "template"), "2001");
      EXPECT_EQ(timed[0].first, timed[1].first);
    }
    if (c.passes) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Events(r.trace, "exit"), std::vector<std::string>{"exit value=0"});
      // The checks below need a saver that is still running.
      continue;
    }
    // Refused: the saver runs on, has the focus back, and the next key asks again.
    EXPECT_EQ(r.status, 3) << r.err;
    std::vector<std::string> s = Snapshots(r.out);
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_TRUE(Dialog(s[0], 2001).empty() && Dialog(s[0], 2002).empty()) << s[0];
    EXPECT_TRUE(HasFlag(SaverLine(s[0]), "active") && HasFlag(SaverLine(s[0]), "focus")) << s[0];
    EXPECT_FALSE(Dialog(s[1], 2001).empty()) << s[1];
    // A prompt left disabled would mean that the earlier notice still had a hold on it.
    EXPECT_FALSE(HasFlag(Dialog(s[1], 2001), "disabled")) << s[1];
    // Everything the run wrote is lowered first, so one spelling of each typed password finds it
    // in whatever case it was printed.
    std::string all = Lowered(r.out + r.err + r.trace);
    for (const char* secret : {"mirage", "mirag", "mirages"})
      EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

// The flag is read from the file at every close attempt, not when the saver starts.
TEST(PasswordPrompt, FlagChangedWhileRunningCountsAtTheNextAttempt) {
  // Protection is off when the program starts, so a flag remembered from the start would let the
  // first key close the saver.
  fs::path dir = Protected("0");
  const fs::path ini = dir / "CONTROL.INI";
  const std::string password = "\nPassword=" + StoredForm("Mirage") + "\n";
  // The echoed words keep the two sides in step: the file is changed only after "started" has been
  // read, and changed back only after "refused", when the first prompt is already over.
  LiveDrune live(RunOptions{.args = {"/s"}, .script = "wait 100\necho started\n", .windir = dir});
  ASSERT_TRUE(live.WaitForOutput("started\n"));

  WriteFile(ini, "[ScreenSaver.Drune!]\nPWProtected=1" + password);
  live.Send("key A\nwait 50\nkey ESCAPE\nwait 50\necho refused\n");
  ASSERT_TRUE(live.WaitForOutput("refused\n"));

  WriteFile(ini, "[ScreenSaver.Drune!]\nPWProtected=0" + password);
  live.Send("key A\nwait 50\n");
  RunResult r = live.Finish();
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> opens = Events(r.trace, "dialog-open");
  // Only the first key, sent while the flag was 1, may open a prompt; the second finds 0 and
  // closes the saver directly, hence status 0.
  ASSERT_EQ(opens.size(), 1u) << r.trace;
  EXPECT_EQ(Field(opens[0], "template"), "2001");
  EXPECT_EQ(Field(WithTemplate(Events(r.trace, "dialog-end"), 2001), "result"), "0");
}

// A prompt takes seven window handles; 900 prompts take more than there are,
// and the one after them still opens and lets the right password through.
TEST(PasswordPrompt, StillOpensAfterMorePromptsThanThereAreWindowHandles) {
  std::string script = "wait 100\n";
  // Each round opens the prompt and cancels it, so 900 rounds use 900 x 7 = 6300 handles.
  for (int i = 0; i < 900; ++i) script += "key x\nwait 20\nkey ESCAPE\nwait 20\n";
  script += "key x\nwait 100\ntype secret\nkey ENTER\nwait 500\n";
  // SECREQ: "secret" as stored.
  RunResult r = RunDrune(RunOptions{.args = {"/s"}, .script = script, .windir = Protected("1", "SECREQ")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Events(r.trace, "dialog-open").size(), 901u);
  // The index counts from 0, so 900 picks the 901st prompt, the one that was given the right
  // password.
  EXPECT_EQ(Field(WithTemplate(Events(r.trace, "dialog-end"), 2001, 900), "result"), "1");
}

// Pixels of `area` (clipped to the screen) equal in both shots, and how many differ outside it.
struct Comparison {
  bool insideEqual = true;
  int outsideDiffer = 0;
};

// Both shots must have the same size, because the loop takes its bounds from the first alone. It
// visits only pixels on the screen, so an area reaching past the edge needs no clipping.
Comparison Compare(const platform::Surface& a, const platform::Surface& b, const Box& area) {
  Comparison c;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      bool inside = x >= area.l && x < area.r && y >= area.t && y < area.b;
      bool same = a.At(x, y) == b.At(x, y);
      if (inside && !same) c.insideEqual = false;
      if (!inside && !same) ++c.outsideDiffer;
    }
  return c;
}

TEST(PasswordPrompt, AnimationRunsAroundTheDialogsWithoutDrawingOverThem) {
  fs::path work = TempDir();
  auto shot = [&](const char* name) { return "shot " + (work / name).string() + "\n"; };
  RunOptions o;
  o.args = {"--dump", "--trace-gdi", "/s"};
  o.windir = Protected();
  // Shots a and b are taken with the prompt alone, c and d with the notice on top. The last Enter
  // dismisses the notice, and the wait after it leaves time for ticks that prove the animation
  // goes on.
  o.script = std::string(kOpen) + "wait 500\n" + shot("a.png") + "wait 1000\n" + shot("b.png") +
             kSnap + "type x\nkey ENTER\nwait 500\n" + shot("c.png") + "wait 1000\n" +
             shot("d.png") + kSnap + "key ENTER\nwait 100\n";
  RunResult r = RunDrune(o);
  ASSERT_EQ(r.status, 3) << r.err;
  std::vector<std::string> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 2u) << r.out;
  std::string saverHwnd = Field(SaverLine(s[0]), "hwnd");

  // Ticks keep drawing into the saver window while each dialog is up.
  std::vector<std::pair<long, std::string>> opens = Timed(r.trace, "dialog-open");
  std::vector<std::pair<long, std::string>> ends = Timed(r.trace, "dialog-end");
  ASSERT_EQ(opens.size(), 2u) << r.trace;
  ASSERT_EQ(ends.size(), 2u) << r.trace;
  // Both limits are exclusive, so a blt at the very time a dialog opens or ends is not counted for
  // either stretch.
  auto bltsBetween = [&](long from, long to) {
    int n = 0;
    for (const auto& [t, e] : Timed(r.trace, "blt"))
      n += t > from && t < to && Field(e, "hwnd") == saverHwnd;
    return n;
  };
  EXPECT_GT(bltsBetween(opens[0].first, opens[1].first), 100);  // the prompt alone
  // The notice closes before the prompt, so ends[0] is the notice's end and ends[1] the prompt's.
  EXPECT_GT(bltsBetween(opens[1].first, ends[0].first), 100);   // with the notice
  std::vector<std::pair<long, std::string>> ticks = Timed(r.trace, "blt");
  ASSERT_FALSE(ticks.empty());
  EXPECT_GT(ticks.back().first, ends[1].first) << "the animation stopped after the prompt";

  std::string error;
  std::optional<platform::Surface> a = platform::ReadPng(work / "a.png", error);
  std::optional<platform::Surface> b = platform::ReadPng(work / "b.png", error);
  std::optional<platform::Surface> c = platform::ReadPng(work / "c.png", error);
  std::optional<platform::Surface> d = platform::ReadPng(work / "d.png", error);
  ASSERT_TRUE(a && b && c && d) << error;

  Box prompt = RectOf(Dialog(s[0], 2001));
  Comparison ab = Compare(*a, *b, prompt);
  EXPECT_TRUE(ab.insideEqual) << "the prompt was drawn over";
  EXPECT_GT(ab.outsideDiffer, 1000) << "the animation did not move";

  Box notice = RectOf(Dialog(s[1], 2002));
  Box stop = RectOf(Control(s[1], 2002, 108));
  int red = 0;
  for (int y = stop.t; y < stop.b; ++y)
    for (int x = stop.l; x < stop.r; ++x) red += c->At(x, y) == 0xFF0000;
  EXPECT_EQ(stop.r - stop.l, 32) << "the notice's icon keeps the 0 x 0 of its template";
  EXPECT_GT(red, 100) << "no stop icon in the notice";
  // The smallest box around both dialogs: a prompt from 100 to 300 and a notice from 150 to 350
  // give 100 to 350. Its corners can belong to neither dialog and may be animated, so only the
  // outside count is used here, and the dialogs are compared one by one below.
  Box both{std::min(prompt.l, notice.l), std::min(prompt.t, notice.t),
           std::max(prompt.r, notice.r), std::max(prompt.b, notice.b)};
  Comparison cd = Compare(*c, *d, both);
  EXPECT_GT(cd.outsideDiffer, 1000);
  // The notice and the prompt's part outside the notice stay as drawn.
  for (int y = notice.t; y < notice.b; ++y)
    for (int x = notice.l; x < notice.r; ++x)
      if (c->At(x, y) != d->At(x, y)) {
        // The test stops at the first changed pixel, so one fault does not produce thousands of
        // failures.
        ADD_FAILURE() << "the notice was drawn over at " << x << "," << y;
        return;
      }
  for (int y = prompt.t; y < prompt.b; ++y)
    for (int x = prompt.l; x < prompt.r; ++x)
      if (c->At(x, y) != d->At(x, y)) {
        ADD_FAILURE() << "the prompt under the notice was drawn over at " << x << "," << y;
        return;
      }
}

// F1 in the prompt and in the notice is swallowed and nothing answers it.
TEST(PasswordPrompt, F1DoesNothingInThePromptOrTheNotice) {
  // The snapshots come in pairs around each F1: the first two with the prompt, the last two with
  // the notice. Comparing them whole also catches a change in focus, text length or open windows.
  RunResult r = RunDrune(RunOptions{
      .args = {"--dump", "/s"},
      .script = std::string(kOpen) + "type ab\n" + kSnap + "key F1\nwait 20\n" + kSnap +
                "key ENTER\nwait 10\n" + kSnap + "key F1\nwait 20\n" + kSnap,
      .windir = Protected()});
  ASSERT_EQ(r.status, 3) << r.err;
  std::vector<std::string> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 4u) << r.out;
  EXPECT_EQ(s[0], s[1]);
  EXPECT_FALSE(Dialog(s[2], 2002).empty()) << s[2];
  EXPECT_EQ(s[2], s[3]);
  EXPECT_TRUE(Events(r.trace, "help").empty()) << r.trace;
  EXPECT_TRUE(Events(r.trace, "messagebox").empty()) << r.trace;
  // The two are the prompt and the notice, so F1 opened no dialog of its own.
  EXPECT_EQ(Events(r.trace, "dialog-open").size(), 2u) << r.trace;
}

}  // namespace
}  // namespace drune::e2e
