// The change-password dialog, the password prompt and its wrong-password
// notice.
#include "password/password.h"

#include "shell/settings.h"
#include "shell/skeleton.h"

// Lets a user change the saved password and asks for a password before letting them through. The
// change dialog reads the stored form into szStoredPW as it opens, and whether that is empty
// decides which fields are usable and what OK checks. Typed text goes through ConvertString before
// it is compared with the stored form or written. The prompt takes either the login password, when
// the session is locked, or the saved one, and on a mismatch runs the notice as a nested modal
// dialog. Prompt and notice use flags to decide when the activation may leave them.
constexpr std::int16_t IDD_GETPASSWORD = 2001;
constexpr std::int16_t IDD_INVALIDPW = 2002;

constexpr std::int16_t IDC_OLDPWLABEL = 100;
constexpr std::int16_t IDC_NEWPWLABEL = 101;
constexpr std::int16_t IDC_RETYPEPWLABEL = 102;
constexpr std::int16_t IDC_OLDPW = 104;
constexpr std::int16_t IDC_NEWPW = 105;
constexpr std::int16_t IDC_RETYPEPW = 106;
constexpr std::int16_t IDC_PASSWORD = 107;
constexpr std::int16_t IDC_ICON = 108;

constexpr DWORD HELP_TOPIC = 9000;

// Holds the scrambled form, up to 20 characters and a terminator; an empty string means that no
// password is set.
char szStoredPW[21];
HWND hOldPW = 0, hNewPW = 0, hRetypePW = 0;
HWND hOldPWLabel = 0, hNewPWLabel = 0, hRetypePWLabel = 0;
HWND hOK = 0;
std::int16_t bHelpOpened = 0;

// Nonzero for as long as the notice runs, so that the prompt lets the activation go to it.
std::int16_t bInvalidPWShowing = 0;
std::int16_t bInvalidPWClosing = 0;
FARPROC lpInvalidPWProc = 0;

static void EnableNewFields(BOOL bEnable) {
  EnableWindow(hNewPW, bEnable);
  EnableWindow(hNewPWLabel, bEnable);
  EnableWindow(hRetypePW, bEnable);
  EnableWindow(hRetypePWLabel, bEnable);
}

// There are two starting states. With a stored password the new fields stay disabled until
// something is typed in the old one; without one the old field is disabled and Cancel is the
// default button until a new password is typed.
static void ChangePasswordInit(HWND hDlg) {
  hOldPW = GetDlgItem(hDlg, IDC_OLDPW);
  hNewPW = GetDlgItem(hDlg, IDC_NEWPW);
  hRetypePW = GetDlgItem(hDlg, IDC_RETYPEPW);
  hOK = GetDlgItem(hDlg, IDOK);
  hOldPWLabel = GetDlgItem(hDlg, IDC_OLDPWLABEL);
  hNewPWLabel = GetDlgItem(hDlg, IDC_NEWPWLABEL);
  hRetypePWLabel = GetDlgItem(hDlg, IDC_RETYPEPWLABEL);

  // The limit matches the 21-byte buffers that later read these fields.
  PostMessage(hOldPW, EM_LIMITTEXT, PASSWORD_MAX, 0);
  PostMessage(hNewPW, EM_LIMITTEXT, PASSWORD_MAX, 0);
  PostMessage(hRetypePW, EM_LIMITTEXT, PASSWORD_MAX, 0);

  GetPrivateProfileString(szScreenSaver, szPassword, "", szStoredPW, sizeof(szStoredPW),
                          szIniFile);
  if (szStoredPW[0]) {
    EnableNewFields(FALSE);
    SetFocus(hOldPW);
  } else {
    EnableWindow(hOldPW, FALSE);
    EnableWindow(hOldPWLabel, FALSE);
    // OK is about to be disabled, so Enter has to go to Cancel.
    SendMessage(hDlg, DM_SETDEFID, IDCANCEL, 0);
    EnableWindow(hOK, FALSE);
    SetFocus(hNewPW);
  }
}

// OK: check the old password, compare the two new ones, store the new one.
static BOOL ChangePasswordOK(HWND hDlg) {
  char szOld[21], szNew[21], szRetype[21];
  BOOL bStored;

  GetDlgItemText(hDlg, IDC_OLDPW, szOld, sizeof(szOld));
  ConvertString(szOld);
  GetDlgItemText(hDlg, IDC_NEWPW, szNew, sizeof(szNew));
  GetDlgItemText(hDlg, IDC_RETYPEPW, szRetype, sizeof(szRetype));

  // Both sides are in stored form here. Without a stored password there is nothing to check, and
  // the old field is disabled anyway.
  if (szStoredPW[0] && lstrcmpi(szOld, szStoredPW)) {
    MessageBox(hDlg, szBadOldPW, szChangePW, MB_OK | MB_ICONHAND);
    SetDlgItemText(hDlg, IDC_NEWPW, "");
    SetDlgItemText(hDlg, IDC_RETYPEPW, "");
    SetDlgItemText(hDlg, IDC_OLDPW, "");
    SetFocus(hOldPW);
    return FALSE;
  }
  // The new passwords are compared as typed. Ignoring case fits the stored form: ConvertString
  // upper-cases first, so "abc" and "ABC" are stored alike.
  if (lstrcmpi(szNew, szRetype)) {
    MessageBox(hDlg, szDifferentPW, szChangePW, MB_OK | MB_ICONHAND);
    SetDlgItemText(hDlg, IDC_NEWPW, "");
    SetDlgItemText(hDlg, IDC_RETYPEPW, "");
    SetFocus(hNewPW);
    return FALSE;
  }

  // Written before the dialog ends, so that a failed write ends it with FALSE.
  ConvertString(szNew);
  // An empty new password stays empty through ConvertString, so saving it means that the dialog
  // next opens with no password set.
  bStored = WritePrivateProfileString(szScreenSaver, szPassword, szNew, szIniFile);
  if (!bStored) MessageBox(hDlg, szNotSaved, "", MB_OK | MB_ICONHAND);
  EndDialog(hDlg, bStored ? TRUE : FALSE);
  if (bHelpOpened) WinHelp(hDlg, szHelpFile, HELP_QUIT, 0);
  return bStored ? TRUE : FALSE;
}

BOOL DlgChangePassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
  char szText[21];

  switch (msg) {
    case WM_INITDIALOG:
      ChangePasswordInit(hDlg);
      return FALSE;  // the focus is set

    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
          return ChangePasswordOK(hDlg);

        case IDCANCEL:
          EndDialog(hDlg, FALSE);
          if (bHelpOpened) WinHelp(hDlg, szHelpFile, HELP_QUIT, 0);
          return FALSE;

        case IDC_OLDPW:  // any notification
          GetDlgItemText(hDlg, IDC_OLDPW, szText, sizeof(szText));
          // Any text opens the new fields; whether it is the right password is checked only on OK.
          EnableNewFields(szText[0] ? TRUE : FALSE);
          return FALSE;

        case IDC_NEWPW:  // any notification
          GetDlgItemText(hDlg, IDC_NEWPW, szText, sizeof(szText));
          if (szStoredPW[0]) {
            // OK is allowed even while the new field is empty, which is how an existing password
            // is removed.
            EnableWindow(hOK, TRUE);
          } else {
            // The default button and the state of OK follow the text together, so Enter cancels
            // while the field is empty.
            SendMessage(hDlg, DM_SETDEFID, szText[0] ? IDOK : IDCANCEL, 0);
            EnableWindow(hOK, szText[0] ? TRUE : FALSE);
          }
          return FALSE;
      }
      return FALSE;
  }

  // A message number of 0 means the help message was never registered.
  if (MyHelpMessage && msg == MyHelpMessage) {
    bHelpOpened = WinHelp(hDlg, szHelpFile, HELP_CONTEXT, HELP_TOPIC);
    if (!bHelpOpened) MessageBox(hDlg, szNoHelpMemory, szName, MB_OK);
  }
  return FALSE;
}

// Centred on the screen, size kept, 16-bit halves.
static void CentreWindow(HWND hWnd) {
  RECT rc;
  std::int16_t cxScreen, cyScreen, x, y;

  GetWindowRect(hWnd, &rc);
  cxScreen = GetSystemMetrics(SM_CXSCREEN);
  cyScreen = GetSystemMetrics(SM_CYSCREEN);
  // left - right is the negative width, so half of it steps back from the middle of the screen: at
  // 640 wide, a window from 200 to 500 gives 320 + (-300 / 2) = 170.
  x = static_cast<std::int16_t>(cxScreen / 2 + static_cast<std::int16_t>(rc.left - rc.right) / 2);
  y = static_cast<std::int16_t>(cyScreen / 2 + static_cast<std::int16_t>(rc.top - rc.bottom) / 2);
  MoveWindow(hWnd, x, y, static_cast<std::int16_t>(rc.right - rc.left),
             static_cast<std::int16_t>(rc.bottom - rc.top), FALSE);
}

static void GetPasswordInit(HWND hDlg) {
  SendDlgItemMessage(hDlg, IDC_ICON, STM_SETICON, LoadIcon(0, IDI_EXCLAMATION), 0);
  SetWindowText(hDlg, szName);
  CentreWindow(hDlg);
  PostMessage(GetDlgItem(hDlg, IDC_PASSWORD), EM_LIMITTEXT,
              SessionLockState() == SLS_LOCKED ? LOGIN_PASSWORD_MAX : PASSWORD_MAX, 0);
  ShowWindow(hDlg, SW_SHOWNORMAL);
  EnableMenuItem(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
}

// Cancel, and the end of a wrong password.
static void GetPasswordEnd(HWND hDlg) {
  // TRUE drops the menu changed in GetPasswordInit and brings back the default one.
  GetSystemMenu(hDlg, TRUE);
  EndDialog(hDlg, FALSE);
}

// A successful check ends the prompt with TRUE. A failed one shows the notice and then ends the
// prompt with FALSE, so each prompt allows one try.
static BOOL GetPasswordOK(HWND hDlg) {
  char szTyped[21], szStored[21];
  HINSTANCE hInst;

  if (SessionLockState() == SLS_LOCKED) {
    // The session's lock: the login password, checked by the system.
    if (CheckLoginPassword(hDlg, IDC_PASSWORD)) {
      EndDialog(hDlg, TRUE);
      return TRUE;
    }
  } else {
    GetDlgItemText(hDlg, IDC_PASSWORD, szTyped, sizeof(szTyped));
    GetPrivateProfileString(szScreenSaver, szPassword, "", szStored, sizeof(szStored), szIniFile);
    ConvertString(szTyped);
    if (!lstrcmpi(szStored, szTyped)) {
      EndDialog(hDlg, TRUE);
      return TRUE;
    }
  }

  // Set before DialogBox, because opening the notice deactivates the prompt, and DlgGetPassword
  // would otherwise answer TRUE to hold on to the activation.
  bInvalidPWShowing = 1;
  hInst = GetWindowWord(hDlg, GWW_HINSTANCE);
  lpInvalidPWProc = MakeProcInstance(DlgInvalidPassword, hInst);
  // Without a procedure instance the notice is skipped, but the prompt still ends with FALSE.
  if (lpInvalidPWProc) {
    DialogBox(hInst, MAKEINTRESOURCE(IDD_INVALIDPW), hDlg, lpInvalidPWProc);
    FreeProcInstance(lpInvalidPWProc);
  }
  bInvalidPWShowing = 0;
  GetPasswordEnd(hDlg);
  return FALSE;
}

// Returning TRUE marks a message as dealt with, which keeps activation changes and task-switching
// commands from their default handling.
BOOL DlgGetPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
  switch (msg) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
      // Keep the activation, unless the notice is taking it.
      return (wParam == 0 && !bInvalidPWShowing) ? TRUE : FALSE;

    case WM_INITDIALOG:
      GetPasswordInit(hDlg);
      return TRUE;

    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
          return GetPasswordOK(hDlg);
        case IDCANCEL:
          GetPasswordEnd(hDlg);
          return FALSE;
      }
      return FALSE;

    case WM_SYSCOMMAND:
      switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
          return bInvalidPWShowing ? FALSE : TRUE;
        case SC_CLOSE:
        case SC_TASKLIST:
        case SC_HOTKEY:
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

BOOL DlgInvalidPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
  switch (msg) {
    case WM_NCACTIVATE:
      return (wParam == 0 && !bInvalidPWClosing) ? TRUE : FALSE;

    case WM_INITDIALOG:
      // The flag outlives the dialog, so a second notice would otherwise start with the 1 left by
      // the first.
      bInvalidPWClosing = 0;
      SendDlgItemMessage(hDlg, IDC_ICON, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
      ShowWindow(hDlg, SW_SHOWNORMAL);
      SetWindowText(hDlg, szName);
      return TRUE;

    case WM_COMMAND:  // OK, Enter or Escape
      // Set before EndDialog, since closing takes the activation away and WM_NCACTIVATE must then
      // let it go.
      bInvalidPWClosing = 1;
      EndDialog(hDlg, TRUE);
      return TRUE;

    case WM_SYSCOMMAND:
      switch (wParam) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_TASKLIST:
        case SC_HOTKEY:
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
