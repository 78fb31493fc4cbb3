// Saver shell: WinMain and the two run modes, the saver window's default
// behaviour (input watch, password gate) and the F1 help filter.
#include "shell/skeleton.h"

#include "drune/module.h"
#include "shell/settings.h"

// DoConfigureDialog makes a dialog procedure instance from its own argument; this copy serves the
// help filter's instance in WinMain.
HINSTANCE hMainInstance = 0;
HWND hMainWindow = 0;

UINT MyHelpMessage = 0;
FARPROC fpMessageFilter = 0;
FARPROC _fnNextMsgFilterHookFunc = 0;

// These three carry the input watch from one message to the next. bMouseOriginSet says whether
// ptMouseOrigin holds a usable reading; bClosing is 1 while the gate is being asked and stays 1
// once it has let an attempt through.
BOOL bMouseOriginSet = 0;
BOOL bClosing = 0;
POINT ptMouseOrigin = {0, 0};

static const char szClassName[] = "WindowsScreenSaverClass";

using PENREGPROC = void (*)(WORD, BOOL);

// GetProcAddress gives an untyped pointer, so the cast has to supply the argument list.
static void CallPenApp(FARPROC lpfnPen, BOOL bRegister) {
  reinterpret_cast<PENREGPROC>(ProcEntry(lpfnPen))(1, bRegister);
}

std::int16_t WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                     std::int16_t nCmdShow) {
  FARPROC lpfnRegisterPenApp;
  MSG msg = {};
  std::int16_t nExitValue = 0;

  hMainInstance = hInstance;

  // SM_PENWINDOWS yields a module handle rather than a measure, hence the cast. The pointer is
  // kept so that the call at the end can undo the registration.
  lpfnRegisterPenApp =
      GetProcAddress(static_cast<HMODULE>(GetSystemMetrics(SM_PENWINDOWS)), "RegisterPenApp");
  if (lpfnRegisterPenApp) CallPenApp(lpfnRegisterPenApp, TRUE);

  // The name has to be loaded before the next call, which registers the help message under it.
  LoadString(hInstance, IDS_APPNAME, szAppName, sizeof(szAppName));

  MyHelpMessage = RegisterWindowMessage(szAppName);
  if (MyHelpMessage) {
    fpMessageFilter = MakeProcInstance(HelpMessageFilterHookFunction, hMainInstance);
    // No instance, no hook: a null hook is never installed.
    if (fpMessageFilter) _fnNextMsgFilterHookFunc = SetWindowsHook(WH_MSGFILTER, fpMessageFilter);
  }

  // The whole command line must match, in either case: "/S" runs the saver, but "/s 1" matches
  // nothing and falls through to the unowned configuration dialog, as an empty line does.
  if (!lstrcmpi(lpszCmdLine, "/s") || !lstrcmpi(lpszCmdLine, "-s") ||
      !lstrcmpi(lpszCmdLine, "s")) {
    if (AppInit(hInstance, hPrevInstance, nCmdShow, lpszCmdLine)) {
      while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      // GetMessage returned 0 on WM_QUIT, whose wParam is the value given to PostQuitMessage. When
      // AppInit fails, the exit value stays 0.
      nExitValue = static_cast<std::int16_t>(msg.wParam);
    }
  } else if (!lstrcmpi(lpszCmdLine, "/c") || !lstrcmpi(lpszCmdLine, "-c") ||
             !lstrcmpi(lpszCmdLine, "c")) {
    nExitValue = DoConfigureDialog(hInstance, TRUE);
  } else {
    nExitValue = DoConfigureDialog(hInstance, FALSE);
  }

  if (lpfnRegisterPenApp) CallPenApp(lpfnRegisterPenApp, FALSE);
  if (MyHelpMessage && fpMessageFilter) {
    // Unhook first: the hook must not be able to call a procedure instance that has been freed.
    UnhookWindowsHook(WH_MSGFILTER, fpMessageFilter);
    FreeProcInstance(fpMessageFilter);
  }
  return nExitValue;
}

// A second instance is turned away before it registers anything, so WinMain skips the message loop
// and goes straight to its clean-up.
BOOL AppInit(HINSTANCE hInst, HINSTANCE hPrevInst, std::int16_t /*nCmdShow*/,
             LPSTR /*lpszCmdLine*/) {
  // The structure starts uninitialised, so each field has to be assigned before RegisterClass
  // reads it.
  WNDCLASS cls;
  std::int16_t cxScreen, cyScreen;

  if (hPrevInst) return FALSE;

  cls.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
  cls.lpfnWndProc = ScreenSaverProc;
  cls.cbClsExtra = 0;
  cls.cbWndExtra = 0;
  cls.hInstance = hInst;
  cls.hIcon = LoadIcon(hInst, MAKEINTRESOURCE(100));
  // Without a class cursor, DefWindowProc has none to put back after WM_SETCURSOR has hidden the
  // pointer.
  cls.hCursor = 0;
  cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  cls.lpszMenuName = nullptr;
  cls.lpszClassName = szClassName;
  if (!RegisterClass(&cls)) return FALSE;

  // Width before height.
  cxScreen = GetSystemMetrics(SM_CXSCREEN);
  cyScreen = GetSystemMetrics(SM_CYSCREEN);
  hMainWindow = CreateWindowEx(WS_EX_TOPMOST, szClassName, "", WS_POPUP | WS_VISIBLE, 0, 0,
                               cxScreen, cyScreen, 0, 0, hInst, nullptr);
  return hMainWindow ? TRUE : FALSE;
}

// FALSE means only that no procedure instance could be made. The dialog's own result is dropped,
// and WinMain uses the TRUE as its exit value, 1.
BOOL DoConfigureDialog(HINSTANCE hInst, BOOL bOwned) {
  FARPROC lpfnConfigure;
  HWND hOwner;

  lpfnConfigure = MakeProcInstance(ScreenSaverConfigureDialog, hInst);
  if (!lpfnConfigure) return FALSE;

  hOwner = bOwned ? GetActiveWindow() : 0;
  // The dialog's window classes must exist before DialogBox creates its controls.
  if (RegisterDialogClasses(hInst)) {
    hMainWindow = 0;
    DialogBox(hInst, MAKEINTRESOURCE(2003), hOwner, lpfnConfigure);
  }
  FreeProcInstance(lpfnConfigure);
  return TRUE;
}

static std::int16_t Abs16(std::int16_t n) {
  return n < 0 ? static_cast<std::int16_t>(-n) : n;
}

// Asks the gate; closes the saver when it lets the attempt through.
static LRESULT CloseAttempt(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The password dialog runs its own message loop, so input can reach the saver window while the
  // gate is still open. The flag stops such input from opening a second prompt.
  if (bClosing) return 0;
  bClosing = 1;
  if (fnGetPassword(hMainWindow)) {
    // Posted, so the current message finishes first. WM_CLOSE then destroys the window, and
    // WM_DESTROY ends the message loop.
    PostMessage(hWnd, WM_CLOSE, 0, 0);
  } else {
    bClosing = 0;
    SetFocus(hWnd);
    // The pointer has probably moved during the prompt. Forgetting the origin makes the next move
    // set a new one instead of asking again at once.
    if (msg == WM_MOUSEMOVE) bMouseOriginSet = 0;
  }
  return DefWindowProc(hWnd, msg, wParam, lParam);
}

// Closes once the cursor stands more than 3 pixels (dx + dy) from the origin.
static LRESULT MovementCheck(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT pt;
  std::int16_t dx, dy;

  // The first call only records where the pointer stands, because Windows can send WM_MOUSEMOVE
  // without any real movement.
  if (!bMouseOriginSet) {
    GetCursorPos(&ptMouseOrigin);
    bMouseOriginSet = 1;
    return DefWindowProc(hWnd, msg, wParam, lParam);
  }
  GetCursorPos(&pt);
  dx = Abs16(static_cast<std::int16_t>(pt.x - ptMouseOrigin.x));
  dy = Abs16(static_cast<std::int16_t>(pt.y - ptMouseOrigin.y));
  // From an origin of (100, 100), a pointer at (102, 101) gives 3 and is ignored; (102, 102) gives
  // 4 and tries to close.
  if (static_cast<std::int16_t>(dx + dy) > 3) return CloseAttempt(hWnd, msg, wParam, lParam);
  return DefWindowProc(hWnd, msg, wParam, lParam);
}

// Moves the cursor one pixel up and one to the side before a button closes.
static void NudgeCursor() {
  POINT ptTarget, ptActual;

  // The step down and right is a probe. From (100, 100) it reaches (101, 101) and the cursor ends
  // at (101, 99). In the bottom right corner of a 640 by 480 screen, (639, 479) cannot move, so
  // both coordinates differ and it ends at (638, 478).
  GetCursorPos(&ptTarget);
  ptTarget.x = static_cast<std::int16_t>(ptTarget.x + 1);
  ptTarget.y = static_cast<std::int16_t>(ptTarget.y + 1);
  SetCursorPos(ptTarget.x, ptTarget.y);
  GetCursorPos(&ptActual);
  if (ptActual.x != ptTarget.x && ptActual.y != ptTarget.y)
    ptTarget.x = static_cast<std::int16_t>(ptTarget.x - 2);
  ptTarget.y = static_cast<std::int16_t>(ptTarget.y - 2);
  SetCursorPos(ptTarget.x, ptTarget.y);
}

LRESULT DefScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      break;

    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
      // Losing activation does not close by itself; it counts only if the pointer has also left
      // its origin.
      if (wParam == 0) return MovementCheck(hWnd, msg, wParam, lParam);
      break;

    case WM_SETCURSOR:
      SetCursor(0);
      break;

    case WM_NCACTIVATE:
      // Returning 0 refuses to give up activation. While bClosing is set the change is let
      // through, so that the password dialog can become active.
      if (wParam == 0 && !bClosing) return 0;
      break;

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return CloseAttempt(hWnd, msg, wParam, lParam);

    case WM_SYSCOMMAND:
      // The low four bits are the platform's own.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_CLOSE) return 0;
      break;

    case WM_MOUSEMOVE:
      return MovementCheck(hWnd, msg, wParam, lParam);

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      NudgeCursor();
      return CloseAttempt(hWnd, msg, wParam, lParam);
  }
  return DefWindowProc(hWnd, msg, wParam, lParam);
}

// TRUE lets the saver close. SLS_GRACE passes at once, SLS_NONE leaves it to the stored setting,
// and other states go on to a lock or prompt whatever that setting says.
BOOL fnGetPassword(HWND hWnd) {
  HINSTANCE hInst;
  FARPROC lpfnGetPassword;
  std::int16_t nResult;

  hInst = GetWindowWord(hWnd, GWW_HINSTANCE);
  switch (SessionLockState()) {
    case SLS_GRACE:
      return TRUE;
    case SLS_NONE:
      // The setting is read afresh from the file, and a missing entry counts as 0, unprotected.
      // szIsPassword and szIniFile must have been loaded by then.
      if (!GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile)) return TRUE;
      break;
  }

  // Where the desktop keeps its own lock, that lock takes the session over.
  if (LockDesktopSession(hWnd)) return TRUE;

  lpfnGetPassword = MakeProcInstance(DlgGetPassword, hInst);
  // Without a prompt the answer is no, and the saver stays up.
  if (!lpfnGetPassword) return FALSE;
  nResult = DialogBox(hInst, MAKEINTRESOURCE(2001), hWnd, lpfnGetPassword);
  FreeProcInstance(lpfnGetPassword);
  return nResult == TRUE ? TRUE : FALSE;  // -1: the prompt could not be made
}

LRESULT HelpMessageFilterHookFunction(std::int16_t nCode, WPARAM wParam, LPARAM lParam) {
  MSG* lpMsg;
  HWND hWnd, hParent;

  // A negative code must be handed down the hook chain unexamined. Code 0 is a dialog box's
  // message; higher codes, such as a menu's, pass through unchanged.
  if (nCode < 0)
    return static_cast<LRESULT>(DefHookProc(nCode, wParam, lParam, &_fnNextMsgFilterHookFunc));
  if (nCode > 0) return 0;

  lpMsg = static_cast<MSG*>(LParamToPointer(lParam));
  // Only an F1 key-down that names a window is turned into the help message.
  if (lpMsg == nullptr || lpMsg->message != WM_KEYDOWN || lpMsg->wParam != VK_F1 ||
      lpMsg->hwnd == 0)
    return static_cast<LRESULT>(DefHookProc(nCode, wParam, lParam, &_fnNextMsgFilterHookFunc));

  hWnd = lpMsg->hwnd;
  // The focus is usually on a control, so climb to the first window that is not a child. Stopping
  // there matters, since for a popup GWW_HWNDPARENT would give its owner.
  while (static_cast<DWORD>(GetWindowLong(hWnd, GWL_STYLE)) & WS_CHILD) {
    hParent = GetWindowWord(hWnd, GWW_HWNDPARENT);
    if (!hParent) break;
    hWnd = hParent;
  }
  PostMessage(hWnd, MyHelpMessage, 0, 0);
  // Nonzero marks the key as handled, so the dialog does not process F1 as well.
  return 1;
}
