// The USER and KERNEL operations of the API face, each reaching the part of
// the window manager that serves it.
#include <cstring>
#include <string>

#include "system/platform.h"

using drune::platform::Platform;
using drune::platform::Rect;
using drune::platform::Window;
using drune::platform::WindowManager;

namespace {

WindowManager& Wm() { return Platform::Current().wm(); }

// The API's coordinates and counts are 16-bit while the platform works in int; a value out of
// range wraps, so 40000 becomes -25536.
std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

RECT ToRect(const Rect& r) { return {S16(r.left), S16(r.top), S16(r.right), S16(r.bottom)}; }

// Sends a message whose lParam carries a far pointer.
LRESULT SendWithPointer(HWND hwnd, UINT msg, WPARAM wParam, void* p) {
  // The lParam carries a token that stands for the pointer, not the address. The lease lives until
  // Send returns, so a receiver must resolve the token with LParamToPointer during the call and
  // not keep it for later.
  const drune::platform::FarPointers::Lease lease(Wm().farPointers(), p);
  return Wm().queue().Send(hwnd, msg, wParam, lease.token());
}

}  // namespace

// ---------------------------------------------------------------- KERNEL

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpszProcName) {
  if (lpszProcName == nullptr) return 0;
  return Wm().pen().GetProcAddress(hModule, lpszProcName);
}

// Takes a procedure value back to the code registered in procs(), the same table that
// MakeProcInstance adds to and FreeProcInstance removes from.
PROCENTRY ProcEntry(FARPROC lpfn) { return Wm().procs().Code(lpfn); }

FARPROC MakeProcInstance(DLGPROC lpProc, HINSTANCE) { return Wm().procs().Make(lpProc); }
FARPROC MakeProcInstance(HOOKPROC lpProc, HINSTANCE) { return Wm().procs().Make(lpProc); }
void FreeProcInstance(FARPROC lpProc) { Wm().procs().Free(lpProc); }

// ---------------------------------------------------------------- classes and windows

std::uint16_t RegisterClass(const WNDCLASS* lpwc) {
  if (lpwc == nullptr) return 0;
  return Wm().classes().Register(*lpwc);
}

// The creation parameter, the last argument, is ignored. A missing class name fails with 0,
// whereas a missing title just counts as empty.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    std::int16_t x, std::int16_t y, std::int16_t nWidth, std::int16_t nHeight,
                    HWND hwndParent, HMENU hmenu, HINSTANCE hinst, LPVOID) {
  if (lpszClassName == nullptr) return 0;
  return Wm().windows().Create(dwExStyle, lpszClassName,
                               lpszWindowName != nullptr ? lpszWindowName : "", dwStyle, x, y,
                               nWidth, nHeight, hwndParent, hmenu, hinst);
}

BOOL DestroyWindow(HWND hwnd) { return Wm().windows().Destroy(hwnd); }
// Handles are looked up in the tree on each call and no Window pointer is kept, so a handle that
// is no longer in the tree simply yields FALSE here and zero or an empty rectangle in the getters
// below.
BOOL IsWindow(HWND hwnd) { return Wm().tree().Find(hwnd) != nullptr ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  const Window* w = Wm().tree().Find(hwnd);
  return w != nullptr && Wm().tree().IsVisible(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  const Window* w = Wm().tree().Find(hwnd);
  return w != nullptr && w->Enabled() ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, std::int16_t nCmdShow) { return Wm().windows().Show(hwnd, nCmdShow); }
BOOL EnableWindow(HWND hwnd, BOOL fEnable) { return Wm().windows().Enable(hwnd, fEnable != 0); }

// The repaint flag is ignored; what gets redrawn after a move is left to windows().Move.
void MoveWindow(HWND hwnd, std::int16_t nLeft, std::int16_t nTop, std::int16_t nWidth,
                std::int16_t nHeight, BOOL) {
  Wm().windows().Move(hwnd, nLeft, nTop, nWidth, nHeight);
}

void GetWindowRect(HWND hwnd, RECT* lprc) {
  if (lprc == nullptr) return;
  // The caller's rectangle is written even for an unknown window, so it never holds stale values.
  const Window* w = Wm().tree().Find(hwnd);
  *lprc = w != nullptr ? ToRect(w->rect()) : RECT{0, 0, 0, 0};
}

void GetClientRect(HWND hwnd, RECT* lprc) {
  if (lprc == nullptr) return;
  const Window* w = Wm().tree().Find(hwnd);
  if (w == nullptr) {
    *lprc = RECT{0, 0, 0, 0};
    return;
  }
  // Only the size of the client area is reported, with the origin at 0,0: a client area from 10,20
  // to 110,70 comes back as 0,0,100,50.
  const Rect c = Wm().tree().ClientRect(*w);
  *lprc = RECT{0, 0, S16(c.Width()), S16(c.Height())};
}

void SetWindowText(HWND hwnd, LPCSTR lpsz) {
  // The message needs a writable pointer, hence the local copy. It lives until the synchronous
  // send is over; null text clears the window's text.
  std::string text = lpsz != nullptr ? lpsz : "";
  SendWithPointer(hwnd, WM_SETTEXT, 0, text.data());
}

std::int16_t GetWindowText(HWND hwnd, LPSTR lpsz, std::int16_t cbMax) {
  if (lpsz == nullptr || cbMax <= 0) return 0;
  // Terminated beforehand, so the caller reads an empty string when no window procedure fills the
  // buffer. The check above guarantees room for this byte.
  lpsz[0] = '\0';
  return S16(SendWithPointer(hwnd, WM_GETTEXT, static_cast<WPARAM>(cbMax), lpsz));
}

std::int16_t GetWindowTextLength(HWND hwnd) {
  return S16(Wm().queue().Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

WORD GetWindowWord(HWND hwnd, std::int16_t nOffset) {
  const Window* w = Wm().tree().Find(hwnd);
  if (w == nullptr) return 0;
  switch (nOffset) {
    case GWW_HINSTANCE: return w->instance;
    // A child reports its parent, a window without one its owner, the same rule as in GetParent.
    case GWW_HWNDPARENT: return w->parent != 0 ? w->parent : w->owner;
    // The id is cut to its low 16 bits to fit the WORD result.
    case GWW_ID: return static_cast<WORD>(w->id);
    default: return 0;
  }
}

LONG GetWindowLong(HWND hwnd, std::int16_t nOffset) {
  const Window* w = Wm().tree().Find(hwnd);
  if (w == nullptr) return 0;
  switch (nOffset) {
    case GWL_STYLE: return static_cast<LONG>(w->style());
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    default: return 0;
  }
}

HWND GetParent(HWND hwnd) {
  const Window* w = Wm().tree().Find(hwnd);
  if (w == nullptr) return 0;
  return w->parent != 0 ? w->parent : w->owner;
}

std::int16_t GetSystemMetrics(std::int16_t nIndex) {
  // The screen the module knows is the primary monitor.
  const Rect& screen = Wm().tree().Primary();
  switch (nIndex) {
    case SM_CXSCREEN: return S16(screen.Width());
    case SM_CYSCREEN: return S16(screen.Height());
    // The pen extension's module handle travels as a signed 16-bit number; callers cast it back to
    // use it as a handle.
    case SM_PENWINDOWS: return static_cast<std::int16_t>(Wm().pen().Module());
    default: return 0;
  }
}

HICON LoadIcon(HINSTANCE hinst, UINT idIcon) { return Wm().resources().LoadIcon(hinst, idIcon); }

// The rectangle is ignored: the request names only the window and whether to erase, so callers
// cannot limit the repaint to a part.
void InvalidateRect(HWND hwnd, const RECT*, BOOL fErase) {
  Wm().painting().Invalidate(hwnd, fErase != 0);
}
void UpdateWindow(HWND hwnd) { Wm().painting().Update(hwnd); }

// ---------------------------------------------------------------- messages

BOOL GetMessage(MSG* lpmsg, HWND, UINT, UINT) {
  // A local copy lets a null lpmsg work; the message is taken from the queue all the same. The
  // window and range filters are ignored, so the caller gets whatever comes next.
  MSG m;
  Wm().pump().Next(m);
  if (lpmsg != nullptr) *lpmsg = m;
  if (m.message != WM_QUIT) return TRUE;
  // Reached only once WM_QUIT has been fetched, and tells the queue that this loop is over. A
  // nested loop that calls Next() itself, such as RunMessagesUntil in the login code, posts the
  // quit again so that the outer loop still arrives here.
  Wm().queue().LoopEnded();
  return FALSE;
}

BOOL TranslateMessage(const MSG* lpmsg) {
  return lpmsg != nullptr && Wm().pump().Translate(*lpmsg) ? TRUE : FALSE;
}

LONG DispatchMessage(const MSG* lpmsg) { return lpmsg != nullptr ? Wm().pump().Dispatch(*lpmsg) : 0; }

// Posting returns before the message is handled, so lParam must not be a token from a lease that
// ends sooner; text messages go through SendWithPointer instead.
BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return Wm().queue().Post(hwnd, uMsg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return Wm().queue().Send(hwnd, uMsg, wParam, lParam);
}

void PostQuitMessage(std::int16_t nExitCode) { Wm().queue().PostQuit(nExitCode); }

LRESULT DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return Wm().defaults().Handle(hwnd, uMsg, wParam, lParam);
}

UINT RegisterWindowMessage(LPCSTR lpsz) {
  return lpsz != nullptr ? Wm().queue().Register(lpsz) : 0;
}

// The receiving end of SendWithPointer: turns the token in a message's lParam back into the
// pointer lent for that call.
LPVOID LParamToPointer(LPARAM lParam) { return Wm().farPointers().Resolve(lParam); }

// ---------------------------------------------------------------- timers, focus, cursor

UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, FARPROC) {
  // The callback is ignored. A timer is known by its window and id together, the same pair that
  // KillTimer needs.
  return Wm().timers().Set(hwnd, idTimer, uTimeout);
}

BOOL KillTimer(HWND hwnd, UINT idTimer) { return Wm().timers().Kill(hwnd, idTimer); }
HWND SetFocus(HWND hwnd) { return Wm().activation().SetFocus(hwnd); }
HWND GetFocus() { return Wm().activation().Focus(); }
HWND GetActiveWindow() { return Wm().activation().Active(); }
HWND SetActiveWindow(HWND hwnd) { return Wm().activation().SetActiveWindow(hwnd); }

void GetCursorPos(POINT* lppt) {
  if (lppt == nullptr) return;
  const auto p = Wm().cursor().Position();
  *lppt = POINT{S16(p.x), S16(p.y)};
}

// Goes through input() rather than straight to cursor(), where GetCursorPos reads the position.
void SetCursorPos(std::int16_t x, std::int16_t y) { Wm().input().SetCursorPos(x, y); }
HCURSOR SetCursor(HCURSOR hcur) { return Wm().cursor().Set(hcur); }

// ---------------------------------------------------------------- dialogs

std::int16_t DialogBox(HINSTANCE hinst, UINT idTemplate, HWND hwndOwner, FARPROC dlgprc) {
  return S16(Wm().dialogs().DialogBox(hinst, idTemplate, hwndOwner, dlgprc));
}

void EndDialog(HWND hwndDlg, std::int16_t nResult) { Wm().dialogs().EndDialog(hwndDlg, nResult); }
HWND GetDlgItem(HWND hwndDlg, std::int16_t idControl) {
  return Wm().dialogs().GetDlgItem(hwndDlg, idControl);
}

// The dialog item helpers keep no state of their own: each finds the control's handle and hands it
// to the plain window call, so the rules for null text and buffer sizes are those of that call.
void CheckDlgButton(HWND hwndDlg, std::int16_t idButton, UINT uCheck) {
  SendMessage(GetDlgItem(hwndDlg, idButton), BM_SETCHECK, uCheck, 0);
}

UINT IsDlgButtonChecked(HWND hwndDlg, std::int16_t idButton) {
  return static_cast<UINT>(SendMessage(GetDlgItem(hwndDlg, idButton), BM_GETCHECK, 0, 0));
}

std::int16_t GetDlgItemText(HWND hwndDlg, std::int16_t idControl, LPSTR lpsz, std::int16_t cbMax) {
  return GetWindowText(GetDlgItem(hwndDlg, idControl), lpsz, cbMax);
}

void SetDlgItemText(HWND hwndDlg, std::int16_t idControl, LPCSTR lpsz) {
  SetWindowText(GetDlgItem(hwndDlg, idControl), lpsz);
}

LRESULT SendDlgItemMessage(HWND hwndDlg, std::int16_t idControl, UINT uMsg, WPARAM wParam,
                           LPARAM lParam) {
  return SendMessage(GetDlgItem(hwndDlg, idControl), uMsg, wParam, lParam);
}

// Null text shows as an empty message, but a null title becomes "Error".
std::int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle) {
  return S16(Wm().boxes().Show(hwndParent, lpszText != nullptr ? lpszText : "",
                               lpszTitle != nullptr ? lpszTitle : "Error", fuStyle));
}

HMENU GetSystemMenu(HWND hwnd, BOOL fRevert) { return Wm().menus().Get(hwnd, fRevert != 0); }

BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable) {
  return S16(Wm().menus().EnableItem(hmenu, idEnableItem, uEnable));
}

// ---------------------------------------------------------------- hooks, help, resources

FARPROC SetWindowsHook(std::int16_t idHook, FARPROC hkprc) { return Wm().hooks().Set(idHook, hkprc); }
BOOL UnhookWindowsHook(std::int16_t idHook, FARPROC hkprc) {
  return Wm().hooks().Unhook(idHook, hkprc);
}

DWORD DefHookProc(std::int16_t code, WPARAM wParam, LPARAM lParam, FARPROC* lphhook) {
  return Wm().hooks().DefHookProc(code, wParam, lParam, lphhook);
}

BOOL WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData) {
  return Wm().help().WinHelp(hwnd, lpszHelpFile != nullptr ? lpszHelpFile : "", fuCommand, dwData);
}

// The module instance is ignored: strings are looked up by id alone in the one set of resources
// the window manager holds.
std::int16_t LoadString(HINSTANCE, UINT idResource, LPSTR lpszBuffer, std::int16_t cbBuffer) {
  return S16(Wm().resources().LoadString(idResource, lpszBuffer, cbBuffer));
}
