// The queue: priorities, timers on exact and late clocks, quit; keyboard and
// system-command keys; mouse and cursor.
#include "user_fixture.h"

namespace drune::platform::testing {
namespace {

// ---------------------------------------------------------------- queue and timers

using MessageQueue = CoreTest;

// The messages are made in a different order from the one expected: the timer is due and the
// window invalid before anything is posted or typed. Posted messages still come first, then input,
// then the paint, and the timer last.
TEST_F(MessageQueue, PaintAndTimerComeOnlyWhenNothingElseWaits) {
  HWND w = Top();
  SetTimer(w, 1, 10, 0);
  // Lets the messages of the window's creation run out before the clock is moved, so that clearing
  // got leaves only what this test causes.
  Pump(0);
  backend.now = 25;  // the timer is due
  got.clear();
  InvalidateRect(w, nullptr, TRUE);
  PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(w, WM_USER + 2, 0, 0);
  Queue({Down('A', 'a'), Up('A')});
  Pump(25);
  std::vector<UINT> order;
  for (const Got& g : Only({WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_PAINT, WM_TIMER}))
    order.push_back(g.msg);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
}

TEST_F(MessageQueue, InputIsNotStarvedByATimerThatIsAlwaysDue) {
  HWND w = Top();
  SetTimer(w, 1, 10, 0);
  int ticks = 0;
  int ticksBeforeKey = -1;
  // The handler sees a message before the default handling: nullopt lets that go on, while a value
  // is the answer and ends it.
  wndAnswer = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_TIMER) {
      // With a period of 10 ms and 15 ms spent in each tick, the timer is due again whenever the
      // handler returns. A queue that preferred timers would never reach the key.
      backend.now += 15;  // a tick slower than the period
      // Bounds the run: without it the timer would keep the loop busy up to Pump's limit.
      if (++ticks == 50) KillTimer(h, 1);
    }
    if (msg == WM_KEYDOWN && ticksBeforeKey < 0) ticksBeforeKey = ticks;
    return std::nullopt;
  };
  Pump(0);
  backend.now = 10;
  Queue({Down('A', 'a'), Up('A')});
  Pump(100000);
  // One tick is allowed, as the timer is already due when the key is queued; a second one before
  // the key would mean the input is passed over.
  EXPECT_LE(ticksBeforeKey, 1) << "the key waited behind " << ticksBeforeKey << " ticks";
}

// One clock behaviour and the ticks it must give; lateBy is how far past the due time the backend
// wakes the loop.
struct TimerCase {
  const char* name;
  std::uint32_t lateBy;
  std::vector<std::uint32_t> ticks;  // the clock at each WM_TIMER
};

class Timers : public CoreTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(Timers, OneMessagePerWake) {
  HWND w = Top();
  std::vector<std::uint32_t> at;
  wndAnswer = [&](HWND, UINT msg, WPARAM id, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_TIMER && id == 7) at.push_back(backend.now);
    return std::nullopt;
  };
  backend.lateBy = GetParam().lateBy;
  SetTimer(w, 7, 10, 0);
  Pump(55);
  EXPECT_EQ(at, GetParam().ticks);
}

// With lateBy 25, the tick due at 10 comes at 35. The next is counted from there, due at 45, and
// comes at 70. The periods missed in between are not made up, so a slow clock gives fewer ticks
// and not a burst of them.
INSTANTIATE_TEST_SUITE_P(
    Core, Timers,
    ::testing::Values(TimerCase{"ExactClockEveryPeriod", 0, {10, 20, 30, 40, 50}},
                      TimerCase{"LateClockCoalesces", 25, {35, 70}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MessageQueue, KillTimerStopsItAndQuitEndsTheLoopAfterPostedMessages) {
  HWND w = Top();
  int ticks = 0;
  wndAnswer = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_TIMER && ++ticks == 3) {
      // The first call finds the timer and removes it; the second reports that there is none.
      EXPECT_TRUE(KillTimer(h, 4));
      EXPECT_FALSE(KillTimer(h, 4));
      PostQuitMessage(9);
      // Posted after the quit on purpose: the quit is only read once no posted message is left, so
      // this one must still arrive.
      PostMessage(h, WM_USER, 0, 0);
    }
    return std::nullopt;
  };
  SetTimer(w, 4, 10, 0);
  // Pump returns the quit code when the loop ends by a quit, and nullopt when it stops for want of
  // anything to do before its limit.
  EXPECT_EQ(Pump(1000), 9);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(Received(w, WM_USER)) << "posted before the quit is read";
  EXPECT_EQ(Pump(1000), std::nullopt) << "nothing more: the timer is gone";
}

// While the display is dark the timer clock stands still: no tick and no
// wake-up for one (nor for the recording, nothing being drawn), while input
// still comes and tells the display. Once it is lit the ticks go on in step,
// none made up, and a timer set in the dark counts from the light.
TEST_F(MessageQueue, TimersStandStillWhileTheDisplayIsDarkAndGoOnInStep) {
  HWND w = Top();
  // Stands in for the screen recording: it asks for its first run at 40 and for the next one 40 ms
  // after each run.
  struct Recording final : ClockHook {
    std::optional<std::uint32_t> Due() const override { return due; }
    void Run(std::uint32_t now) override {
      runs.push_back(now);
      // Counted from the actual run. After 40 it is due at 80, which falls in the dark, so it runs
      // when the key comes at 500. Then it is due at 540, runs when the light returns at 1000, and
      // again at 1040.
      due = now + 40;
    }
    std::uint32_t due = 40;
    std::vector<std::uint32_t> runs;
  } recording;
  wm().pump().SetClockHook(&recording);
  std::vector<std::pair<WPARAM, std::uint32_t>> ticks;
  std::optional<std::uint32_t> keyAt;
  wndAnswer = [&](HWND h, UINT msg, WPARAM id, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_TIMER) ticks.push_back({id, backend.now});
    if (msg == WM_KEYDOWN) {
      keyAt = backend.now;
      // Set at 500, in the dark, with a period of 30. Its time starts with the light at 1000, so
      // its first tick is at 1030.
      SetTimer(h, 8, 30, 0);
    }
    return std::nullopt;
  };
  SetTimer(w, 7, 10, 0);
  Queue({At(55), Do([&] { backend.dark = true; }), At(500), Down('A', 'a'), At(1000),
         Do([&] { backend.dark = false; })});
  Pump(1040);
  // The hook is a local of this test while the pump belongs to the fixture, so it has to be taken
  // out before the hook goes out of scope.
  wm().pump().SetClockHook(nullptr);
  using Tick = std::pair<WPARAM, std::uint32_t>;
  // After the tick at 50 the next was due at 60, and the dark began at 55 with 5 ms left. Those 5
  // ms run from 1000, which gives 1005 and then every 10 ms.
  EXPECT_EQ(ticks, (std::vector<Tick>{{7, 10}, {7, 20}, {7, 30}, {7, 40}, {7, 50}, {7, 1005},
                                      {7, 1015}, {7, 1025}, {8, 1030}, {7, 1035}}));
  EXPECT_EQ(keyAt, std::optional<std::uint32_t>(500));
  EXPECT_EQ(backend.woken, 1);
  EXPECT_EQ(recording.runs, (std::vector<std::uint32_t>{40, 500, 1000, 1040}))
      << "in the dark only when the key came by";
}

// ---------------------------------------------------------------- keyboard

struct KeyCase {
  const char* name;
  std::vector<Step> keys;
  std::vector<std::pair<UINT, WPARAM>> want;
};

class Keyboard : public CoreTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keyboard, KeysAndTheirCharacters) {
  HWND w = Top();
  got.clear();
  Queue(GetParam().keys);
  Pump();
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const Got& g : Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR}, w)) {
    seen.emplace_back(g.msg, g.w);
    // The context bit says whether Alt is held.
    bool altHeld = g.msg == WM_SYSCHAR || (g.msg == WM_SYSKEYDOWN && g.w != VK_F10) ||
                   (g.msg == WM_SYSKEYUP && g.w != VK_MENU && g.w != VK_F10);
    // Bit 29 of lParam. Alt's own press counts as held, but its release does not, as Alt is up by
    // then. F10 is a system key without Alt, so its bit stays clear, and so does that of a plain
    // WM_CHAR made while Alt is down.
    EXPECT_EQ((static_cast<DWORD>(g.l) >> 29) & 1, altHeld ? 1u : 0u) << g;
  }
  EXPECT_EQ(seen, GetParam().want);
}

// A character arrives in one of two ways: carried by its key, as in Key('A', 'a'), or as a Text
// step after it. Under Alt the first gives WM_SYSCHAR and the second WM_CHAR, because text input
// has already settled which character was meant. Under Ctrl a Text step gives nothing. The
// modifiers in Key's list are pressed before the key and released after it.
INSTANTIATE_TEST_SUITE_P(
    Core, Keyboard,
    ::testing::Values(
        KeyCase{"Letter", Key('A', 'a'), {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        KeyCase{"Cp1252Character", Key('E', 0xE9), {{WM_KEYDOWN, 'E'}, {WM_CHAR, 0xE9}, {WM_KEYUP, 'E'}}},
        KeyCase{"ShiftedLetter",
                Key('A', 'A', {VK_SHIFT}),
                {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_SHIFT}}},
        KeyCase{"AltLetterIsSystem",
                Key('X', 'x', {VK_MENU}),
                {{WM_SYSKEYDOWN, VK_MENU},
                 {WM_SYSKEYDOWN, 'X'},
                 {WM_SYSCHAR, 'x'},
                 {WM_SYSKEYUP, 'X'},
                 {WM_SYSKEYUP, VK_MENU}}},
        KeyCase{"F10IsSystem", Key(VK_F10), {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}},
        // Characters of the display's text input, after their keys.
        KeyCase{"TextAfterItsKey", {Down('A'), Text('a'), Up('A')},
                {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        KeyCase{"TextOfAKeyTheDisplayDoesNotName", {Text(0xDF)}, {{WM_CHAR, 0xDF}}},
        KeyCase{"TextUnderCtrlTypesNothing",
                {Down(VK_CONTROL), Down('1'), Text('1'), Up('1'), Up(VK_CONTROL)},
                {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, '1'}, {WM_KEYUP, '1'},
                 {WM_KEYUP, VK_CONTROL}}},
        KeyCase{"AltGrTextIsACharacter",
                {Down(VK_MENU), Down('Q'), Text('@'), Up('Q'), Up(VK_MENU)},
                {{WM_SYSKEYDOWN, VK_MENU},
                 {WM_SYSKEYDOWN, 'Q'},
                 {WM_CHAR, '@'},
                 {WM_SYSKEYUP, 'Q'},
                 {WM_SYSKEYUP, VK_MENU}}},
        KeyCase{"F1IsNot", Key(VK_F1), {{WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MessageQueue, TextGoesWhereItsKeyWentThoughTheFocusMoved) {
  // The key wakes window a, which hands the focus to b at once (as the saver
  // opens its prompt); the key's character still belongs to a. The next
  // key's goes to b.
  HWND a = Top();
  HWND b = Child(a, {0, 0, 20, 20}, 3);
  SetFocus(a);
  // Moves the focus while X's key message is being handled, so that by the time its text is read
  // the focus is already on b.
  wndAnswer = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == a && msg == WM_KEYDOWN) SetFocus(b);
    return std::nullopt;
  };
  got.clear();
  Queue({Down('X'), Text('x'), Up('X'), Down('S'), Text('s'), Up('S'), Text(0xE4)});
  Pump();
  // The low word is the repeat count of 1, and the character's own code stands above it: 0x78 for
  // 'x', 0x73 for 's'. The last text has no key press of its own and goes to b, which has the
  // focus.
  EXPECT_EQ(Only({WM_CHAR}), (std::vector<Got>{{a, WM_CHAR, 'x', 0x00780001},
                                               {b, WM_CHAR, 's', 0x00730001},
                                               {b, WM_CHAR, 0xE4, 0x00E40001}}));
}

// ---------------------------------------------------------------- the display's close request

TEST_F(MessageQueue, CloseRequestAsksEveryWindowAndASecondOneEndsTheRun) {
  HWND a = Top();
  HWND b = Top({10, 10, 50, 50});
  wndAnswer = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_CLOSE) return 0;  // refused: it stays
    return std::nullopt;
  };
  bool second = false;
  // The flag is set between the two requests and cleared after the second. It ends up true only if
  // the first request let the run go on and the second stopped it at once.
  Queue({CloseRequest(), Do([&] { second = true; }), CloseRequest(), Do([&] { second = false; })});
  EXPECT_EQ(Pump(), std::nullopt);
  EXPECT_TRUE(Received(a, WM_CLOSE));
  EXPECT_TRUE(Received(b, WM_CLOSE));
  EXPECT_TRUE(second) << "the second request ends the run before anything after it";
}

TEST_F(MessageQueue, CloseRequestWhileAWindowHoldsTheScreenIsItsCloseCommandOnly) {
  // A topmost window covering the screen (the saver) and one beside it.
  HWND holder = Top({0, 0, 320, 240}, WS_EX_TOPMOST);
  HWND other = Top({10, 10, 50, 50});
  wndAnswer = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Answering the command keeps it from the default handling, which would turn SC_CLOSE into
    // WM_CLOSE and destroy the window.
    if (msg == WM_SYSCOMMAND) return 0;  // refused, as the saver does
    return std::nullopt;
  };
  bool ranOn = false;
  // Three requests, one more than would end an ordinary run, so the step after them is reached
  // only if requests are not counted while the screen is held.
  Queue({CloseRequest(), CloseRequest(), CloseRequest(), Do([&] { ranOn = true; })});
  Pump();
  EXPECT_TRUE(ranOn) << "a close request ended the run";
  // Both messages are counted together here; as the next line finds no WM_CLOSE at all, the three
  // are one WM_SYSCOMMAND for each request.
  EXPECT_EQ(Only({WM_SYSCOMMAND, WM_CLOSE}, holder).size(), 3u);
  EXPECT_EQ(Only({WM_CLOSE}).size(), 0u);
  EXPECT_FALSE(Received(other, WM_SYSCOMMAND));
  for (const Got& g : Only({WM_SYSCOMMAND})) EXPECT_EQ(g.w, SC_CLOSE);
}

// ---------------------------------------------------------------- system commands

struct SysCase {
  const char* name;
  std::vector<Step> keys;
  WPARAM command;
};

class SystemKeys : public CoreTest, public ::testing::WithParamInterface<SysCase> {};

TEST_P(SystemKeys, GoToTheActiveTopLevelWindow) {
  HWND t = Top();
  HWND c = Child(t, {0, 0, 20, 20}, 3);
  // The focus is on a child, so the test shows that the command goes to the top-level window and
  // not to the one that gets the keys.
  SetFocus(c);
  got.clear();
  Queue(GetParam().keys);
  Pump();
  auto sys = Only({WM_SYSCOMMAND});
  ASSERT_EQ(sys.size(), 1u);
  EXPECT_EQ(sys[0], (Got{t, WM_SYSCOMMAND, GetParam().command, 0}));
  // Nothing answers the command here, so the default handling runs. Closing destroys the window,
  // and the order shows each step leading to the next; the other commands must leave it in place.
  if (GetParam().command == SC_CLOSE) {
    EXPECT_FALSE(IsWindow(t)) << "DefWindowProc: SC_CLOSE -> WM_CLOSE -> destroyed";
    std::vector<UINT> order;
    for (const Got& g : Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}, t)) order.push_back(g.msg);
    EXPECT_EQ(order, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
  } else {
    EXPECT_TRUE(IsWindow(t));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Core, SystemKeys,
    ::testing::Values(SysCase{"AltF4", Key(0x73, 0, {VK_MENU}), SC_CLOSE},
                      SysCase{"CtrlEsc", Key(VK_ESCAPE, 0x1B, {VK_CONTROL}), SC_TASKLIST},
                      SysCase{"AltEsc", Key(VK_ESCAPE, 0x1B, {VK_MENU}), SC_NEXTWINDOW},
                      SysCase{"AltShiftEsc", Key(VK_ESCAPE, 0x1B, {VK_MENU, VK_SHIFT}), SC_PREVWINDOW}),
    [](const auto& p) { return std::string(p.param.name); });

using SystemMenu = CoreTest;

TEST_F(SystemMenu, CloseWithTheLowBitsStillCloses) {
  HWND t = Top();
  // Windows keeps the low four bits of a system command for its own use, so they have to be masked
  // off before comparing: SC_CLOSE | 3 is still SC_CLOSE.
  SendMessage(t, WM_SYSCOMMAND, SC_CLOSE | 3, 0);
  EXPECT_FALSE(IsWindow(t));
}

// Looks for the flag only within the line of the given window, so another window's state can't
// answer for it. It is also false when the window has no line at all.
bool DumpSays(WindowManager& wm, HWND h, const std::string& flag) {
  std::string dump = wm.Dump();
  // The space after the handle keeps it from matching a longer one that begins with the same
  // digits.
  std::string key = "hwnd=" + Trace::Hex4(h) + " ";
  std::size_t at = dump.find(key);
  if (at == std::string::npos) return false;
  std::string line = dump.substr(at, dump.find('\n', at) - at);
  return line.find(flag) != std::string::npos;
}

TEST_F(SystemMenu, CloseItemIsGrayedAndRestored) {
  HWND t = Top();
  HWND plain = Top({0, 0, 10, 10}, 0, 0, WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetSystemMenu(plain, FALSE), 0) << "no WS_SYSMENU, no system menu";
  HMENU m = GetSystemMenu(t, FALSE);
  ASSERT_NE(m, 0);
  EXPECT_EQ(GetSystemMenu(t, FALSE), m) << "the window's own copy, once made";
  // EnableMenuItem returns the state before the call, so the first graying reports enabled and the
  // same call repeated reports grayed.
  EXPECT_EQ(EnableMenuItem(m, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED), MF_ENABLED);
  EXPECT_TRUE(DumpSays(wm(), t, "close=grayed"));
  EXPECT_EQ(EnableMenuItem(m, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED),
            MF_GRAYED | MF_DISABLED) << "the previous state";
  // TRUE drops the window's changed copy, so the old handle m is dead from here on and a new one
  // has to be fetched. The -1 below means no such item, unlike MF_ENABLED, which is 0.
  GetSystemMenu(t, TRUE);
  EXPECT_FALSE(DumpSays(wm(), t, "close=grayed"));
  EXPECT_EQ(EnableMenuItem(m, SC_CLOSE, MF_GRAYED), -1) << "the copy is gone with the revert";
  HMENU again = GetSystemMenu(t, FALSE);
  EXPECT_EQ(EnableMenuItem(again, SC_CLOSE, MF_ENABLED), MF_ENABLED) << "a fresh copy, Close enabled";
}

// ---------------------------------------------------------------- mouse and cursor

struct CursorCase {
  int x, y;
  Point want;
};

class CursorPos : public CoreTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorPos, KeptOnTheScreenAndMovesToTheWindowUnderIt) {
  HWND left = Top({0, 0, 160, 240});
  HWND right = Top({160, 0, 320, 240});
  Pump(0);
  got.clear();
  // Showing the windows may have moved things already, so both records start empty and hold only
  // what SetCursorPos causes.
  backend.warps.clear();
  const CursorCase& c = GetParam();
  SetCursorPos(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ((Point{p.x, p.y}), c.want);
  // The display is told the corrected position, once, and not the one that was asked for.
  EXPECT_EQ(backend.warps, (std::vector<Point>{c.want}));
  Pump(0);
  HWND under = c.want.x < 160 ? left : right;
  // Mouse messages carry client coordinates: x 200 on the screen is 40 in the right window, which
  // starts at 160.
  int clientX = c.want.x - (under == left ? 0 : 160);
  auto mouse = Only({WM_SETCURSOR, WM_MOUSEMOVE});
  ASSERT_EQ(mouse.size(), 2u);
  EXPECT_EQ(mouse[0].hwnd, under);
  EXPECT_EQ(mouse[0].msg, WM_SETCURSOR) << "before the mouse message";
  EXPECT_EQ(HIWORD(static_cast<DWORD>(mouse[0].l)), WM_MOUSEMOVE);
  EXPECT_EQ(mouse[1], (Got{under, WM_MOUSEMOVE, 0, MAKELONG(static_cast<WORD>(clientX),
                                                             static_cast<WORD>(c.want.y))}));
}

// The screen is 320 by 240, so the last valid point is 319, 239. Each axis is corrected alone: -5,
// 9999 becomes 0, 239 and 400, -1 becomes 319, 0.
INSTANTIATE_TEST_SUITE_P(Core, CursorPos,
                         ::testing::Values(CursorCase{50, 60, {50, 60}}, CursorCase{-5, 9999, {0, 239}},
                                           CursorCase{400, -1, {319, 0}}, CursorCase{200, 100, {200, 100}}));

using Mouse = CoreTest;

TEST_F(Mouse, SetCursorNoneHidesItOnTheDisplay) {
  Top();
  // Drops what creating the window told the display, so that the counts below begin at zero.
  backend.cursorCalls.clear();
  SetCursor(0);
  EXPECT_EQ(backend.cursorCalls, (std::vector<bool>{false}));
  EXPECT_NE(wm().Dump().find("hidden"), std::string::npos);
  SetCursor(0);
  EXPECT_EQ(backend.cursorCalls.size(), 1u) << "told once";
  SetCursor(1);
  EXPECT_EQ(backend.cursorCalls, (std::vector<bool>{false, true}));
}

TEST_F(Mouse, WindowDisabledUnderAModalDialogGetsNoMouseMessages) {
  HWND owner = Top({0, 0, 320, 240});
  Pump(0);
  got.clear();
  // Starts as true so that the test fails if the step inside the dialog never runs. It has to be
  // read there, because the owner is enabled again once RunDialog returns.
  bool enabledInside = true;
  RunDialog(100, owner,
            {Do([&] { enabledInside = IsWindowEnabled(owner) != 0; }), Move(315, 235),
             Button(true, 316, 236), Button(false, 316, 236), Move(314, 234)});
  EXPECT_FALSE(enabledInside);
  for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
    EXPECT_FALSE(Received(owner, m)) << std::hex << m;
  EXPECT_TRUE(IsWindowEnabled(owner));
}

}  // namespace
}  // namespace drune::platform::testing
