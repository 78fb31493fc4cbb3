// The API's text operations: lstrcmpi, lstrlen and AnsiUpper.
#include <algorithm>
#include <cstring>

#include "drune/win16.h"
#include "text/cp1252.h"

using drune::platform::CompareNoCase1252;
using drune::platform::UpperChar1252;

std::int16_t lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2) {
  int n = CompareNoCase1252(lpszString1 != nullptr ? lpszString1 : "",
                            lpszString2 != nullptr ? lpszString2 : "");
  return static_cast<std::int16_t>(n);
}

// Lengths beyond the 16-bit range are reported as 32767.
std::int16_t lstrlen(LPCSTR lpszString) {
  if (lpszString == nullptr) return 0;
  std::size_t n = std::strlen(lpszString);
  return static_cast<std::int16_t>(std::min<std::size_t>(n, 32767));
}

LPSTR AnsiUpper(LPSTR lpsz) {
  if (lpsz == nullptr) return lpsz;
  for (char* p = lpsz; *p != '\0'; ++p) *p = UpperChar1252(*p);
  return lpsz;
}

