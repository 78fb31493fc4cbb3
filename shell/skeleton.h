// The saver shell: entry, run modes, the saver window's default behaviour
// and the F1 help filter.
#pragma once

#include "drune/win16.h"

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
LRESULT DefScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL fnGetPassword(HWND hWnd);
LRESULT HelpMessageFilterHookFunction(std::int16_t nCode, WPARAM wParam, LPARAM lParam);
