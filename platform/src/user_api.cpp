// The USER and KERNEL operations of the API face, over the window manager.
#include <cstring>

#include "platform.h"
#include "windows.h"

using drune::platform::Platform;
using drune::platform::Rect;
using drune::platform::Window;

namespace {

// Forwards API calls to the window manager of the current platform, which is looked up on each
// call rather than held. The wrappers adapt between the two sides: null strings become defaults or
// early returns, BOOL arguments become bool, and coordinates are narrowed to 16 bits. Some API
// parameters are accepted without being used. Text travels by message, with the buffer's address
// exchanged for a token in lParam that LParamToPointer resolves.
drune::platform::Windows& Wm() { return Platform::Current().windows(); }

// Keeps the low 16 bits, so values outside -32768 to 32767 wrap: 40000 becomes -25536.
std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

RECT ToRect(const Rect& r) { return {S16(r.left), S16(r.top), S16(r.right), S16(r.bottom)}; }

// Sends a message whose lParam carries a far pointer.
LRESULT SendWithPointer(HWND hwnd, UINT msg, WPARAM wParam, void* p) {
  // The pop names no token, so pushes and pops must nest strictly; an exit between them would
  // leave the entry behind. A receiver should resolve the token while it handles the message.
  auto& wm = Wm();
  LPARAM token = wm.PushFarPointer(p);
  LRESULT r = wm.Send(hwnd, msg, wParam, token);
  wm.PopFarPointer();
  return r;
}

}  // namespace

// ---------------------------------------------------------------- KERNEL

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpszProcName) {
  if (lpszProcName == nullptr) return 0;
  return Wm().GetProcAddress(hModule, lpszProcName);
}

PROCENTRY ProcEntry(FARPROC lpfn) { return Wm().ProcEntry(lpfn); }

// The instance argument is not used. Two overloads exist because dialog and hook procedures have
// different types.
FARPROC MakeProcInstance(DLGPROC lpProc, HINSTANCE) { return Wm().MakeProcInstance(lpProc); }
FARPROC MakeProcInstance(HOOKPROC lpProc, HINSTANCE) { return Wm().MakeProcInstance(lpProc); }
void FreeProcInstance(FARPROC lpProc) { Wm().FreeProcInstance(lpProc); }

// ---------------------------------------------------------------- classes and windows

std::uint16_t RegisterClass(const WNDCLASS* lpwc) {
  if (lpwc == nullptr) return 0;
  return Wm().RegisterClass(*lpwc);
}

HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    std::int16_t x, std::int16_t y, std::int16_t nWidth, std::int16_t nHeight,
                    HWND hwndParent, HMENU hmenu, HINSTANCE hinst, LPVOID) {
  // A missing class name fails with 0, whereas a missing title becomes empty text. The final
  // pointer argument is dropped, so WM_CREATE arrives without creation data.
  if (lpszClassName == nullptr) return 0;
  return Wm().CreateWindowEx(dwExStyle, lpszClassName, lpszWindowName != nullptr ? lpszWindowName : "",
                             dwStyle, x, y, nWidth, nHeight, hwndParent, hmenu, hinst);
}

BOOL DestroyWindow(HWND hwnd) { return Wm().DestroyWindow(hwnd); }
BOOL IsWindow(HWND hwnd) { return Wm().Find(hwnd) != nullptr ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  const Window* w = Wm().Find(hwnd);
  // Visible means that the window and its ancestors carry WS_VISIBLE; being covered by other
  // windows makes no difference.
  return w != nullptr && Wm().IsVisible(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  const Window* w = Wm().Find(hwnd);
  // Looks at the window's own style, so a child of a disabled parent still counts as enabled.
  return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, std::int16_t nCmdShow) { return Wm().ShowWindow(hwnd, nCmdShow); }
BOOL EnableWindow(HWND hwnd, BOOL fEnable) { return Wm().EnableWindow(hwnd, fEnable != 0); }

void MoveWindow(HWND hwnd, std::int16_t nLeft, std::int16_t nTop, std::int16_t nWidth,
                std::int16_t nHeight, BOOL fRepaint) {
  Wm().MoveWindow(hwnd, nLeft, nTop, nWidth, nHeight, fRepaint != 0);
}

void GetWindowRect(HWND hwnd, RECT* lprc) {
  if (lprc == nullptr) return;
  // The result is in screen coordinates, and an unknown handle gives an all-zero rectangle rather
  // than leaving the caller's memory unset.
  const Window* w = Wm().Find(hwnd);
  *lprc = w != nullptr ? ToRect(w->rect) : RECT{0, 0, 0, 0};
}

void GetClientRect(HWND hwnd, RECT* lprc) {
  if (lprc == nullptr) return;
  const Window* w = Wm().Find(hwnd);
  if (w == nullptr) {
    *lprc = RECT{0, 0, 0, 0};
    return;
  }
  // Client coordinates start at the client area's own corner, so just the size is reported: an
  // area spanning [100, 420) on screen gives left 0 and right 320.
  Rect c = Wm().ClientRectScreen(*w);
  *lprc = RECT{0, 0, S16(c.Width()), S16(c.Height())};
}

void SetWindowText(HWND hwnd, LPCSTR lpsz) {
  // The message helper takes a non-const pointer, so the text goes into a local string, which
  // lives until the send has returned.
  std::string text = lpsz != nullptr ? lpsz : "";
  SendWithPointer(hwnd, WM_SETTEXT, 0, text.data());
}

std::int16_t GetWindowText(HWND hwnd, LPSTR lpsz, std::int16_t cbMax) {
  // A negative size must not reach the cast below, where as an unsigned WPARAM it would announce a
  // huge buffer.
  if (lpsz == nullptr || cbMax <= 0) return 0;
  // Terminating the buffer first leaves valid empty text if the message writes nothing.
  lpsz[0] = '\0';
  return S16(SendWithPointer(hwnd, WM_GETTEXT, static_cast<WPARAM>(cbMax), lpsz));
}

std::int16_t GetWindowTextLength(HWND hwnd) { return S16(Wm().Send(hwnd, WM_GETTEXTLENGTH, 0, 0)); }
WORD GetWindowWord(HWND hwnd, std::int16_t nOffset) { return Wm().GetWindowWord(hwnd, nOffset); }
LONG GetWindowLong(HWND hwnd, std::int16_t nOffset) { return Wm().GetWindowLong(hwnd, nOffset); }

HWND GetParent(HWND hwnd) {
  const Window* w = Wm().Find(hwnd);
  if (w == nullptr) return 0;
  // A child reports its parent and a top-level window its owner, so 0 means an unknown handle or a
  // window with neither.
  return w->parent != 0 ? w->parent : w->owner;
}

std::int16_t GetSystemMetrics(std::int16_t nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN: return S16(Wm().ScreenWidth());
    case SM_CYSCREEN: return S16(Wm().ScreenHeight());
    case SM_PENWINDOWS: return static_cast<std::int16_t>(Wm().PenModule());
    default: return 0;
  }
}

HICON LoadIcon(HINSTANCE hinst, UINT idIcon) { return Wm().LoadIcon(hinst, idIcon); }

// The rectangle is not used: the whole window and its descendants are marked for painting.
void InvalidateRect(HWND hwnd, const RECT*, BOOL fErase) { Wm().Invalidate(hwnd, fErase != 0); }
void UpdateWindow(HWND hwnd) { Wm().UpdateWindow(hwnd); }

// ---------------------------------------------------------------- messages

BOOL GetMessage(MSG* lpmsg, HWND, UINT, UINT) {
  // The window and range filters are ignored. The message is taken even when lpmsg is null, and
  // its kind still decides the result, so a loop on this call ends at WM_QUIT.
  MSG m;
  Wm().NextMessage(m);
  if (lpmsg != nullptr) *lpmsg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* lpmsg) {
  return lpmsg != nullptr && Wm().Translate(*lpmsg) ? TRUE : FALSE;
}

LONG DispatchMessage(const MSG* lpmsg) { return lpmsg != nullptr ? Wm().Dispatch(*lpmsg) : 0; }

BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return Wm().Post(hwnd, uMsg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return Wm().Send(hwnd, uMsg, wParam, lParam);
}

void PostQuitMessage(std::int16_t nExitCode) { Wm().PostQuit(nExitCode); }

LRESULT DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return Wm().DefWindowProc(hwnd, uMsg, wParam, lParam);
}

UINT RegisterWindowMessage(LPCSTR lpsz) {
  // A null name returns 0 without reaching the manager.
  return lpsz != nullptr ? Wm().RegisterWindowMessage(lpsz) : 0;
}

// The counterpart of SendWithPointer: a procedure that receives such a token as lParam calls this
// to get the address.
LPVOID LParamToPointer(LPARAM lParam) { return Wm().ResolveFarPointer(lParam); }

// ---------------------------------------------------------------- timers, focus, cursor

UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, FARPROC) {
  // The callback argument is dropped, so the manager learns just the window, the id and the
  // interval.
  return Wm().SetTimer(hwnd, idTimer, uTimeout);
}

BOOL KillTimer(HWND hwnd, UINT idTimer) { return Wm().KillTimer(hwnd, idTimer); }
HWND SetFocus(HWND hwnd) { return Wm().SetFocus(hwnd); }
HWND GetFocus() { return Wm().Focus(); }
HWND GetActiveWindow() { return Wm().Active(); }
HWND SetActiveWindow(HWND hwnd) { return Wm().SetActiveWindow(hwnd); }

void GetCursorPos(POINT* lppt) {
  if (lppt == nullptr) return;
  // The manager keeps the position as int, and the API's POINT holds 16-bit values.
  auto p = Wm().Cursor();
  *lppt = POINT{S16(p.x), S16(p.y)};
}

void SetCursorPos(std::int16_t x, std::int16_t y) { Wm().SetCursorPos(x, y); }
HCURSOR SetCursor(HCURSOR hcur) { return Wm().SetCursor(hcur); }

// ---------------------------------------------------------------- dialogs

std::int16_t DialogBox(HINSTANCE hinst, UINT idTemplate, HWND hwndOwner, FARPROC dlgprc) {
  return S16(Wm().DialogBox(hinst, idTemplate, hwndOwner, dlgprc));
}

void EndDialog(HWND hwndDlg, std::int16_t nResult) { Wm().EndDialog(hwndDlg, nResult); }
HWND GetDlgItem(HWND hwndDlg, std::int16_t idControl) { return Wm().GetDlgItem(hwndDlg, idControl); }

void CheckDlgButton(HWND hwndDlg, std::int16_t idButton, UINT uCheck) {
  // The check state belongs to the control, so it is set by message here and read by message in
  // IsDlgButtonChecked.
  Wm().Send(Wm().GetDlgItem(hwndDlg, idButton), BM_SETCHECK, uCheck, 0);
}

UINT IsDlgButtonChecked(HWND hwndDlg, std::int16_t idButton) {
  return static_cast<UINT>(Wm().Send(Wm().GetDlgItem(hwndDlg, idButton), BM_GETCHECK, 0, 0));
}

std::int16_t GetDlgItemText(HWND hwndDlg, std::int16_t idControl, LPSTR lpsz, std::int16_t cbMax) {
  // Going through GetWindowText brings its null and size checks and its early termination of the
  // buffer.
  return GetWindowText(Wm().GetDlgItem(hwndDlg, idControl), lpsz, cbMax);
}

void SetDlgItemText(HWND hwndDlg, std::int16_t idControl, LPCSTR lpsz) {
  // SetWindowText turns null into empty text, so null clears the control.
  SetWindowText(Wm().GetDlgItem(hwndDlg, idControl), lpsz);
}

LRESULT SendDlgItemMessage(HWND hwndDlg, std::int16_t idControl, UINT uMsg, WPARAM wParam,
                           LPARAM lParam) {
  return Wm().Send(Wm().GetDlgItem(hwndDlg, idControl), uMsg, wParam, lParam);
}

std::int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle) {
  // Just a null title falls back to "Error"; an empty one is passed on as it is.
  return S16(Wm().MessageBox(hwndParent, lpszText != nullptr ? lpszText : "",
                             lpszTitle != nullptr ? lpszTitle : "Error", fuStyle));
}

HMENU GetSystemMenu(HWND hwnd, BOOL fRevert) { return Wm().GetSystemMenu(hwnd, fRevert != 0); }

BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable) {
  // The manager's number is passed through rather than reduced to TRUE or FALSE, so callers should
  // not compare it with TRUE.
  return S16(Wm().EnableMenuItem(hmenu, idEnableItem, uEnable));
}

// ---------------------------------------------------------------- hooks, help, resources

FARPROC SetWindowsHook(std::int16_t idHook, FARPROC hkprc) { return Wm().SetWindowsHook(idHook, hkprc); }
BOOL UnhookWindowsHook(std::int16_t idHook, FARPROC hkprc) {
  return Wm().UnhookWindowsHook(idHook, hkprc);
}

DWORD DefHookProc(std::int16_t code, WPARAM wParam, LPARAM lParam, FARPROC* lphhook) {
  return Wm().DefHookProc(code, wParam, lParam, lphhook);
}

BOOL WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData) {
  // Callers may leave the file name null; it is handed on as empty text, with the command and data
  // unchanged.
  return Wm().WinHelp(hwnd, lpszHelpFile != nullptr ? lpszHelpFile : "", fuCommand, dwData);
}

std::int16_t LoadString(HINSTANCE hinst, UINT idResource, LPSTR lpszBuffer, std::int16_t cbBuffer) {
  return S16(Wm().LoadString(hinst, idResource, lpszBuffer, cbBuffer));
}
