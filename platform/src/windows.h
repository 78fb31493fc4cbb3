// The window manager: classes, windows, z-order, the message queue, timers,
// input, focus and activation, the dialog manager and its controls, hooks
// and procedure instances.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "backend.h"
#include "drune/module.h"
#include "drune/win16.h"
#include "gdi.h"
#include "look.h"
#include "surface.h"

namespace drune::platform {

// Forward declarations are enough here, since this header uses these types only through pointers
// and references; a file that calls into them needs their own headers.
class Trace;
class FontEngine;
class Font;

struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class ControlKind { None, Dialog, Button, Edit, Static };

// A Window keeps a raw pointer to its class. classes_ therefore holds each class by unique_ptr, so
// its address stays fixed while the vector grows.
struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  ControlKind kind = ControlKind::None;
};

struct ButtonState {
  UINT check = 0;
  bool pressed = false;  // held by the mouse or Space
  bool captured = false;
};

// caret is a position between characters, from 0 to text.size() inclusive. Code that shortens or
// replaces text has to bring it back into that range.
struct EditState {
  std::string text;
  std::size_t caret = 0;
  std::size_t limit = 30000;
};

struct StaticState {
  HICON icon = 0;
};

// Built before its window exists and handed to CreateWindowEx, which takes ownership through the
// unique_ptr. A window without this state has a null dialog pointer.
struct DialogState {
  UINT templateId = 0;
  FARPROC proc = 0;
  WORD defId = IDOK;
  HWND focusSaved = 0;
  // Kept apart from result because no result value can mean "still running": 0 is both the initial
  // value and a possible answer.
  bool ended = false;
  // Holds 16 bits, so an int given to EndDialog fits only from -32768 to 32767.
  std::int16_t result = 0;
  bool messageBox = false;
  const Font* font = nullptr;
};

// One record serves top-level windows, dialogs and controls. Relations are stored as handles
// rather than pointers, so each use goes through Find and a link to a window that is gone can be
// noticed.
struct Window {
  HWND hwnd = 0;
  const WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  // Children use screen pixels too, not an offset from their parent. Moving a parent by (10, 5)
  // thus means adding (10, 5) to the rectangles of all its descendants.
  Rect rect;            // window rectangle, screen pixels
  HWND parent = 0;      // children only
  HWND owner = 0;       // top-level windows only
  HINSTANCE instance = 0;
  std::int16_t id = 0;
  std::vector<HWND> children;  // creation order
  bool destroying = false;
  // A flag, not a region: it tells that painting is owed but not which part of the window needs
  // it. Several invalidations before the next paint fold into one.
  bool paintPending = false;
  bool erasePending = false;
  bool closeGrayed = false;   // system menu's Close item
  const Font* font = nullptr; // WM_SETFONT / the dialog's font
  std::unique_ptr<DialogState> dialog;
  // Holds one control state at a time, or monostate for a window that has none. std::get with the
  // wrong type throws, so the type held must match the window's class.
  std::variant<std::monostate, ButtonState, EditState, StaticState> control;
};

class Windows final : public WindowDcSource {
 public:
  // Both fields are needed to identify an icon, since the same number can name a stock icon and a
  // resource of the module.
  struct IconEntry {
    bool stock;  // a stock icon (IDI_*), else the module's resource
    UINT id;
  };

  // The references are kept for the object's whole life, so what they refer to must outlive it.
  // gdi_ is not among the arguments and stays null until AttachGdi is called.
  Windows(Backend& backend, Trace& trace, Surface& screen, const ModuleResources& resources,
          FontEngine* fonts, bool pen);
  ~Windows() override;
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  void AttachGdi(Gdi* gdi) { gdi_ = gdi; }

  // WindowDcSource
  bool ClientGeometry(std::uint16_t hwnd, Point& clientOrigin, std::vector<Rect>& visible) override;
  void ScreenChanged(const Rect& r) override;

  // ---- classes and windows
  UINT RegisterClass(const WNDCLASS& wc);
  HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view title,
                      DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                      HINSTANCE instance, std::unique_ptr<DialogState> dialog = nullptr);
  BOOL DestroyWindow(HWND hwnd);
  // The pointer belongs to windows_ and dies with the window. Send runs window procedures, which
  // may destroy any window, so look the handle up again after a Send instead of keeping the
  // pointer.
  Window* Find(HWND hwnd);
  const Window* Find(HWND hwnd) const;
  BOOL ShowWindow(HWND hwnd, int cmd);
  BOOL EnableWindow(HWND hwnd, bool enable);
  void MoveWindow(HWND hwnd, int left, int top, int width, int height, bool repaint);
  Rect ClientRectScreen(const Window& w) const;
  bool IsVisible(const Window& w) const;  // it and all its parents
  WORD GetWindowWord(HWND hwnd, int offset) const;
  LONG GetWindowLong(HWND hwnd, int offset) const;
  HWND TopLevelOf(HWND hwnd) const;
  void SetText(HWND hwnd, std::string_view text);
  void Invalidate(HWND hwnd, bool erase);
  void UpdateWindow(HWND hwnd);

  // ---- messages
  LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The request is held in quit_ and quitCode_, not in posted_. That lets NextMessage hand out the
  // messages already posted before it reports the quit.
  void PostQuit(int code);
  // The next message for this task: posted, quit, paint, timer, else waits for input.
  void NextMessage(MSG& msg);
  bool Translate(const MSG& msg);
  LRESULT Dispatch(const MSG& msg);
  LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  UINT RegisterWindowMessage(std::string_view name);

  // ---- timers
  UINT SetTimer(HWND hwnd, UINT id, UINT ms);
  BOOL KillTimer(HWND hwnd, UINT id);

  // ---- focus, activation, cursor
  HWND SetFocus(HWND hwnd);
  HWND Focus() const { return focus_; }
  HWND Active() const { return active_; }
  HWND SetActiveWindow(HWND hwnd);
  Point Cursor() const { return cursor_; }
  void SetCursorPos(int x, int y);
  // Where the cursor starts, before anything runs; no message.
  void PlaceCursor(int x, int y);
  HCURSOR SetCursor(HCURSOR cursor);
  bool CursorShown() const { return cursorShown_; }
  // Only records the handle: it neither checks it nor tells the window that held the capture
  // before. Zero means no capture, just as after ReleaseCapture.
  void SetCapture(HWND hwnd) { capture_ = hwnd; }
  void ReleaseCapture() { capture_ = 0; }

  // ---- dialogs
  int DialogBox(HINSTANCE instance, UINT templateId, HWND owner, FARPROC proc);
  void EndDialog(HWND dlg, int result);
  HWND GetDlgItem(HWND dlg, int id) const;
  int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style);
  HMENU GetSystemMenu(HWND hwnd, bool revert);
  int EnableMenuItem(HMENU menu, UINT item, UINT flags);

  // ---- procedure instances, hooks, far pointers
  FARPROC MakeProcInstance(DLGPROC proc);
  FARPROC MakeProcInstance(HOOKPROC proc);
  void FreeProcInstance(FARPROC token);
  FARPROC SetWindowsHook(int id, FARPROC hook);
  BOOL UnhookWindowsHook(int id, FARPROC hook);
  DWORD DefHookProc(int code, WPARAM wParam, LPARAM lParam, FARPROC* next);
  LPVOID ResolveFarPointer(LPARAM token) const;
  // Turns a host pointer into a number that fits a message parameter; ResolveFarPointer turns it
  // back. PopFarPointer takes no token, so pushes and pops must nest, the last one pushed being
  // the first to go.
  LPARAM PushFarPointer(void* p);
  void PopFarPointer();
  FARPROC GetProcAddress(HMODULE module, std::string_view name);
  PROCENTRY ProcEntry(FARPROC token) const;
  // Zero tells the caller that there is no pen extension, so test the result before using it as a
  // module.
  HMODULE PenModule() const { return pen_ ? kPenModule : 0; }

  // ---- resources
  int LoadString(HINSTANCE instance, UINT id, char* buffer, int size) const;
  HICON LoadIcon(HINSTANCE instance, UINT id);

  // ---- help
  BOOL WinHelp(HWND hwnd, std::string_view file, UINT command, DWORD data);

  // ---- the host's view
  std::string Dump() const;
  int ScreenWidth() const { return screen_.Width(); }
  int ScreenHeight() const { return screen_.Height(); }
  // Repaint what is pending and hand the changed screen area to the backend.
  void Flush();

  static constexpr HINSTANCE kInstance = 0x0100;
  static constexpr HINSTANCE kPreviousInstance = 0x00F0;

 private:
  // Times are 32-bit milliseconds and wrap after about 49.7 days. A period of 500 added at
  // 4294967000 gives a due time of 204, so a smaller number is not always an earlier time.
  struct Timer {
    HWND hwnd;
    UINT id;
    std::uint32_t period;
    std::uint32_t due;
  };
  // The empty alternative lets a slot hold no procedure while the entries after it keep their
  // places.
  struct Proc {
    std::variant<std::monostate, DLGPROC, HOOKPROC, PROCENTRY> fn;
  };

  static constexpr HMODULE kPenModule = 0x0200;
  // The bases keep the kinds of token apart, so a procedure token is not mistaken for a far
  // pointer. Between 0x3000 for icons and 0x4000 for menus there is room for 4096 icon handles
  // counted one by one.
  static constexpr FARPROC kProcBase = 0x00A10000;  // procedure instance tokens
  static constexpr DWORD kFarBase = 0x00B20000;     // far pointer tokens
  static constexpr HMENU kMenuBase = 0x4000;
  static constexpr HICON kIconBase = 0x3000;

 public:
  struct MessageBoxGeometry {
    Rect window;
    Point icon;
    Rect text;
    Rect button;
  };
  // The icon behind a handle: stock or the module's resource id.
  std::optional<IconEntry> IconOf(HICON icon) const;

 private:
  MessageBoxGeometry LayoutBox(std::string_view text, std::string_view caption, UINT style,
                               const Font* font) const;

  // windows.cpp
  Window* NewWindow(const WindowClass& cls);
  void DestroyTree(HWND hwnd);
  void Raise(HWND hwnd);
  HWND WindowAt(Point p) const;
  void RecomputeCursor();
  // Looks at the window's own style only. Unlike IsVisible it does not climb to the parents, so a
  // control in a disabled dialog still counts as enabled.
  bool Enabled(const Window& w) const { return (w.style & WS_DISABLED) == 0; }
  std::vector<Rect> VisibleRegion(const Window& w, const Rect& area) const;
  void VisibleRegionInto(const Window& w, const Rect& area, std::vector<Rect>& out) const;
  void ActivateTop(HWND hwnd, bool force);
  HWND NextActiveCandidate(HWND leaving) const;
  void Deactivate(bool force);
  void AppActivate(bool active);

  // queue.cpp
  void HandleInput(const InputEvent& ev);
  void DeliverMouse(UINT msg, WPARAM keys);
  void DeliverKey(bool down, WORD vk, std::uint8_t ch);
  std::optional<std::uint32_t> NextDeadline() const;
  bool CaretShowing() const;
  bool BlinkCaret();
  bool TakeTimer(MSG& msg);
  bool TakePaint(MSG& msg);
  WPARAM MouseKeys() const;

  // dialogs.cpp
  FARPROC AddProc(const Proc& proc);
  HWND CreateDialogWindow(const DialogTemplate& tpl, HWND owner, FARPROC proc,
                          HINSTANCE instance);
  void RunModal(HWND dlg);
  bool IsDialogMessage(HWND dlg, MSG& msg);
  bool CallMsgFilter(MSG& msg, int code);
  HWND NextTabStop(HWND dlg, HWND from, bool backward) const;
  void SetDefaultId(HWND dlg, WORD id);
  void UpdateDefaultLook(HWND dlg, HWND focus);
  LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Static because a WNDPROC is a plain function pointer with no object behind it. DialogProc
  // takes the same arguments but needs an instance.
  static LRESULT DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  const Font* DialogFont(std::string_view face, int points);
  Point BaseUnits(const Font* font) const;

  // controls.cpp
  static LRESULT ButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT ButtonProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT EditProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT StaticProc(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT ControlDefault(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
  void NotifyParent(const Window& w, WORD code);
  void ClickButton(Window& w);

  // The screen for the window manager's own drawing, with GDI's queued drawing landed.
  Surface& Canvas();
  void UncoverArea(const Rect& area);

  // paint.cpp
  FrameInsets FrameOf(const Window& w) const;
  const look::IconImage* IconImageOf(HICON icon);
  void PaintTopLevel(HWND hwnd);
  void PaintWindow(Window& w, const std::vector<Rect>& clip);

  void TraceEvent(std::string_view word, const std::string& fields);

  Backend& backend_;
  Trace& trace_;
  Surface& screen_;
  const ModuleResources& resources_;
  FontEngine* fonts_;
  Gdi* gdi_ = nullptr;
  bool pen_;

  std::vector<std::unique_ptr<WindowClass>> classes_;
  std::unordered_map<HWND, std::unique_ptr<Window>> windows_;
  // Order is meaningful: a search from the front meets the topmost window first, while painting
  // that overlaps has to go from the back.
  std::vector<HWND> zorder_;  // top-level windows, top first
  HWND nextHwnd_ = 0x0012;

  std::deque<MSG> posted_;
  bool quit_ = false;
  int quitCode_ = 0;
  std::vector<Timer> timers_;
  std::vector<std::string> registered_;

  HWND focus_ = 0;
  HWND active_ = 0;
  bool appActive_ = true;
  Point cursor_;
  bool cursorShown_ = true;
  bool grabbed_ = false;
  HWND capture_ = 0;
  bool quitRequested_ = false;
  bool caretOn_ = true;
  std::uint32_t nextBlink_ = 0;
  static constexpr std::uint32_t kCaretBlinkMs = 500;
  // One slot for each key code, so an index must be below 256 even though DeliverKey receives a
  // wider WORD.
  bool keyDown_[256] = {};
  bool buttonDown_[3] = {};

  std::vector<Proc> procs_;
  std::vector<FARPROC> hooks_;  // WH_MSGFILTER chain, newest last
  std::vector<void*> farPointers_;

  struct Menu {
    HWND owner;
    bool live;
  };
  std::vector<Menu> menus_;
  std::vector<IconEntry> icons_;
  // An unordered_map does not move its elements when it grows, so a pointer to a stored image
  // stays valid until that entry is erased.
  std::unordered_map<HICON, look::IconImage> iconImages_;

  Rect dirty_;
  // Mutable so that const methods can reuse its storage. Its contents last only until the next
  // user, so two nested calls must not both rely on it.
  mutable std::vector<Rect> scratch_;
  std::vector<HWND> paintWalk_;
};

}  // namespace drune::platform
