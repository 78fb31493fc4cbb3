// The SDL backend on a real X server (a private Xvfb), driven by the X tools.
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "leak_check.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace drune::platform {
namespace {

// Presents one changed rectangle.
void PresentRect(Backend& b, const Surface& s, const Rect& r) { b.Frames().Present(s, {&r, 1}); }


using Kind = InputEvent::Kind;
// The size of the shared X server. At() uses kScreenW as its row length and the size checks on
// ReadScreen() use both, so a server of another size needs its own reading code, as in the test
// without shared memory.
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// One server for a whole suite. SdlLayoutTest is a suite of its own, so it gets a fresh server
// from the inherited SetUpTestSuite. Pointer position, focus and keyboard layout carry over from
// one test to the next.
std::unique_ptr<testing::Xvfb> server;

class SdlBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<testing::Xvfb>(kScreenW, kScreenH, 91, 120); }
  static void TearDownTestSuite() { server.reset(); }

  // Runs before each test and overwrites DISPLAY, so a test that pointed it at another server
  // cannot mislead the next one. A skip here keeps the test body from running.
  void SetUp() override {
    if (server->Empty()) GTEST_SKIP() << "Xvfb could not start on any display :91..:120";
    setenv("DISPLAY", server->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }

  // The backend on the display DISPLAY names now, as the host would give it.
  static SdlOptions On(SdlOptions options = {}) {
    // Read at each call. Open()'s default argument is also evaluated anew each time, so a setenv
    // just before Open() takes effect.
    options.displays.x11 = std::getenv("DISPLAY");
    return options;
  }
  static SdlOptions Sized(int w, int h) {
    SdlOptions options;
    options.windowSize = std::pair{w, h};
    return On(options);
  }
  // A failed Create is reported here but still returns null, since ASSERT cannot be used in a
  // function with a result; callers must ASSERT_TRUE on it. The pinning comes after Create because
  // SDL loads its driver libraries only while opening.
  static std::unique_ptr<SdlBackend> Open(SdlOptions options = On()) {
    std::string error;
    auto b = SdlBackend::Create(options, error);
    EXPECT_TRUE(b) << error;
    testing::PinLoadedLibraries();
    return b;
  }

  // Every event until the display has been quiet for `quietMs`.
  static std::vector<InputEvent> Drain(SdlBackend& b, std::uint32_t quietMs = 150) {
    // Each event moves the deadline on by another `quietMs`, so the whole call may take much
    // longer than that. With 150, events 100 ms apart keep it going until 150 ms pass with none.
    // Held frames reach the display during these waits too.
    std::vector<InputEvent> events;
    while (auto e = b.Wait(b.Now() + quietMs)) events.push_back(*e);
    return events;
  }

  // Drains until a picture after the `before`th has reached the display.
  static void DrainUntilShown(SdlBackend& b, std::uint64_t before) {
    // Up to 100 rounds of at least 30 ms, so about three seconds before giving up. `before` must
    // be read ahead of the present; read afterwards, it could already count the awaited picture
    // and the wait would fail.
    for (int i = 0; i < 100 && b.Frames().Presents() <= before; ++i) Drain(b, 30);
    EXPECT_GT(b.Frames().Presents(), before) << "a held frame was never shown";
  }

  // Keeps the order of the events. Tests that compare exact counts use it to leave out kinds they
  // did not cause on purpose, such as focus changes on opening.
  static std::vector<InputEvent> Only(const std::vector<InputEvent>& events,
                                      std::initializer_list<Kind> kinds) {
    std::vector<InputEvent> out;
    for (const auto& e : events)
      if (std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end()) out.push_back(e);
    return out;
  }

  // X window id of the backend's window.
  static std::string WindowId() {
    std::string id = server->Output("xdotool search --name '^drune$' 2>/dev/null");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    // Takes the last line when several windows match: "12\n34" gives "34". With a single line
    // rfind returns npos, and npos + 1 wraps to 0, so the whole string is kept.
    return id.substr(id.rfind('\n') + 1);
  }

  static std::string RootId() {
    std::smatch m;
    const std::string info = server->Output("xwininfo -root");
    return std::regex_search(info, m, std::regex(R"(Window id: (0x[0-9a-f]+))")) ? m[1].str() : "";
  }

  struct Geometry {
    // -1 stands for a field that was not found in the xwininfo output, so a missing window fails
    // the size checks instead of passing by chance.
    int x = -1, y = -1, w = -1, h = -1;
    bool overrideRedirect = false;
  };
  static Geometry WindowGeometry() {
    const std::string info = server->Output("xwininfo -id " + WindowId());
    // Finds the number after "name:" in the report. The match is case sensitive, so "Width" does
    // not pick up the "Border width" line.
    auto field = [&](const char* name) {
      std::smatch m;
      const std::regex re(std::string(name) + R"(:\s*(-?\d+))");
      return std::regex_search(info, m, re) ? std::stoi(m[1]) : -1;
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"), info.find("Override Redirect State: yes") != std::string::npos};
  }

  // Screen pixel as 0x00RRGGBB from a ReadScreen() capture.
  static Pixel At(const std::vector<unsigned char>& rgb, int x, int y) {
    // Three bytes a pixel, row after row: pixel (1, 2) starts at (2 * 1024 + 1) * 3 = 6147. The
    // index is not checked, so callers first assert the size of the capture.
    const std::size_t i = (static_cast<std::size_t>(y) * kScreenW + static_cast<std::size_t>(x)) * 3;
    return MakePixel(rgb[i], rgb[i + 1], rgb[i + 2]);
  }

  // A pattern with no two neighbouring pixels alike in both channels.
  static Surface Pattern(int w, int h) {
    // Red grows by 7 a column and green by 5 a row, modulo 256: (1, 0) is 7,0,1 and (0, 1) is
    // 0,5,1. A picture shifted by one pixel or with its channels swapped therefore shows up. The
    // pattern repeats every 256 pixels both ways.
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        s.Row(y)[x] = MakePixel(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                                static_cast<std::uint8_t>((x ^ y) & 0xFF));
    return s;
  }
};

TEST_F(SdlBackendTest, FullScreenCoversTheDisplayAndShowsTheFramebuffer) {
  auto b = Open();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ScreenWidth(), kScreenW);
  EXPECT_EQ(b->ScreenHeight(), kScreenH);
  const Geometry g = WindowGeometry();
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.w, kScreenW);
  EXPECT_EQ(g.h, kScreenH);
  EXPECT_TRUE(g.overrideRedirect) << "with no window manager only override-redirect stays on top";

  const Surface s = Pattern(kScreenW, kScreenH);
  const std::uint64_t before = b->Frames().Presents();
  PresentRect(*b, s, s.Bounds());
  DrainUntilShown(*b, before);
  const auto rgb = server->ReadScreen();
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kScreenW) * kScreenH * 3);
  // Counts every wrong pixel but prints only the first five, so a blank screen does not flood the
  // log with hundreds of thousands of failures.
  int wrong = 0;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x)
      if (At(rgb, x, y) != s.At(x, y) && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(rgb, x, y)
                      << ", want " << s.At(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(SdlBackendTest, FullScreenComesBackAboveAWindowMappedOverIt) {
  auto b = Open();
  ASSERT_TRUE(b);
  const Surface s(kScreenW, kScreenH, 0x123456);
  PresentRect(*b, s, s.Bounds());
  Drain(*b, 30);
  // The shell puts xmessage in the background and prints its process id, which the kill below
  // needs. Its own output is discarded so that the id is all that comes back.
  const std::string pid =
      server->Output("xmessage -geometry 300x200+0+0 over >/dev/null 2>&1 & echo $!");
  ASSERT_EQ(server->Run("xdotool search --sync --onlyvisible --name '^xmessage$' >/dev/null"), 0);
  // Two raise intervals, so that at least one falls within the wait. The window can only come back
  // up while the backend is being waited on.
  Drain(*b, 2 * SdlBackend::kRaiseIntervalMs);
  const auto rgb = server->ReadScreen();
  // Killed before the assertions, so that a failing one does not leave the message window on the
  // server for later tests.
  server->Run("kill " + pid);
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kScreenW) * kScreenH * 3);
  // All three points lie within the 300x200 area the message window was given at the top left
  // corner. The framebuffer's colour there means the saver's window is on top again.
  for (auto [x, y] : {std::pair{0, 0}, {150, 100}, {299, 199}})
    EXPECT_EQ(At(rgb, x, y), 0x123456u) << x << "," << y;
}

TEST_F(SdlBackendTest, PresentSendsOnlyTheDirtyPartAndLosesNoDeferredFrame) {
  auto b = Open();
  ASSERT_TRUE(b);
  Surface s(kScreenW, kScreenH, 0);
  PresentRect(*b, s, s.Bounds());
  // The whole framebuffer turns white but only strips are reported dirty, in
  // a burst far faster than the display is refreshed.
  s.Fill(s.Bounds(), 0xFFFFFF);
  // Strip i covers columns 10i to 10i + 4 and rows 100 to 109, as right and bottom are exclusive.
  // Nothing is drained in between, so frames may be held back, and a later picture has to carry
  // their rectangles as well.
  for (int i = 0; i < 40; ++i) PresentRect(*b, s, Rect{10 * i, 100, 10 * i + 5, 110});
  // Read after the burst, so the wait below is for a picture that comes after whatever the burst
  // itself got onto the display.
  const std::uint64_t before = b->Frames().Presents();
  PresentRect(*b, s, Rect{-50, 700, 3000, 900});  // reaches past the screen
  DrainUntilShown(*b, before);
  const auto rgb = server->ReadScreen();
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kScreenW) * kScreenH * 3);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(At(rgb, 10 * i, 100), 0xFFFFFFu) << "strip " << i;
    EXPECT_EQ(At(rgb, 10 * i + 4, 109), 0xFFFFFFu) << "strip " << i;
    // The framebuffer is white here too. Black on the display shows that pixels not reported as
    // changed were not sent.
    EXPECT_EQ(At(rgb, 10 * i + 5, 100), 0u) << "beside strip " << i;
  }
  EXPECT_EQ(At(rgb, 500, 99), 0u);
  EXPECT_EQ(At(rgb, 500, 110), 0u);
  // The last rectangle is cut to the screen, leaving columns 0 to 1023 and rows 700 to 767. Both
  // corners of that area must be white and the row above it still black.
  EXPECT_EQ(At(rgb, 0, 700), 0xFFFFFFu);
  EXPECT_EQ(At(rgb, kScreenW - 1, kScreenH - 1), 0xFFFFFFu);
  EXPECT_EQ(At(rgb, 0, 699), 0u);
}

TEST_F(SdlBackendTest, KeysArriveWithVirtualKeyAndCharacter) {
  auto b = Open();
  ASSERT_TRUE(b);
  ASSERT_EQ(server->Run("xdotool key a shift+a Return Escape Tab BackSpace Delete Left Up Right "
                        "Down Home End F1 F12 space 5 shift+5 ctrl+c alt+x"),
            0);
  const auto events = Only(Drain(*b), {Kind::KeyDown, Kind::KeyUp, Kind::Char});
  // xdotool lets go of a chord's keys in the order it pressed them. Control
  // characters and an Alt chord's letter ride with the key; text input types
  // the rest, right after the key.
  struct Want { Kind kind; std::uint16_t vk; std::uint8_t ch; };
  const Kind D = Kind::KeyDown, U = Kind::KeyUp, C = Kind::Char;
  // Each key's events in order, with the virtual key on key events and the character on Char.
  // Return carries 13 on its key down, while Ctrl+C gives key events alone, with neither a riding
  // character nor a Char.
  const std::vector<Want> want = {
      {D, 0x41, 0},   {C, 0, 'a'},    {U, 0x41, 0},
      {D, 0x10, 0},   {D, 0x41, 0},   {C, 0, 'A'},    {U, 0x10, 0},   {U, 0x41, 0},
      {D, 0x0D, 13},  {U, 0x0D, 0},   {D, 0x1B, 27},  {U, 0x1B, 0},
      {D, 0x09, 9},   {U, 0x09, 0},   {D, 0x08, 8},   {U, 0x08, 0},
      {D, 0x2E, 0},   {U, 0x2E, 0},   {D, 0x25, 0},   {U, 0x25, 0},
      {D, 0x26, 0},   {U, 0x26, 0},   {D, 0x27, 0},   {U, 0x27, 0},
      {D, 0x28, 0},   {U, 0x28, 0},   {D, 0x24, 0},   {U, 0x24, 0},
      {D, 0x23, 0},   {U, 0x23, 0},   {D, 0x70, 0},   {U, 0x70, 0},
      {D, 0x7B, 0},   {U, 0x7B, 0},   {D, 0x20, 0},   {C, 0, ' '},    {U, 0x20, 0},
      {D, 0x35, 0},   {C, 0, '5'},    {U, 0x35, 0},
      {D, 0x10, 0},   {D, 0x35, 0},   {C, 0, '%'},    {U, 0x10, 0},   {U, 0x35, 0},
      {D, 0x11, 0},   {D, 0x43, 0},   {U, 0x11, 0},   {U, 0x43, 0},
      {D, 0x12, 0},   {D, 0x58, 'x'}, {U, 0x12, 0},   {U, 0x58, 0},
  };
  // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
  ASSERT_EQ(events.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(events[i].kind, want[i].kind) << "event " << i;
    EXPECT_EQ(events[i].vk, want[i].vk) << "event " << i;
    EXPECT_EQ(events[i].ch, want[i].ch) << "event " << i;
  }
}

// The characters a run of events types: those riding with keys, and Chars.
std::string Typed(const std::vector<InputEvent>& events) {
  // A character travels by one route or the other, so adding both kinds counts none twice: a plain
  // "a" comes from its Char, the "x" of Alt+X from its KeyDown. Zero means no character, or a
  // refused one, and is skipped.
  std::string typed;
  for (const auto& e : events)
    if ((e.kind == Kind::KeyDown || e.kind == Kind::Char) && e.ch != 0)
      typed += static_cast<char>(e.ch);
  return typed;
}

TEST_F(SdlBackendTest, TypedTextComesBackAsCharacters) {
  auto b = Open();
  ASSERT_TRUE(b);
  // Mixes shifted letters, digits, spaces and punctuation. It goes to the shell in single quotes,
  // so it must not contain one itself.
  const std::string text = "Hi, Drune! 42 [x]?";
  ASSERT_EQ(server->Run("xdotool type --delay 1 '" + text + "'"), 0);
  EXPECT_EQ(Typed(Drain(*b)), text);
}

struct LayoutCase {
  const char* layout;
  const char* keys;      // xdotool key arguments
  std::string typed;     // Windows-1252
  int refused;           // characters the set cannot hold
  std::uint8_t chord;    // the letter riding with an Alt chord's key, 0 for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing case is printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.layout << ": " << c.keys; }

class SdlLayoutTest : public SdlBackendTest, public ::testing::WithParamInterface<LayoutCase> {};

// Characters follow the active layout, AltGr's among them; an Alt chord keeps
// its letter for the dialogs' mnemonics; a character outside Windows-1252 is
// a refused Char, never dropped unseen.
TEST_P(SdlLayoutTest, CharactersFollowTheLayout) {
  const LayoutCase& c = GetParam();
  // Set before the backend opens, so SDL starts out with this layout.
  ASSERT_EQ(server->Run(std::string("setxkbmap -layout ") + c.layout), 0);
  auto b = Open();
  ASSERT_TRUE(b);
  ASSERT_EQ(server->Run(std::string("xdotool key ") + c.keys), 0);
  const auto events = Drain(*b);
  // The server is shared by all the layout cases, so the layout is put back before the results are
  // checked.
  server->Run("setxkbmap -layout us");
  // Only Chars are joined here. An Alt chord's letter rides on its KeyDown and is checked apart:
  // "alt+u" must type nothing and give the chord 'u'.
  EXPECT_EQ(Typed(Only(events, {Kind::Char})), c.typed);
  int refused = 0;
  std::uint8_t chord = 0;
  for (const auto& e : events) {
    refused += e.kind == Kind::Char && e.ch == 0;
    // Control characters such as Return's 13 ride with keys as well; the lower bound of 0x20
    // leaves only printable letters to count as a chord.
    if (e.kind == Kind::KeyDown && e.ch >= 0x20) chord = e.ch;
  }
  EXPECT_EQ(refused, c.refused);
  EXPECT_EQ(chord, c.chord);
}

// The literals are split because a hex escape takes every hex digit that follows: "\xE4b" would be
// a single escape, not ä and b. 0x80 is the euro sign in Windows-1252. Test names use the index,
// since names must be unique and the layout "de" occurs four times.
INSTANTIATE_TEST_SUITE_P(
    SdlBackendTest, SdlLayoutTest,
    ::testing::Values(
        LayoutCase{"de", "adiaeresis b ssharp", "\xE4" "b" "\xDF", 0, 0},
        LayoutCase{"de", "ISO_Level3_Shift+q ISO_Level3_Shift+e", "@\x80", 0, 0},
        LayoutCase{"de", "alt+u", "", 0, 'u'},
        LayoutCase{"de", "ctrl+y", "", 0, 0},
        LayoutCase{"fr", "eacute shift+eacute", "\xE9" "2", 0, 0},
        LayoutCase{"ru", "Cyrillic_zhe", "", 1, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return "Case" + std::to_string(p.index); });

TEST_F(SdlBackendTest, QueuedInputComesBeforeAPassedDeadline) {
  auto b = Open();
  ASSERT_TRUE(b);
  Drain(*b, 50);
  ASSERT_EQ(server->Run("xdotool key q"), 0);
  // Wait has to look at the queue before it looks at the clock. If it compared the deadline first,
  // a busy caller whose timers are always due would never see any input.
  const auto e = b->Wait(0);  // long past
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::KeyDown);
  EXPECT_EQ(e->vk, 0x51);
}

TEST_F(SdlBackendTest, WaitReturnsAtTheDeadlineWhenNothingHappens) {
  auto b = Open();
  ASSERT_TRUE(b);
  Drain(*b, 50);
  for (std::uint32_t ms : {1u, 40u}) {
    const std::uint32_t deadline = b->Now() + ms;
    EXPECT_FALSE(b->Wait(deadline));
    // Returning even a millisecond early would make a caller find its timer not yet due. The upper
    // bound is loose, to leave room for a busy machine.
    EXPECT_GE(b->Now(), deadline);
    EXPECT_LT(b->Now(), deadline + 500) << "woke far too late";
  }
}

TEST_F(SdlBackendTest, MouseMovesAndButtons) {
  auto b = Open();
  ASSERT_TRUE(b);
  Drain(*b, 50);
  // X numbers the buttons 1 left, 2 middle, 3 right, while the events count left 0, right 1,
  // middle 2; hence the clicks 1, 3, 2 arrive as 0, 1, 2. The last move is a single pixel and must
  // still be reported.
  ASSERT_EQ(server->Run("xdotool mousemove 100 200 click 1 click 3 click 2 mousemove 101 200"), 0);
  const auto events = Only(Drain(*b), {Kind::MouseMove, Kind::ButtonDown, Kind::ButtonUp});
  struct Want { Kind kind; int button, x, y; };
  const std::vector<Want> want = {
      {Kind::MouseMove, 0, 100, 200},
      {Kind::ButtonDown, 0, 100, 200}, {Kind::ButtonUp, 0, 100, 200},
      {Kind::ButtonDown, 1, 100, 200}, {Kind::ButtonUp, 1, 100, 200},
      {Kind::ButtonDown, 2, 100, 200}, {Kind::ButtonUp, 2, 100, 200},
      {Kind::MouseMove, 0, 101, 200},
  };
  ASSERT_EQ(events.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(events[i].kind, want[i].kind) << "event " << i;
    EXPECT_EQ(events[i].button, want[i].button) << "event " << i;
    EXPECT_EQ(events[i].x, want[i].x) << "event " << i;
    EXPECT_EQ(events[i].y, want[i].y) << "event " << i;
  }
}

TEST_F(SdlBackendTest, WarpMovesThePointerWithoutEchoingIt) {
  auto b = Open();
  ASSERT_TRUE(b);
  Drain(*b, 50);
  b->WarpCursor(300, 400);
  EXPECT_TRUE(Only(Drain(*b, 100), {Kind::MouseMove}).empty());
  EXPECT_NE(server->Output("xdotool getmouselocation").find("x:300 y:400"), std::string::npos);
  // Clamped to the nearest pixel on the screen: -20 becomes 0 and 5000 becomes 767, the last row.
  b->WarpCursor(-20, 5000);  // kept on the screen
  Drain(*b, 50);
  EXPECT_NE(server->Output("xdotool getmouselocation").find("x:0 y:767"), std::string::npos);
  // A real move after the warps must arrive exactly once. Whatever holds back the warp's echo must
  // not swallow the user's own motion.
  ASSERT_EQ(server->Run("xdotool mousemove 10 700"), 0);
  const auto moves = Only(Drain(*b), {Kind::MouseMove});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].x, 10);
  EXPECT_EQ(moves[0].y, 700);
}

TEST_F(SdlBackendTest, FocusChangesAreActivationAndCloseIsQuit) {
  auto b = Open();
  ASSERT_TRUE(b);
  Drain(*b, 50);
  // Another client hands the focus to the root window, then back.
  ASSERT_EQ(server->Run("xdotool windowfocus " + RootId()), 0);
  auto events = Only(Drain(*b), {Kind::AppActivate, Kind::AppDeactivate});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::AppDeactivate);
  ASSERT_EQ(server->Run("xdotool windowfocus " + WindowId()), 0);
  events = Only(Drain(*b), {Kind::AppActivate, Kind::AppDeactivate});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::AppActivate);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  // No deadline is given, so this returns only when an event arrives. If SDL_QUIT were dropped the
  // test would hang here rather than fail.
  auto e = b->Wait(std::nullopt);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::Quit);
}

TEST_F(SdlBackendTest, WindowedHasTheGivenSizeAndIsAPlainWindow) {
  auto b = Open(Sized(320, 240));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ScreenWidth(), 320);
  EXPECT_EQ(b->ScreenHeight(), 240);
  const Geometry g = WindowGeometry();
  EXPECT_EQ(g.w, 320);
  EXPECT_EQ(g.h, 240);
  EXPECT_FALSE(g.overrideRedirect);

  const Surface s = Pattern(320, 240);
  const std::uint64_t before = b->Frames().Presents();
  PresentRect(*b, s, s.Bounds());
  DrainUntilShown(*b, before);
  const auto rgb = server->ReadScreen();
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kScreenW) * kScreenH * 3);
  // The four corners and one point inside, offset by where the window actually lies, since its
  // position is not requested.
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {123, 45}})
    EXPECT_EQ(At(rgb, g.x + x, g.y + y), s.At(x, y)) << x << "," << y;

  // Mouse positions are window pixels.
  ASSERT_EQ(server->Run("xdotool mousemove " + std::to_string(g.x + 17) + " " +
                        std::to_string(g.y + 33)),
            0);
  const auto moves = Only(Drain(*b), {Kind::MouseMove});
  // More than one move may arrive on the way, so only the last is compared.
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().x, 17);
  EXPECT_EQ(moves.back().y, 33);
}

TEST_F(SdlBackendTest, GrabHoldsKeyboardAndPointer) {
  auto b = Open(Sized(200, 150));
  ASSERT_TRUE(b);
  const Geometry g = WindowGeometry();
  // The focus on the root and the pointer far from the window: keys go
  // elsewhere until the grab.
  ASSERT_EQ(server->Run("xdotool mousemove 5 5 windowfocus " + RootId()), 0);
  Drain(*b, 50);
  ASSERT_EQ(server->Run("xdotool key k"), 0);
  // The check before the grab: with the focus on the root window the key must not arrive. Without
  // it the test could pass simply because the window had the focus all along.
  EXPECT_TRUE(Only(Drain(*b, 100), {Kind::KeyDown}).empty());

  b->GrabInput(true);
  Drain(*b, 50);
  ASSERT_EQ(server->Run("xdotool key k mousemove 5 5"), 0);
  const auto keys = Only(Drain(*b), {Kind::KeyDown});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].vk, 0x4B);
  // The pointer cannot leave the window.
  std::smatch m;
  const std::string where = server->Output("xdotool getmouselocation");
  ASSERT_TRUE(std::regex_search(where, m, std::regex(R"(x:(\d+) y:(\d+))"))) << where;
  // Only the left and top edges are compared, because the pointer was sent towards the top left
  // corner.
  EXPECT_GE(std::stoi(m[1]), g.x);
  EXPECT_GE(std::stoi(m[2]), g.y);

  b->GrabInput(false);
  b->ShowCursor(false);
  b->ShowCursor(true);
}

// What another client finds when it tries to grab the keyboard: "held" or "free".
std::string OtherGrab() {
  // Asked from a separate process because X refuses a keyboard grab only when a different client
  // holds it; the holder itself may grab again and would learn nothing.
  std::string out = server->Output(std::string(DRUNE_X_CLIENT) + " grab");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(SdlBackendTest, HoldIsARealGrabTakenBackAfterEverythingThatLoosensIt) {
  auto b = Open();
  ASSERT_TRUE(b);
  Drain(*b, 50);
  ASSERT_EQ(OtherGrab(), "free");

  // Another client holds the keyboard for a moment when the hold begins: the
  // grab is tried again until it holds.
  testing::Child other({DRUNE_X_CLIENT, "hold", "300"}, {"DISPLAY=" + server->Display()});
  // Waits until the other client really holds the keyboard. Otherwise the backend's first attempt
  // could succeed and the retry would go untested.
  for (int i = 0; i < 100 && OtherGrab() != "held"; ++i) Drain(*b, 10);
  b->GrabInput(true);
  EXPECT_EQ(other.Wait(testing::Millis(3000)), std::optional<int>(0));
  Drain(*b, 100);
  EXPECT_EQ(OtherGrab(), "held") << "not grabbed after the other client let go";

  // Another client moves the focus away (SDL acts on that after a delay).
  ASSERT_EQ(server->Run("xdotool windowfocus " + RootId()), 0);
  // Longer than the usual drain, so that SDL's delayed reaction to the focus change falls within
  // it.
  Drain(*b, 400);
  EXPECT_EQ(OtherGrab(), "held") << "the grab went with the focus";

  // Another client unmaps the window: it maps itself again and grabs again.
  ASSERT_EQ(server->Run(std::string(DRUNE_X_CLIENT) + " unmap " + WindowId()), 0);
  // X ends a keyboard grab by itself when the grabbing window stops being viewable, so mapping the
  // window again is not enough: the grab has to be made anew.
  Drain(*b, 200);
  EXPECT_NE(server->Output("xwininfo -id " + WindowId()).find("Map State: IsViewable"),
            std::string::npos);
  EXPECT_EQ(OtherGrab(), "held") << "the grab went with the unmap";
  ASSERT_EQ(server->Run("xdotool key k"), 0);
  const auto keys = Only(Drain(*b), {Kind::KeyDown});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].vk, 0x4B);

  b->GrabInput(false);
  Drain(*b, 50);
  EXPECT_EQ(OtherGrab(), "free");
}

TEST_F(SdlBackendTest, CreateRefusesWithAOneLineMessage) {
  std::string error;
  EXPECT_FALSE(SdlBackend::Create(Sized(0, 100), error));
  EXPECT_EQ(error, "sdl: bad window size 0x100");

  {
    // The block ends this backend's life before the next case. Still open, it would make the later
    // Create calls fail for the wrong reason.
    auto b = Open();
    ASSERT_TRUE(b);
    error.clear();
    EXPECT_FALSE(SdlBackend::Create(On(), error));
    EXPECT_EQ(error, "sdl: the display is already open in this process");
  }

  setenv("DISPLAY", ":4242", 1);
  error.clear();
  EXPECT_FALSE(SdlBackend::Create(On(), error));
  // It names the display it tried, never falling back to an invisible driver.
  EXPECT_EQ(error.rfind("cannot open the display (X display ':4242': ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);

  // After a failure the display can still be opened.
  setenv("DISPLAY", server->Display().c_str(), 1);
  EXPECT_TRUE(Open());
}

TEST_F(SdlBackendTest, EitherPresentPathShowsTheFramebuffer) {
  // The empty name stands for the default path. Its first character is the terminating zero, so
  // the checks on 'g' below expect the same of it as of "shm".
  for (const char* path : {"", "shm", "gl"}) {
    SdlOptions options = On();
    options.present = *ParsePresentPath(path);
    auto b = Open(options);
    ASSERT_TRUE(b) << path;
    // On X11 the default is the shared-memory output, which the screen draws into.
    EXPECT_EQ(b->PresentName().rfind(*path == 'g' ? "gl" : "x11", 0), 0u) << b->PresentName();
    EXPECT_EQ(b->Frames().BeginDraw({}).has_value(), *path != 'g') << path;
    const Surface s = Pattern(kScreenW, kScreenH);
    const std::uint64_t before = b->Frames().Presents();
    PresentRect(*b, s, s.Bounds());
    DrainUntilShown(*b, before);  // however slow the renderer
    const auto rgb = server->ReadScreen();
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kScreenW) * kScreenH * 3);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {kScreenW - 1, kScreenH - 1}, {321, 123}})
      EXPECT_EQ(At(rgb, x, y), s.At(x, y)) << path << " " << x << "," << y;
  }
}

TEST_F(SdlBackendTest, WithoutSharedMemoryTheFramesTravelInTheRequests) {
  // A second server, started without the shared-memory extension and smaller than the shared one.
  // Its capture is indexed by hand because At() assumes rows of kScreenW pixels.
  testing::Xvfb plain(320, 200, 91, 120, {"-extension", "MIT-SHM"});
  if (plain.Empty()) GTEST_SKIP() << plain.Failure();
  setenv("DISPLAY", plain.Display().c_str(), 1);
  auto b = Open();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->PresentName(), "x11");
  ASSERT_TRUE(b->Frames().BeginDraw({}));  // the screen still draws in place, into memory of ours
  const Surface s = Pattern(320, 200);
  PresentRect(*b, s, s.Bounds());
  Drain(*b, 30);
  const std::string raw = plain.Output("import -window root -depth 8 rgb:- 2>/dev/null");
  ASSERT_EQ(raw.size(), 320u * 200u * 3u);
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {123, 45}}) {
    // Rows are 320 pixels here: (123, 45) starts at (45 * 320 + 123) * 3 = 43569.
    const std::size_t i = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + i;
    EXPECT_EQ(MakePixel(p[0], p[1], p[2]), s.At(x, y)) << x << "," << y;
  }
  b.reset();
  setenv("DISPLAY", server->Display().c_str(), 1);
}

TEST_F(SdlBackendTest, TheServersOwnScreenSaverStillComesOn) {
  auto b = Open();
  ASSERT_TRUE(b);
  // SDL turns the screen saver off by default when its video starts, so the backend has to allow
  // it again.
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  Display* display = XOpenDisplay(server->Display().c_str());
  ASSERT_NE(display, nullptr);
  // The server's saver is due after one second without input. The reset restarts its idle clock,
  // and XSync waits until the server has taken in both requests.
  XSetScreenSaver(display, 1, 0, DontPreferBlanking, AllowExposures);
  XResetScreenSaver(display);
  XSync(display, False);
  // The saver keeps presenting meanwhile; only input would hold the server's saver off.
  Surface s(kScreenW, kScreenH);
  int state = -1;
  // Up to 40 rounds of at least 100 ms, about four seconds against a timeout of one. The colour
  // differs in each round, 0x050505 in the sixth for instance, so every present carries a real
  // change.
  for (int i = 0; i < 40 && state != ScreenSaverOn; ++i) {
    s.Fill({0, 0, 64, 64}, static_cast<Pixel>(i * 0x010101));
    PresentRect(*b, s, {0, 0, 64, 64});
    Drain(*b, 100);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    // The query returns zero if the server lacks the extension. `state` then stays -1 and the
    // final check fails.
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) state = info->state;
    XFree(info);
  }
  // A timeout of 0 turns the server's saver off, so it cannot come on during a later test on the
  // same server. This comes before the final check, so it happens whatever the result.
  XSetScreenSaver(display, 0, 0, DefaultBlanking, DefaultExposures);
  XCloseDisplay(display);
  EXPECT_EQ(state, ScreenSaverOn);
}

}  // namespace
}  // namespace drune::platform
