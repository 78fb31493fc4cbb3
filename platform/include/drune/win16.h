// The platform's API face: the types, constants and operations that the
// module calls, with the 16-bit sizes of the window system it was written for.
// Written for this project; values that the module's documents give are those
// values, the others are our own choice.
#pragma once

#include <cstdint>

#include "drune/keys.h"

// ---------------------------------------------------------------- base types
using BOOL = std::int16_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = std::uint16_t;
using WPARAM = std::uint16_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using COLORREF = std::uint32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

// BOOL is a 16-bit integer, so it can hold nonzero values other than 1; test a result against
// FALSE rather than comparing it with TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// 16-bit handles: each indexes one of the platform's object tables.
using HANDLE = std::uint16_t;
using HWND = HANDLE;
using HINSTANCE = HANDLE;
using HMODULE = HANDLE;
using HDC = HANDLE;
using HGDIOBJ = HANDLE;
using HBRUSH = HANDLE;
using HPEN = HANDLE;
using HBITMAP = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HMENU = HANDLE;

// A 32-bit procedure instance (or hook address): a token for a callback.
using FARPROC = DWORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(std::int16_t, WPARAM, LPARAM);
using PROCENTRY = void (*)();

// A signed LONG or LPARAM converts to DWORD modulo 2^32 on the way in, so its bits survive: -1
// gives 0xFFFF.
constexpr WORD LOWORD(DWORD l) { return static_cast<WORD>(l & 0xFFFF); }
// The parameter is unsigned, so the shift brings in zeros: 0x12345678 gives 0x1234. The result is
// unsigned as well; a packed signed coordinate must be cast back to std::int16_t, which turns
// 0xFFFF into -1.
constexpr WORD HIWORD(DWORD l) { return static_cast<WORD>(l >> 16); }
// Inverse of LOWORD and HIWORD: lo 0x5678 and hi 0x1234 give 0x12345678. The high word is widened
// to DWORD before the shift; as a plain WORD it would be promoted to signed int, and a value such
// as 0x8000 would be shifted into the sign bit.
constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
// Red sits in the lowest byte: RGB(1, 2, 3) is 0x00030201. The top byte stays zero, and the BYTE
// parameters wrap larger arguments, so 256 arrives as 0.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// The three getters undo RGB one byte at a time; the masks drop whatever the top byte holds.
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// Resource ids are passed as plain numbers.
constexpr UINT MAKEINTRESOURCE(UINT id) { return id; }

// ---------------------------------------------------------------- records
struct POINT {
  std::int16_t x;
  std::int16_t y;
};

// Holds edges, not a size: left 10 and right 30 make a width of 20, the right and bottom edges
// lying just outside. The subtraction is done in int, so a width can exceed what a std::int16_t
// holds.
struct tagRECT {
  std::int16_t left;
  std::int16_t top;
  std::int16_t right;
  std::int16_t bottom;
};
using RECT = tagRECT;

// One queued message. GetMessage fills it, then TranslateMessage and DispatchMessage read it
// through a const pointer.
struct MSG {
  HWND hwnd;
  UINT message;
  // The meaning of both parameters depends on the message. For WM_COMMAND from a control, wParam
  // is the control's id, and lParam packs its window handle (low word) with the notification code
  // (high word).
  WPARAM wParam;
  LPARAM lParam;
  // Unsigned, so the difference of two times stays right across a wrap: 5 - 0xFFFFFFFB is 10.
  DWORD time;
  POINT pt;
};

struct WNDCLASS {
  UINT style;
  // A native function pointer, unlike dialog, timer and hook procedures, which are handed over as
  // FARPROC tokens.
  WNDPROC lpfnWndProc;
  std::int16_t cbClsExtra;
  std::int16_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  // Both names are borrowed pointers; the record does not own the text behind them.
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

#pragma pack(push, 2)
// The 2-byte packing keeps bmBits at offset 10, right after four 16-bit fields and two bytes. With
// default alignment it would move to offset 12 and the record would grow to 16 bytes.
struct tagBITMAP {
  std::int16_t bmType;
  std::int16_t bmWidth;
  std::int16_t bmHeight;
  std::int16_t bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  // Kept as a DWORD because a native pointer takes 8 bytes on a 64-bit host and would break the
  // record's size.
  DWORD bmBits;  // far pointer of the original; always 0 here
};
#pragma pack(pop)
using BITMAP = tagBITMAP;
// Stops the build if a field or the packing changes, since GetObject is given a byte count for
// this record.
static_assert(sizeof(BITMAP) == 14, "BITMAP is a 14-byte record");

// ---------------------------------------------------------------- messages
constexpr UINT WM_NULL = 0x0000;
// Here lParam is a token for the creation record, to be resolved with LParamToPointer.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Ends a message loop: GetMessage returns zero for it. PostQuitMessage is the way to ask for it.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// Carries a character, while WM_KEYDOWN carries a virtual key. The two number ranges overlap: 'p'
// is 0x70, which is also VK_F1, so WM_CHAR's wParam must not be compared with VK_ constants for
// such keys.
constexpr UINT WM_CHAR = 0x0102;
// The SYS forms stand in for the plain key messages while Alt is held, so a handler of WM_KEYDOWN
// alone misses Alt combinations.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Start of the range whose meaning belongs to the receiving window class; the control messages
// below are built on it.
constexpr UINT WM_USER = 0x0400;

// Activation states in WM_ACTIVATE's wParam.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
// Both active states are nonzero; this one says that a mouse click caused the activation.
constexpr WPARAM WA_CLICKACTIVE = 2;

// Control messages.
constexpr UINT EM_GETSEL = WM_USER + 0;
constexpr UINT EM_SETSEL = WM_USER + 1;
constexpr UINT EM_LIMITTEXT = WM_USER + 21;
// The same number as EM_GETSEL, STM_SETICON and DM_GETDEFID, all 0x0400. Only the receiver's class
// tells them apart, so a message sent to the wrong kind of control is taken for another one.
constexpr UINT BM_GETCHECK = WM_USER + 0;
constexpr UINT BM_SETCHECK = WM_USER + 1;
constexpr UINT BM_GETSTATE = WM_USER + 2;
constexpr UINT BM_SETSTATE = WM_USER + 3;
constexpr UINT BM_SETSTYLE = WM_USER + 4;
constexpr UINT STM_SETICON = WM_USER + 0;
constexpr UINT STM_GETICON = WM_USER + 1;
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
// Stands in the high word of a DM_GETDEFID answer, with the button's id in the low word: id 1
// gives 0x534B0001. It tells a real id from a plain zero answer.
constexpr WORD DC_HASDEFID = 0x534B;

// Notification codes (high word of WM_COMMAND's lParam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
// An edit control sends EN_UPDATE before it shows altered text and EN_CHANGE afterwards.
constexpr WORD EN_UPDATE = 0x0400;

// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
// These are bits to be combined: DLGC_WANTARROWS, DLGC_HASSETSEL and DLGC_WANTCHARS together are
// 0x0089.
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// System commands.
constexpr WPARAM SC_SIZE = 0xF000;
// Windows uses the low four bits of WM_SYSCOMMAND's wParam itself, so mask with 0xFFF0 before
// comparing: 0xF012 becomes 0xF010, SC_MOVE.
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_NEXTWINDOW = 0xF040;
constexpr WPARAM SC_PREVWINDOW = 0xF050;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_TASKLIST = 0xF130;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_HOTKEY = 0xF150;

// ---------------------------------------------------------------- styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// The top bit of the style. GetWindowLong returns a signed LONG, so a popup's style reads as
// negative; test it with a mask, not by its sign.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
// WS_BORDER and WS_DLGFRAME together. A test for a caption must compare the whole mask, because a
// window with only WS_BORDER also gives a nonzero AND.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Extended styles go in CreateWindowEx's separate dwExStyle; in dwStyle this bit would read as
// BS_DEFPUSHBUTTON on a button.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

constexpr DWORD DS_SETFONT = 0x00000040;
// The low style bits are reused per window class: this value is also ES_AUTOHSCROLL and
// SS_NOPREFIX.
constexpr DWORD DS_MODALFRAME = 0x00000080;

constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
constexpr DWORD BS_CHECKBOX = 0x00000002;
// Toggles its own check mark when clicked, whereas BS_CHECKBOX leaves that to the dialog's code.
constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
// Button types are numbers, not flags: BS_AUTOCHECKBOX (3) contains the bits of types 1 and 2.
// Mask first, then compare with ==.
constexpr DWORD BS_TYPEMASK = 0x0000000F;

constexpr DWORD ES_LEFT = 0x00000000;
constexpr DWORD ES_PASSWORD = 0x00000020;
constexpr DWORD ES_AUTOHSCROLL = 0x00000080;

constexpr DWORD SS_LEFT = 0x00000000;
constexpr DWORD SS_CENTER = 0x00000001;
constexpr DWORD SS_RIGHT = 0x00000002;
constexpr DWORD SS_ICON = 0x00000003;
// Static types are numbers too: SS_RIGHT with SS_NOPREFIX is 0x82, and the mask leaves 2.
constexpr DWORD SS_TYPEMASK = 0x0000000F;
constexpr DWORD SS_NOPREFIX = 0x00000080;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// Without this class style a window gets a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_SAVEBITS = 0x0800;

// ---------------------------------------------------------------- window words, metrics
constexpr std::int16_t GWW_HINSTANCE = -6;
constexpr std::int16_t GWW_HWNDPARENT = -8;
constexpr std::int16_t GWW_ID = -12;
// GWL_ offsets select 32-bit values for GetWindowLong; the GWW_ ones above select 16-bit values
// for GetWindowWord.
constexpr std::int16_t GWL_STYLE = -16;
constexpr std::int16_t GWL_EXSTYLE = -20;

constexpr std::int16_t SM_CXSCREEN = 0;
constexpr std::int16_t SM_CYSCREEN = 1;
constexpr std::int16_t SM_PENWINDOWS = 41;

constexpr std::int16_t SW_HIDE = 0;
constexpr std::int16_t SW_SHOWNORMAL = 1;
constexpr std::int16_t SW_SHOW = 5;

// ---------------------------------------------------------------- keys
// Virtual keys, from the platform's one keyboard table.
constexpr WPARAM VK_BACK = drune::keys::Vk("BACK");
constexpr WPARAM VK_TAB = drune::keys::Vk("TAB");
// The table's name differs from the API's here, as it does for VK_CONTROL and VK_MENU; looking up
// "RETURN" would not compile.
constexpr WPARAM VK_RETURN = drune::keys::Vk("ENTER");
constexpr WPARAM VK_SHIFT = drune::keys::Vk("SHIFT");
constexpr WPARAM VK_CONTROL = drune::keys::Vk("CTRL");
constexpr WPARAM VK_MENU = drune::keys::Vk("ALT");
constexpr WPARAM VK_ESCAPE = drune::keys::Vk("ESCAPE");
constexpr WPARAM VK_SPACE = drune::keys::Vk("SPACE");
constexpr WPARAM VK_END = drune::keys::Vk("END");
constexpr WPARAM VK_HOME = drune::keys::Vk("HOME");
constexpr WPARAM VK_LEFT = drune::keys::Vk("LEFT");
constexpr WPARAM VK_UP = drune::keys::Vk("UP");
constexpr WPARAM VK_RIGHT = drune::keys::Vk("RIGHT");
constexpr WPARAM VK_DOWN = drune::keys::Vk("DOWN");
constexpr WPARAM VK_DELETE = drune::keys::Vk("DELETE");
constexpr WPARAM VK_F1 = drune::keys::Vk("F1");
constexpr WPARAM VK_F4 = drune::keys::Vk("F4");
constexpr WPARAM VK_F10 = drune::keys::Vk("F10");
constexpr WPARAM VK_F12 = drune::keys::Vk("F12");

// ---------------------------------------------------------------- GDI
constexpr std::int16_t WHITE_BRUSH = 0;
// These are indexes for GetStockObject, not handles; SelectObject needs the handle that it
// returns.
constexpr std::int16_t LTGRAY_BRUSH = 1;
constexpr std::int16_t GRAY_BRUSH = 2;
constexpr std::int16_t DKGRAY_BRUSH = 3;
constexpr std::int16_t BLACK_BRUSH = 4;
// Leaves the interior of a Rectangle unpainted, as NULL_PEN leaves out its outline.
constexpr std::int16_t NULL_BRUSH = 5;
constexpr std::int16_t WHITE_PEN = 6;
constexpr std::int16_t BLACK_PEN = 7;
constexpr std::int16_t NULL_PEN = 8;

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr std::int16_t BLACKONWHITE = 1;
constexpr std::int16_t WHITEONBLACK = 2;
// Drops surplus rows and columns when an image shrinks; the two modes above merge them with AND or
// OR, which spoils colour pictures.
constexpr std::int16_t COLORONCOLOR = 3;

// ---------------------------------------------------------------- dialogs, menus, boxes
constexpr std::int16_t IDOK = 1;
constexpr std::int16_t IDCANCEL = 2;

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONHAND = 0x0010;
// An alias with the same value, so a switch cannot have a case for both names.
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
// The icons are numbers within this field: 0x0030 contains the bits of both 0x0010 and 0x0020, so
// mask and compare.
constexpr UINT MB_ICONMASK = 0x00F0;

constexpr UINT MF_BYCOMMAND = 0x0000;
// Zero, like MF_BYCOMMAND: an item is enabled by the absence of MF_GRAYED and MF_DISABLED, which
// no AND with this value can show.
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;

constexpr UINT IDI_APPLICATION = 0x7F00;
constexpr UINT IDI_HAND = 0x7F01;
constexpr UINT IDI_QUESTION = 0x7F02;
constexpr UINT IDI_EXCLAMATION = 0x7F03;
constexpr UINT IDI_ASTERISK = 0x7F04;

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;

constexpr std::int16_t WH_MSGFILTER = -1;
constexpr std::int16_t MSGF_DIALOGBOX = 0;

// ---------------------------------------------------------------- operations
// KERNEL
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpszProcName);
// PROCENTRY only carries the address. Cast it back to the procedure's exact type before the call,
// as calling through another function type is undefined.
PROCENTRY ProcEntry(FARPROC lpfn);  // the code behind a token, to be cast and called
FARPROC MakeProcInstance(DLGPROC lpProc, HINSTANCE hInstance);
// A separate overload, because hook and dialog procedures differ in result and first parameter.
// The token goes to SetWindowsHook, and must not be freed while the hook is still installed.
FARPROC MakeProcInstance(HOOKPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC lpProc);
std::int16_t lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2);
std::int16_t lstrlen(LPCSTR lpszString);
// The default is signed but the result is not: a default of -1 comes back as 65535.
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, std::int16_t nDefault, LPCSTR lpszFilename);
std::int16_t GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault,
                                     LPSTR lpszReturnBuffer, std::int16_t cbReturnBuffer,
                                     LPCSTR lpszFilename);
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString,
                               LPCSTR lpszFilename);

// USER: text
LPSTR AnsiUpper(LPSTR lpsz);
// No buffer size is passed, so the caller must provide room for the longest result and its
// terminator.
std::int16_t wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...);

// USER: classes and windows
std::uint16_t RegisterClass(const WNDCLASS* lpwc);
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    std::int16_t x, std::int16_t y, std::int16_t nWidth, std::int16_t nHeight,
                    HWND hwndParent, HMENU hmenu, HINSTANCE hinst, LPVOID lpvCreateParams);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL ShowWindow(HWND hwnd, std::int16_t nCmdShow);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
// Takes a width and a height, so a RECT's edges must be subtracted first.
void MoveWindow(HWND hwnd, std::int16_t nLeft, std::int16_t nTop, std::int16_t nWidth,
                std::int16_t nHeight, BOOL fRepaint);
void GetWindowRect(HWND hwnd, RECT* lprc);
// Client coordinates start at 0, 0, so right and bottom equal the size; GetWindowRect gives screen
// coordinates.
void GetClientRect(HWND hwnd, RECT* lprc);
void SetWindowText(HWND hwnd, LPCSTR lpsz);
std::int16_t GetWindowText(HWND hwnd, LPSTR lpsz, std::int16_t cbMax);
std::int16_t GetWindowTextLength(HWND hwnd);
WORD GetWindowWord(HWND hwnd, std::int16_t nOffset);
LONG GetWindowLong(HWND hwnd, std::int16_t nOffset);
HWND GetParent(HWND hwnd);
std::int16_t GetSystemMetrics(std::int16_t nIndex);
HICON LoadIcon(HINSTANCE hinst, UINT idIcon);
void InvalidateRect(HWND hwnd, const RECT* lprc, BOOL fErase);
void UpdateWindow(HWND hwnd);

// USER: messages
BOOL GetMessage(MSG* lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
// Call it before DispatchMessage: it is what turns key messages into WM_CHAR.
BOOL TranslateMessage(const MSG* lpmsg);
LONG DispatchMessage(const MSG* lpmsg);
BOOL PostMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Runs the window procedure and returns its answer, while PostMessage only queues the message and
// returns.
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(std::int16_t nExitCode);
LRESULT DefWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
UINT RegisterWindowMessage(LPCSTR lpsz);
// Needed because a 64-bit host pointer does not fit the 32-bit LPARAM.
LPVOID LParamToPointer(LPARAM lParam);  // resolves a far-pointer token (a hook's MSG, WM_CREATE's record)

// USER: timers
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, FARPROC tmprc);
BOOL KillTimer(HWND hwnd, UINT idTimer);

// USER: input, focus, activation, cursor
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
void GetCursorPos(POINT* lppt);
void SetCursorPos(std::int16_t x, std::int16_t y);
HCURSOR SetCursor(HCURSOR hcur);

// USER: dialogs
std::int16_t DialogBox(HINSTANCE hinst, UINT idTemplate, HWND hwndOwner, FARPROC dlgprc);
// nResult becomes the return value of the DialogBox call that opened the dialog.
void EndDialog(HWND hwndDlg, std::int16_t nResult);
HWND GetDlgItem(HWND hwndDlg, std::int16_t idControl);
void CheckDlgButton(HWND hwndDlg, std::int16_t idButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hwndDlg, std::int16_t idButton);
std::int16_t GetDlgItemText(HWND hwndDlg, std::int16_t idControl, LPSTR lpsz, std::int16_t cbMax);
void SetDlgItemText(HWND hwndDlg, std::int16_t idControl, LPCSTR lpsz);
LRESULT SendDlgItemMessage(HWND hwndDlg, std::int16_t idControl, UINT uMsg, WPARAM wParam,
                           LPARAM lParam);
std::int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);
HMENU GetSystemMenu(HWND hwnd, BOOL fRevert);
BOOL EnableMenuItem(HMENU hmenu, UINT idEnableItem, UINT uEnable);

// USER: hooks, help, resources
FARPROC SetWindowsHook(std::int16_t idHook, FARPROC hkprc);
BOOL UnhookWindowsHook(std::int16_t idHook, FARPROC hkprc);
// lphhook points to the variable holding what SetWindowsHook returned, the next hook in the chain.
DWORD DefHookProc(std::int16_t code, WPARAM wParam, LPARAM lParam, FARPROC* lphhook);
BOOL WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData);
std::int16_t LoadString(HINSTANCE hinst, UINT idResource, LPSTR lpszBuffer, std::int16_t cbBuffer);

// The session's lock on Linux (drune --lock), beyond the old platform: the
// saver's prompt asks for the login password instead of the module's own.
// How the saver guards the session now: SLS_NONE without --lock (the
// module's own password, if any), SLS_GRACE while --lock-after lasts (input
// ends the saver without a password), SLS_LOCKED after (the login password).
constexpr std::int16_t SLS_NONE = 0;
constexpr std::int16_t SLS_GRACE = 1;
constexpr std::int16_t SLS_LOCKED = 2;
std::int16_t SessionLockState(void);
// Checks the text of the password field `idItem` of `hDlg` as the login
// password, and empties the field. Messages go on meanwhile (the saver keeps
// drawing); keys typed meanwhile are refused with the bell. TRUE when right.
BOOL CheckLoginPassword(HWND hDlg, std::int16_t idItem);
// Room for a login password in the prompt's field.
constexpr UINT LOGIN_PASSWORD_MAX = 511;
// Where the desktop keeps its own lock of the session (a desktop whose
// compositor lets no client lock it): asks it to lock the session and waits
// until it has, messages going on meanwhile (the saver keeps drawing; input
// is refused), paced by a timer of `hWnd`. TRUE once the session is locked;
// FALSE at once where there is no such lock or it failed before, and when it
// does not lock (the saver's own prompt guards from then on).
BOOL LockDesktopSession(HWND hWnd);

// GDI
HDC GetDC(HWND hwnd);
// Pairs with GetDC; a context from CreateCompatibleDC goes to DeleteDC instead.
std::int16_t ReleaseDC(HWND hwnd, HDC hdc);
HGDIOBJ GetStockObject(std::int16_t fnObject);
HBRUSH CreateSolidBrush(COLORREF clrref);
// Returns the object selected before. Keep it and select it back before deleting the new object or
// the context.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
BOOL DeleteObject(HGDIOBJ hgdiobj);
BOOL Rectangle(HDC hdc, std::int16_t nLeftRect, std::int16_t nTopRect, std::int16_t nRightRect,
               std::int16_t nBottomRect);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Pass the window's context, not a fresh memory context: that one holds a monochrome bitmap, and
// the result would be monochrome too.
HBITMAP CreateCompatibleBitmap(HDC hdc, std::int16_t nWidth, std::int16_t nHeight);
HBITMAP LoadBitmap(HINSTANCE hinst, UINT idBitmap);
std::int16_t GetObject(HGDIOBJ hgdiobj, std::int16_t cbBuffer, void* lpvObject);
BOOL BitBlt(HDC hdcDest, std::int16_t nXDest, std::int16_t nYDest, std::int16_t nWidth,
            std::int16_t nHeight, HDC hdcSrc, std::int16_t nXSrc, std::int16_t nYSrc, DWORD dwRop);
BOOL StretchBlt(HDC hdcDest, std::int16_t nXOriginDest, std::int16_t nYOriginDest,
                std::int16_t nWidthDest, std::int16_t nHeightDest, HDC hdcSrc,
                std::int16_t nXOriginSrc, std::int16_t nYOriginSrc, std::int16_t nWidthSrc,
                std::int16_t nHeightSrc, DWORD dwRop);
std::int16_t SetStretchBltMode(HDC hdc, std::int16_t fnStretchMode);
std::int16_t GetStretchBltMode(HDC hdc);
