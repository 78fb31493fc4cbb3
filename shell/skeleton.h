// The saver shell, the framework a screen saver plugs into: entry, run
// modes, the saver window's default behaviour and the F1 help filter.
#pragma once

#include "drune/win16.h"

// ---------------------------------------------------------------- what the framework provides
extern HINSTANCE hMainInstance;
extern HWND hMainWindow;  // 0 during WM_CREATE and in configuration mode

extern UINT MyHelpMessage;                // registered under szAppName; 0 when that failed
extern FARPROC fpMessageFilter;           // procedure instance of the help filter
extern FARPROC _fnNextMsgFilterHookFunc;  // previous message-filter hook

extern BOOL bMouseOriginSet;
extern BOOL bClosing;
extern POINT ptMouseOrigin;

// WinMain is declared in drune/module.h.
BOOL AppInit(HINSTANCE hInst, HINSTANCE hPrevInst, std::int16_t nCmdShow, LPSTR lpszCmdLine);
BOOL DoConfigureDialog(HINSTANCE hInst, BOOL bOwned);
// What the saver window does with the messages ScreenSaverProc leaves alone.
LRESULT DefScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL fnGetPassword(HWND hWnd);
LRESULT HelpMessageFilterHookFunction(std::int16_t nCode, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------- what a saver must provide
LRESULT ScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);         // ordinal 1
BOOL ScreenSaverConfigureDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);  // ordinal 2
BOOL RegisterDialogClasses(HINSTANCE hInst);
// The password prompt the close gate runs.
BOOL DlgGetPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);  // ordinal 5
