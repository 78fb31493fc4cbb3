// Saver window procedure: black background, the zoom-tile animation on
// every timer tick; everything else goes to DefScreenSaverProc. Also the
// configuration dialog.
#include "saver/noname00.h"

#include "password/password.h"
#include "shell/settings.h"
#include "saver/timeline.h"
#include "shell/skeleton.h"

// Runs the saver window's animation and the configuration dialog. WM_CREATE loads the settings and
// starts the timer; each WM_TIMER runs DrawTick, where AdvanceCount picks tiling, picture or hold.
// Tile geometry lives in the shared variables of saver/timeline.h, so a tiling tick must compute
// the scroll, walk the grid and only then step the size. The dialog flips bPassword in memory and
// writes it to the settings file on OK.
constexpr UINT ID_TIMER = 123;
// Phases are counted in ticks, not time. If every tick arrives on time, a cycle of 1024 takes
// about 10.24 seconds: 767 tiling, one picture and 256 hold.
constexpr UINT TIMER_MS = 10;
constexpr UINT IDB_LOGO = 103;     // stretched into every tile
constexpr UINT IDB_PICTURE = 105;  // shown once a cycle in the centre

// The dialog template and two controls of the configuration box. 1002 and 1003 are also string
// ids, but strings are numbered separately.
constexpr std::int16_t IDD_CHANGEPW = 2000;
constexpr std::int16_t IDC_CHANGEPW = 1002;
constexpr std::int16_t IDC_USEPW = 1003;

// Carries both device contexts through the void pointer of TileOrigins. It can sit on DrawTiles'
// stack because the walk calls back before it returns.
struct TILEBLT {
  HDC hDC;
  HDC hTileDC;
};

// Reads the shared size, so the size must not change between the scaling of the tile and the end
// of the walk. Corners may be negative; GDI clips what lies outside.
static void BlitTile(std::int16_t x, std::int16_t y, void* lpData) {
  TILEBLT* lpBlt = static_cast<TILEBLT*>(lpData);
  BitBlt(lpBlt->hDC, x, y, size, size, lpBlt->hTileDC, 0, 0, SRCCOPY);
}

// GetObject's description of a bitmap, or FALSE when it gave none.
static BOOL GetBitmapSize(HBITMAP bitmap, BITMAP* lpbmp) {
  if (!bitmap) return FALSE;
  return GetObject(bitmap, sizeof(BITMAP), lpbmp) == sizeof(BITMAP) ? TRUE : FALSE;
}

// A tiling tick: the logo squeezed into one tile, copied over the grid.
// Whatever cannot be had is not drawn; the timeline moves on regardless.
static void DrawTiles(HDC hDC, const RECT* lprc) {
  // All handles start at zero so that the cleanup can test each one, however far the setup got.
  HBITMAP bitmap = 0, bitmap2 = 0, oldBitmap = 0, old2Bitmap = 0;
  HDC cHDC = 0, dHDC = 0;
  BITMAP bmp = {};
  BOOL bTile = FALSE;
  TILEBLT blt;

  if (hDC) bitmap = LoadBitmap(hMainInstance, MAKEINTRESOURCE(IDB_LOGO));
  if (GetBitmapSize(bitmap, &bmp)) {
    cHDC = CreateCompatibleDC(hDC);
    if (cHDC) {
      oldBitmap = static_cast<HBITMAP>(SelectObject(cHDC, bitmap));
      dHDC = CreateCompatibleDC(cHDC);
    }
    // Made compatible with the window's context, not with dHDC: a new memory context holds a
    // monochrome bitmap, and a tile matched to it would lose its colours.
    if (dHDC) bitmap2 = CreateCompatibleBitmap(hDC, size, size);
    if (bitmap2) {
      old2Bitmap = static_cast<HBITMAP>(SelectObject(dHDC, bitmap2));
      StretchBlt(dHDC, 0, 0, size, size, cHDC, 0, 0, bmp.bmWidth, bmp.bmHeight, SRCCOPY);
      bTile = TRUE;
    }
  }

  // Must precede the walk, which starts at these offsets. For width 640 and size 70: 320 - 35 =
  // 285, the remainder by 70 is 5, and 5 - 70 = -65, so the sixth column starts at 285, in the
  // centre.
  ComputeScroll(lprc->right, lprc->bottom);
  if (bTile) {
    blt.hDC = hDC;
    blt.hTileDC = dHDC;
    TileOrigins(lprc->right, lprc->bottom, BlitTile, &blt);
  }
  // Sets the edge for the next tick: from 70 to 72, 74 and on to 250, where the direction turns,
  // then back down to 70.
  StepSize();

  // A bitmap cannot be deleted while selected into a context, so the old ones go back first.
  if (oldBitmap) SelectObject(cHDC, oldBitmap);
  if (old2Bitmap) SelectObject(dHDC, old2Bitmap);
  if (cHDC) DeleteDC(cHDC);
  if (dHDC) DeleteDC(dHDC);
  if (bitmap) DeleteObject(bitmap);
  if (bitmap2) DeleteObject(bitmap2);
}

// The picture tick: white area, the picture centred at its own size.
static void DrawPicture(HDC hDC, HBRUSH hbrush, const RECT* lprc) {
  HBITMAP bitmap = 0, oldBitmap = 0;
  HDC cHDC = 0;
  BITMAP bmp = {};
  std::int16_t x, y;

  if (!hDC) return;
  if (hbrush) {
    SelectObject(hDC, hbrush);
    Rectangle(hDC, lprc->left, lprc->top, lprc->right, lprc->bottom);
  }
  bitmap = LoadBitmap(hMainInstance, MAKEINTRESOURCE(IDB_PICTURE));
  if (GetBitmapSize(bitmap, &bmp)) {
    cHDC = CreateCompatibleDC(hDC);
    if (cHDC) {
      oldBitmap = static_cast<HBITMAP>(SelectObject(cHDC, bitmap));
      // A picture 200 wide in a 640 window starts at 320 - 100 = 220; one wider than the window
      // gets a negative start and loses both edges.
      PictureOrigin(lprc->right, lprc->bottom, bmp.bmWidth, bmp.bmHeight, &x, &y);
      BitBlt(hDC, x, y, bmp.bmWidth, bmp.bmHeight, cHDC, 0, 0, SRCCOPY);
      if (oldBitmap) SelectObject(cHDC, oldBitmap);
      DeleteDC(cHDC);
    }
  }
  if (bitmap) DeleteObject(bitmap);
}

static void DrawTick(HWND hWnd) {
  RECT rc;
  HDC hDC;
  HBRUSH hbrush;

  GetClientRect(hWnd, &rc);
  hDC = GetDC(hWnd);
  hbrush = CreateSolidBrush(RGB(255, 255, 255));

  switch (AdvanceCount()) {
    case PHASE_TILING:
      DrawTiles(hDC, &rc);
      break;
    case PHASE_PICTURE:
      DrawPicture(hDC, hbrush, &rc);
      break;
    default:  // hold: the picture stays
      break;
  }

  // The white brush may still be selected after DrawPicture. Stock objects take its place so that
  // it can be deleted.
  if (hDC) {
    SelectObject(hDC, GetStockObject(BLACK_BRUSH));
    SelectObject(hDC, GetStockObject(BLACK_PEN));
  }
  if (hbrush) DeleteObject(hbrush);
  if (hDC) ReleaseDC(hWnd, hDC);
}

// The whole client area black, whatever region the erase asks for.
static void EraseBlack(HWND hWnd) {
  RECT rc;
  HDC hDC;
  HBRUSH hbrush;

  GetClientRect(hWnd, &rc);
  hDC = GetDC(hWnd);
  if (!hDC) return;
  hbrush = CreateSolidBrush(RGB(0, 0, 0));
  if (hbrush) {
    SelectObject(hDC, hbrush);
    SelectObject(hDC, GetStockObject(BLACK_PEN));
    Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom);
    SelectObject(hDC, GetStockObject(BLACK_BRUSH));
    DeleteObject(hbrush);
  }
  ReleaseDC(hWnd, hDC);
}

LRESULT ScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // The password gate later looks up its setting with these texts, and WinMain has loaded only
      // szAppName.
      LoadSettings();
      SetTimer(hWnd, ID_TIMER, TIMER_MS, 0);
      break;

    case WM_DESTROY:
      KillTimer(hWnd, ID_TIMER);
      break;

    case WM_ERASEBKGND:
      EraseBlack(hWnd);
      return 0;

    case WM_TIMER:  // any timer id is a tick
      DrawTick(hWnd);
      break;
  }
  return DefScreenSaverProc(hWnd, msg, wParam, lParam);
}

// FALSE here would make DoConfigureDialog skip the dialog.
BOOL RegisterDialogClasses(HINSTANCE /*hInst*/) { return TRUE; }

LRESULT ArrowControlProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hWnd, msg, wParam, lParam);
}

static void ShowPasswordFlag(HWND hDlg) {
  CheckDlgButton(hDlg, IDC_USEPW, static_cast<UINT>(bPassword));
  EnableWindow(GetDlgItem(hDlg, IDC_CHANGEPW), bPassword);
}

BOOL ScreenSaverConfigureDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
  FARPROC fpDialog;
  char text[100];

  switch (msg) {
    case WM_INITDIALOG:
      // Configuration mode creates no saver window, so its WM_CREATE has not loaded the settings.
      LoadSettings();
      ShowPasswordFlag(hDlg);
      return TRUE;

    case WM_COMMAND:
      // In Win16 wParam holds the control id alone; the notification code travels in lParam.
      switch (wParam) {
        case IDOK:
          wsprintf(text, "%d", bPassword);
          if (!WritePrivateProfileString(szAppName, szIsPassword, text, szIniFile))
            MessageBox(hDlg, szNotSaved, "", MB_OK | MB_ICONHAND);
          EndDialog(hDlg, TRUE);
          return TRUE;

        case IDC_CHANGEPW:
          fpDialog = MakeProcInstance(DlgChangePassword, hMainInstance);
          if (!fpDialog) return FALSE;
          DialogBox(hMainInstance, MAKEINTRESOURCE(IDD_CHANGEPW), hDlg, fpDialog);
          // DialogBox returns only after the box has closed, so the instance is no longer in use.
          FreeProcInstance(fpDialog);
          return TRUE;

        case IDC_USEPW:
          bPassword = static_cast<BOOL>(bPassword ^ 1);
          ShowPasswordFlag(hDlg);
          return TRUE;

        default:  // IDCANCEL included: only OK ends the dialog
          return TRUE;
      }
  }
  return FALSE;
}
