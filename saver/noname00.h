// The saver window's procedure and the configuration dialog: ScreenSaverProc,
// ScreenSaverConfigureDialog and RegisterDialogClasses are the framework's
// (shell/skeleton.h); the arrow control's procedure is exported beside them.
#pragma once

#include "drune/win16.h"
#include "shell/skeleton.h"

LRESULT ArrowControlProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);  // ordinal 3
