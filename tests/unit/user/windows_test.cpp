// Windows: activation and its refusal, the application's activation, z-order
// bands, window DC clipping, handles over a long run, far pointers and
// procedure instances.
#include <map>
#include <set>
#include <sstream>

#include "look/colors.h"
#include "user_fixture.h"

namespace drune::platform::testing {
namespace {

// ---------------------------------------------------------------- activation

enum class Change { SetActive, Hide, Destroy };

struct ActivationCase {
  const char* name;
  Change change;
  bool refuse;       // the active window answers WM_NCACTIVATE(0) with 0
  bool passes;       // the activation moves to the other window
};

class Activation : public CoreTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, OldIsAskedThenToldThenNewIsActivatedThenFocused) {
  const ActivationCase& c = GetParam();
  HWND b = Top({0, 0, 50, 50});
  HWND a = Top({60, 0, 110, 50});  // shown last: active, with the focus
  ASSERT_EQ(GetActiveWindow(), a);
  ASSERT_EQ(GetFocus(), a);
  wndAnswer = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (c.refuse && h == a && msg == WM_NCACTIVATE && w == 0) return 0;
    return std::nullopt;
  };
  got.clear();
  switch (c.change) {
    case Change::SetActive: SetActiveWindow(b); break;
    case Change::Hide: ShowWindow(a, SW_HIDE); break;
    case Change::Destroy: DestroyWindow(a); break;
  }
  auto seen = Only({WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS});
  if (!c.passes) {
    EXPECT_EQ(seen, (std::vector<Got>{{a, WM_NCACTIVATE, 0, 0}}));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    return;
  }
  std::vector<Got> want{
      {a, WM_NCACTIVATE, 0, 0},
      {a, WM_ACTIVATE, WA_INACTIVE, MAKELONG(b, 0)},
      {b, WM_NCACTIVATE, 1, 0},
      {b, WM_ACTIVATE, WA_ACTIVE, MAKELONG(a, 0)},
      {a, WM_KILLFOCUS, b, 0},
      {b, WM_SETFOCUS, a, 0},
  };
  EXPECT_EQ(seen, want);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
}

INSTANTIATE_TEST_SUITE_P(
    Core, Activation,
    ::testing::Values(ActivationCase{"SetActive", Change::SetActive, false, true},
                      ActivationCase{"SetActiveRefused", Change::SetActive, true, false},
                      ActivationCase{"HideCannotRefuse", Change::Hide, true, true},
                      ActivationCase{"DestroyCannotRefuse", Change::Destroy, true, true}),
    [](const auto& p) { return std::string(p.param.name); });

using Focus = CoreTest;

TEST_F(Focus, FocusInAnotherWindowWaitsForItsActivation) {
  HWND b = Top({0, 0, 50, 50});
  HWND inB = Child(b, {0, 0, 10, 10}, 4);
  HWND a = Top({60, 0, 110, 50});
  bool refuse = true;
  wndAnswer = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (refuse && h == a && msg == WM_NCACTIVATE && w == 0) return 0;
    return std::nullopt;
  };
  EXPECT_EQ(SetFocus(inB), 0) << "refused with its window's activation";
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(GetActiveWindow(), a);
  refuse = false;
  EXPECT_NE(SetFocus(inB), 0);
  EXPECT_EQ(GetFocus(), inB);
  EXPECT_EQ(GetActiveWindow(), b);
}

using AppActivation = CoreTest;

TEST_F(AppActivation, TopLevelWindowsHearWhenAnotherApplicationTakesAndGivesBack) {
  HWND b = Top({0, 0, 50, 50});
  HWND a = Top({60, 0, 110, 50});
  HWND child = Child(a, {0, 0, 10, 10}, 5);
  HWND activeBetween = 1;
  got.clear();
  Queue({App(false), App(false), Do([&] { activeBetween = GetActiveWindow(); }), App(true)});
  Pump();
  auto app = Only({WM_ACTIVATEAPP});
  ASSERT_EQ(app.size(), 4u) << "once each way, to the two top-level windows only";
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(app[i].hwnd, child);
    EXPECT_EQ(app[i].w, i < 2 ? 0 : 1);
  }
  EXPECT_NE(app[0].hwnd, app[1].hwnd);
  EXPECT_EQ(activeBetween, 0);
  EXPECT_EQ(GetActiveWindow(), a) << "the activation comes back to the window that had it";
  (void)b;
}

TEST_F(AppActivation, ActiveWindowMayRefuseToLetTheApplicationGo) {
  HWND a = Top();
  wndAnswer = [&](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_NCACTIVATE && w == 0) return 0;
    return std::nullopt;
  };
  got.clear();
  Queue({App(false)});
  Pump();
  EXPECT_TRUE(Received(a, WM_ACTIVATEAPP));
  EXPECT_FALSE(Received(a, WM_ACTIVATE));
  EXPECT_EQ(GetActiveWindow(), a);
}

// ---------------------------------------------------------------- z-order and clipping

// The top-level windows of the dump, top first.
std::vector<HWND> Stack(WindowManager& wm) {
  std::vector<HWND> out;
  std::istringstream in(wm.Dump());
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("hwnd=0x", 0) == 0) out.push_back(static_cast<HWND>(std::stoul(line.substr(7, 4), nullptr, 16)));
  return out;
}

using ZOrder = CoreTest;

TEST_F(ZOrder, TopmostStaysAboveAndItsOwnedWindowsAboveIt) {
  HWND topmost = Top({0, 0, 100, 100}, WS_EX_TOPMOST);
  HWND owned = Top({10, 10, 50, 50}, 0, topmost);
  HWND normal = Top({20, 20, 80, 80});
  EXPECT_EQ(Stack(wm()), (std::vector<HWND>{owned, topmost, normal}));
  SetActiveWindow(normal);
  EXPECT_EQ(Stack(wm()), (std::vector<HWND>{owned, topmost, normal}));
  SetActiveWindow(topmost);
  EXPECT_EQ(Stack(wm()), (std::vector<HWND>{owned, topmost, normal}));
  HWND later = Top({30, 30, 60, 60});
  EXPECT_EQ(Stack(wm()), (std::vector<HWND>{owned, topmost, later, normal}));
}

TEST_F(ZOrder, WindowDcDrawsNothingUnderAWindowAbove) {
  HWND lower = Top({0, 0, 100, 100});
  HWND upper = Top({40, 40, 60, 60});
  Pump(0);  // both painted
  Screen& screen = Platform::Current().screen();
  const Pixel upperPixel = screen.Pixels().At(50, 50);
  HDC dc = GetDC(lower);
  HGDIOBJ old = SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
  Rectangle(dc, -10, -10, 200, 200);
  DeleteObject(SelectObject(dc, old));
  ReleaseDC(lower, dc);
  const Surface& pixels = screen.Pixels();
  EXPECT_EQ(pixels.At(10, 10), MakePixel(255, 0, 0));
  EXPECT_EQ(pixels.At(39, 50), MakePixel(255, 0, 0));
  EXPECT_EQ(pixels.At(50, 50), upperPixel);
  EXPECT_EQ(pixels.At(40, 40), upperPixel);
  EXPECT_EQ(pixels.At(59, 59), upperPixel);
  EXPECT_NE(pixels.At(150, 150), MakePixel(255, 0, 0)) << "nothing outside the window";
  (void)upper;
}

// A DC taken before the stacking changed draws where the window shows now.
TEST_F(ZOrder, WindowDcFollowsTheStackingAfterItWasTaken) {
  HWND lower = Top({0, 0, 100, 100});
  Pump(0);
  HDC dc = GetDC(lower);
  auto fill = [&](COLORREF color) {
    HGDIOBJ old = SelectObject(dc, CreateSolidBrush(color));
    Rectangle(dc, -10, -10, 200, 200);
    DeleteObject(SelectObject(dc, old));
    return Platform::Current().screen().Pixels().At(50, 50);
  };
  HWND upper = Top({40, 40, 60, 60});
  Pump(0);
  const Pixel covered = Platform::Current().screen().Pixels().At(50, 50);
  EXPECT_EQ(fill(RGB(255, 0, 0)), covered);
  EXPECT_EQ(Platform::Current().screen().Pixels().At(10, 10), MakePixel(255, 0, 0));
  ShowWindow(upper, SW_HIDE);
  EXPECT_EQ(fill(RGB(0, 255, 0)), MakePixel(0, 255, 0));
  ShowWindow(upper, SW_SHOW);
  MoveWindow(upper, 0, 0, 20, 20, TRUE);
  EXPECT_EQ(fill(RGB(0, 0, 255)), MakePixel(0, 0, 255));
  EXPECT_NE(Platform::Current().screen().Pixels().At(10, 10), MakePixel(0, 0, 255));
  ReleaseDC(lower, dc);
}

// ---------------------------------------------------------------- monitors

using Monitors = CoreTest;

// The backend's word that its window manager moved `w` to x,y (screen pixels).
Step Moved(HWND w, int x, int y) {
  InputEvent moved;
  moved.kind = InputEvent::Kind::Moved;
  moved.window = w;
  moved.x = x;
  moved.y = y;
  return Ev(moved);
}

// Two monitors, the primary on the right: the module's screen is the primary,
// at 0,0; its full-screen topmost window covers both; the desktop to the left
// of the primary has negative coordinates; input and drawing land on the
// right pixels.
TEST_F(Monitors, ThePrimaryIsTheScreenAndASaverCoversThemAll) {
  backend.width = 2600;
  backend.height = 900;
  backend.monitors = {{1000, 0, 2600, 900}, {0, 0, 1000, 768}};
  StartPlatform();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 900);
  POINT at;
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 800);
  EXPECT_EQ(at.y, 450);

  HWND cover = Top({0, 0, 1600, 900}, WS_EX_TOPMOST, 0, WS_POPUP | WS_VISIBLE);
  RECT r;
  GetWindowRect(cover, &r);
  EXPECT_EQ(r.left, -1000);
  EXPECT_EQ(r.right, 1600);
  GetClientRect(cover, &r);
  EXPECT_EQ(r.right, 2600);
  HWND normal = Top({0, 0, 1600, 900});  // not topmost: stays as made
  GetWindowRect(normal, &r);
  EXPECT_EQ(r.left, 0);
  DestroyWindow(normal);

  HDC dc = GetDC(cover);
  HGDIOBJ old = SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
  Rectangle(dc, 999, 10, 1010, 20);  // inside its pen: from the primary's left edge
  DeleteObject(SelectObject(dc, old));
  ReleaseDC(cover, dc);
  const Surface& pixels = Platform::Current().screen().Pixels();
  EXPECT_EQ(pixels.At(1000, 11), MakePixel(255, 0, 0));
  EXPECT_EQ(pixels.At(999, 11), MakePixel(0, 0, 0));

  Queue({Move(1500, 50)});  // screen pixels of the backend
  Pump(0);
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 500);
  EXPECT_EQ(at.y, 50);
  SetCursorPos(-500, 10);  // on the left monitor
  ASSERT_FALSE(backend.warps.empty());
  EXPECT_EQ(backend.warps.back(), (Point{500, 10}));
}

// The desktop reaches left of the primary: a window there is told to the
// backend in screen pixels, a move its window manager reports in screen pixels
// lands on the platform's coordinates, and the area it leaves shows the desktop
// at the pixels it covered.
TEST_F(Monitors, WindowsLeftOfThePrimaryAreToldAndMovedInScreenPixels) {
  backend.width = 2600;
  backend.height = 900;
  backend.monitors = {{1000, 0, 2600, 900}, {0, 0, 1000, 768}};
  StartPlatform();
  HWND w = Top({-500, 10, -400, 60});
  Pump(0);
  ASSERT_FALSE(backend.topLevels.empty());
  ASSERT_EQ(backend.topLevels.back().size(), 1u);
  EXPECT_EQ(backend.topLevels.back()[0].rect, (Rect{500, 10, 600, 60}));

  HDC dc = GetDC(w);
  HGDIOBJ old = SelectObject(dc, CreateSolidBrush(RGB(255, 0, 0)));
  Rectangle(dc, 0, 0, 100, 50);
  DeleteObject(SelectObject(dc, old));
  ReleaseDC(w, dc);
  ASSERT_EQ(Platform::Current().screen().Pixels().At(550, 30), MakePixel(255, 0, 0));
  Queue({Moved(w, 1200, 100)});
  Pump(0);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(backend.topLevels.back()[0].rect, (Rect{1200, 100, 1300, 150}));
  EXPECT_EQ(Platform::Current().screen().Pixels().At(550, 30), look::kDesktop);
}

// The window drawn into grows and shrinks: the module's screen follows, the
// window that covered the screen covers it again (told by WM_MOVE, its client
// area the new size), a smaller one stays where it was and paints again, the
// cursor stays on the screen, and the whole new frame is presented.
TEST_F(Monitors, TheScreenFollowsTheWindowItIsDrawnInto) {
  backend.width = 400;
  backend.height = 300;
  StartPlatform();
  HWND cover = Top({0, 0, 400, 300}, WS_EX_TOPMOST);
  HWND small = Top({10, 10, 110, 60});
  SetCursorPos(390, 290);
  Pump(0);
  got.clear();
  backend.presented.clear();

  for (const Point size : {Point{640, 480}, Point{200, 100}}) {
    InputEvent resize;
    resize.kind = InputEvent::Kind::Resize;
    resize.x = size.x;
    resize.y = size.y;
    Queue({Ev(resize)});
    Pump(0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), size.x);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), size.y);
    EXPECT_EQ(Platform::Current().screen().Width(), size.x);
    RECT r;
    GetClientRect(cover, &r);
    EXPECT_EQ(r.right, size.x);
    EXPECT_EQ(r.bottom, size.y);
    EXPECT_TRUE(Received(cover, WM_MOVE));
    GetWindowRect(small, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 110);
    EXPECT_TRUE(Received(small, WM_PAINT));
    POINT at;
    GetCursorPos(&at);
    EXPECT_LT(at.x, size.x);
    EXPECT_LT(at.y, size.y);
    const Rect all{0, 0, size.x, size.y};
    EXPECT_TRUE(std::any_of(backend.presented.begin(), backend.presented.end(),
                            [&](const Rect& p) { return p == all; }))
        << "the whole new frame is presented";
    got.clear();
    backend.presented.clear();
  }
}

// A desktop backend hears of the visible top-level windows, top first, each
// time they change; a window its window manager moved follows (WM_MOVE), and
// its close button is its system menu's Close, unless it is disabled.
TEST_F(Monitors, TopLevelWindowsAreToldAndFollowTheirDisplayWindows) {
  StartPlatform();
  HWND owner = Top({10, 10, 110, 60});
  SetWindowText(owner, "Owner");
  HWND owned = Top({20, 20, 80, 50}, 0, owner);
  HWND hidden = Top({0, 0, 30, 30}, 0, 0, WS_POPUP);
  Pump(0);
  ASSERT_FALSE(backend.topLevels.empty());
  const std::vector<TopLevelWindow> told = backend.topLevels.back();
  ASSERT_EQ(told.size(), 2u) << "hidden windows are not told";
  EXPECT_EQ(told[0].id, owned);
  EXPECT_EQ(told[0].owner, owner);
  EXPECT_EQ(told[1].title, "Owner");
  EXPECT_EQ(told[1].rect, (Rect{10, 10, 110, 60}));
  const std::size_t lists = backend.topLevels.size();
  Pump(0);
  EXPECT_EQ(backend.topLevels.size(), lists) << "told again only when something changed";

  got.clear();
  Queue({Moved(owner, 200, 100)});
  Pump(0);
  RECT r;
  GetWindowRect(owner, &r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.right, 300);
  EXPECT_TRUE(Received(owner, WM_MOVE));
  EXPECT_EQ(backend.topLevels.back()[1].rect, (Rect{200, 100, 300, 150}));

  InputEvent close;
  close.kind = InputEvent::Kind::Close;
  EnableWindow(owner, FALSE);
  for (HWND h : {owner, owned}) {
    close.window = h;
    got.clear();
    Queue({Ev(close)});
    Pump(0);
    const std::vector<Got> commands = Only({WM_SYSCOMMAND});
    if (h == owner) {
      EXPECT_TRUE(commands.empty()) << "a disabled window cannot be closed";
    } else {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].w, SC_CLOSE);
    }
  }
  DestroyWindow(hidden);
}

// ---------------------------------------------------------------- handles over a long run

using Handles = CoreTest;

constexpr DWORD kHidden = WS_POPUP | WS_SYSMENU;

// More windows than there are window handles, made and destroyed a few at a
// time (a top-level window with two children, as a small dialog), beside a few
// that live all along, as the saver lives under its prompts.
TEST_F(Handles, AreNeverALiveWindowsAndComeBackOnlyLongAfter) {
  std::set<HWND> live;
  for (int i = 0; i < 4; ++i) live.insert(Top({0, 0, 10, 10}, 0, 0, kHidden));
  std::map<HWND, int> freedAt;  // the window count when the handle was freed
  std::deque<std::vector<HWND>> groups;
  int made = 0;
  auto take = [&](HWND h) {
    ASSERT_NE(h, 0) << "no handle for window " << made;
    ASSERT_TRUE(live.insert(h).second) << "window " << made << " got a live window's handle " << h;
    if (auto f = freedAt.find(h); f != freedAt.end()) {
      ASSERT_GT(made - f->second, 1000) << "handle " << h << " came back soon after it was freed";
      freedAt.erase(f);
    }
    ++made;
  };
  while (made < 3 * 6200) {
    std::vector<HWND> group;
    group.push_back(Top({0, 0, 50, 50}, 0, 0, kHidden));
    take(group.back());
    for (int id = 1; id <= 2; ++id) {
      group.push_back(Child(group.front(), {0, 0, 10, 10}, id));
      take(group.back());
    }
    if (HasFatalFailure()) return;
    groups.push_back(group);
    if (groups.size() < 3) continue;
    ASSERT_TRUE(DestroyWindow(groups.front().front()));
    for (HWND h : groups.front()) {
      EXPECT_FALSE(IsWindow(h));
      live.erase(h);
      freedAt[h] = made;
    }
    groups.pop_front();
  }
}

// A window destroyed with a WindowRef on it, a capture and a message posted
// to it: the window that later gets its handle gets none of them.
TEST_F(Handles, NothingOfADestroyedWindowReachesTheNextOneWithItsHandle) {
  const HWND old = Top({0, 0, 10, 10}, 0, 0, kHidden);
  const WindowRef ref = wm().tree().Ref(old);
  wm().cursor().SetCapture(old);
  ASSERT_TRUE(PostMessage(old, WM_USER + 5, 0, 0));
  DestroyWindow(old);
  HWND again = 0;
  for (int i = 0; i < 10000 && again != old; ++i) {
    again = Top({0, 0, 10, 10}, 0, 0, kHidden);
    if (again != old) DestroyWindow(again);
  }
  ASSERT_EQ(again, old) << "the handle never came back";
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_DEATH(static_cast<void>(ref->text), "window 0x[0-9A-F]{4} used after it was destroyed");
  EXPECT_TRUE(wm().tree().Ref(again));
  EXPECT_EQ(wm().cursor().Capture(), 0);
  Pump();
  EXPECT_FALSE(Received(again, WM_USER + 5));
}

// One window's system menu taken and reverted more often than there are menu
// handles: each is a new handle that works until it is reverted.
TEST_F(Handles, SystemMenusComeBackAfterEveryMenuHandleWasUsed) {
  const HWND w = Top({0, 0, 100, 100}, 0, 0, kHidden);
  HMENU previous = 0;
  for (int i = 0; i < 0x10000; ++i) {
    const HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, 0) << "menu " << i;
    ASSERT_NE(menu, previous) << "menu " << i << " is the one just reverted";
    ASSERT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), 0) << "menu " << i;
    GetSystemMenu(w, TRUE);
    ASSERT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), -1) << "menu " << i;
    previous = menu;
  }
}

// ---------------------------------------------------------------- far pointers, instances

using Instances = CoreTest;

TEST_F(Instances, FarPointerTokensResolveOnlyWhileLent) {
  int x = 0, y = 0;
  LPARAM tx = wm().farPointers().Push(&x);
  LPARAM ty = wm().farPointers().Push(&y);
  EXPECT_EQ(LParamToPointer(tx), &x);
  EXPECT_EQ(LParamToPointer(ty), &y);
  wm().farPointers().Pop();
  EXPECT_EQ(LParamToPointer(ty), nullptr);
  EXPECT_EQ(LParamToPointer(tx), &x);
  wm().farPointers().Pop();
  EXPECT_EQ(LParamToPointer(tx), nullptr);
  EXPECT_EQ(LParamToPointer(0), nullptr);
  EXPECT_EQ(LParamToPointer(-1), nullptr);
}

LRESULT NoHook(std::int16_t, WPARAM, LPARAM) { return 0; }

TEST_F(Instances, DialogBoxRefusesWhatIsNoLiveDialogProcedure) {
  HWND owner = Top();
  FARPROC hook = MakeProcInstance(&NoHook, kInst);
  FARPROC live = MakeProcInstance(&RecordingDlgProc, kInst);
  FARPROC freed = MakeProcInstance(&RecordingDlgProc, kInst);
  FreeProcInstance(freed);
  struct Case {
    UINT tpl;
    FARPROC proc;
  } cases[] = {{100, freed}, {100, hook}, {100, 0}, {100, 0x12345678}, {999, live}};
  for (const Case& c : cases) {
    EXPECT_EQ(DialogBox(kInst, c.tpl, owner, c.proc), -1) << c.tpl << " " << c.proc;
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  EXPECT_TRUE(dlgGot.empty()) << "no dialog was made";
  FreeProcInstance(hook);
  FreeProcInstance(live);
}

}  // namespace
}  // namespace drune::platform::testing
