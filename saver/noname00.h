// The saver window's procedure and the configuration dialog.
#pragma once

#include "drune/win16.h"

LRESULT ScreenSaverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);  // ordinal 1
BOOL ScreenSaverConfigureDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);  // ordinal 2
LRESULT ArrowControlProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);  // ordinal 3
BOOL RegisterDialogClasses(HINSTANCE hInst);
