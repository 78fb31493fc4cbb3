// Password protection: the stored form of a password and the three dialogs.
#pragma once

#include "drune/win16.h"

// The key of the first character each scramble pass visits. Stored
// passwords depend on it: never change it.
constexpr char PASSWORD_START_CHAR = 'D';

// Passwords have at most 20 characters; buffers hold 21 with the terminator.
constexpr std::int16_t PASSWORD_MAX = 20;

// The stored form, in place: AnsiUpper, then Encrypt.
void ConvertString(LPSTR lpsz);
// The scramble alone, in place; length and terminator stay.
void Encrypt(LPSTR lpsz);
// One step: *lpch ^= (nKey & 0xFF) when the result is in the accepted set.
// Returns 1 when the character changed, 0 otherwise.
std::int16_t TwiddleBits(LPSTR lpch, std::int16_t nKey);

BOOL DlgChangePassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);   // ordinal 4
BOOL DlgGetPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);      // ordinal 5
BOOL DlgInvalidPassword(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);  // ordinal 6

// Change-password dialog state.
extern char szStoredPW[21];
extern HWND hOldPW, hNewPW, hRetypePW;
extern HWND hOldPWLabel, hNewPWLabel, hRetypePWLabel;
extern HWND hOK;
extern std::int16_t bHelpOpened;

// Prompt and notice state.
extern std::int16_t bInvalidPWShowing;
extern std::int16_t bInvalidPWClosing;
extern FARPROC lpInvalidPWProc;
