// The module's texts, loaded from the string table, and the protection flag:
// shared by the framework and the saver's parts. The buffers live here; the
// load sequence that fills them is the saver's (saver/settings.cpp).
#pragma once

#include "drune/win16.h"

// String table ids.
constexpr UINT IDS_ISPASSWORD = 1000;   // "PWProtected"
constexpr UINT IDS_INIFILE = 1001;      // "CONTROL.INI"
constexpr UINT IDS_SCREENSAVER = 1002;  // "ScreenSaver.Drune!"
constexpr UINT IDS_PASSWORD = 1003;     // "Password"
constexpr UINT IDS_DIFFERENTPW = 1004;
constexpr UINT IDS_CHANGEPW = 1005;     // no entry: the caption stays empty
constexpr UINT IDS_BADOLDPW = 1006;
constexpr UINT IDS_APPNAME = 1007;      // "ScreenSaver.Drune!"
constexpr UINT IDS_NOTSAVED = 1008;     // "The settings could not be saved."

// Sizes count the terminator; a loaded text is cut to size - 1.
extern char szAppName[40];
extern char szIsPassword[22];
extern char szIniFile[13];
extern char szScreenSaver[22];
extern char szPassword[16];
extern char szDifferentPW[255];
extern char szChangePW[30];
extern char szBadOldPW[255];
extern char szName[40];          // never filled
extern char szHelpFile[13];      // never filled
extern char szNoHelpMemory[255]; // never filled
extern char szNotSaved[255];

extern BOOL bPassword;  // the running copy of "PWProtected"

// The load sequence: the texts, then bPassword from the settings file.
void LoadSettings();
