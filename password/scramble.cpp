// The password scramble. Kept apart from the dialogs: it needs only the
// platform's AnsiUpper and lstrlen.
#include "password/password.h"

// Codes a step may produce: printable, but not '=', '[', ']' (they would
// break the settings file's lines), nor controls and the unassigned C1 range.
static BOOL IsAccepted(BYTE ch) {
  if (ch >= 33 && ch <= 126) return (ch != '=' && ch != '[' && ch != ']') ? TRUE : FALSE;
  if (ch == 145 || ch == 146) return TRUE;
  return ch >= 160 ? TRUE : FALSE;
}

std::int16_t TwiddleBits(LPSTR lpch, std::int16_t nKey) {
  BYTE t = static_cast<BYTE>(static_cast<BYTE>(*lpch) ^ (nKey & 0xFF));
  if (!IsAccepted(t)) return 0;
  *lpch = static_cast<char>(t);
  return 1;
}

static std::int16_t Code(char ch) { return static_cast<BYTE>(ch); }

void Encrypt(LPSTR lpsz) {
  std::int16_t n, j;
  char w;

  n = lstrlen(lpsz);
  if (n <= 0) return;

  // Forward pass: 0 .. n-1, each mixed with its scrambled left neighbour.
  for (j = 0; j < n; j++) {
    w = lpsz[j];
    TwiddleBits(&w, n);
    if (j == 0) {
      TwiddleBits(&w, PASSWORD_START_CHAR);
    } else {
      TwiddleBits(&w, j);
      TwiddleBits(&w, Code(lpsz[j - 1]));
    }
    lpsz[j] = w;
  }
  if (n < 2) return;

  // Backward pass: n-1 .. 0, each mixed with its scrambled right neighbour.
  for (j = static_cast<std::int16_t>(n - 1); j >= 0; j--) {
    w = lpsz[j];
    TwiddleBits(&w, n);
    if (j == n - 1) {
      TwiddleBits(&w, PASSWORD_START_CHAR);
    } else {
      TwiddleBits(&w, j);
      TwiddleBits(&w, Code(lpsz[j + 1]));
    }
    lpsz[j] = w;
  }
}

void ConvertString(LPSTR lpsz) {
  if (lpsz == nullptr) return;
  AnsiUpper(lpsz);
  Encrypt(lpsz);
}
