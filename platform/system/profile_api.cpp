// The settings-file operations of the API face, served by the platform's store.
#include "drune/win16.h"
#include "system/platform.h"

using drune::platform::Platform;

// Arguments reach the store unchanged, so its rules for null names and absent entries apply to
// callers directly. Current() aborts when no platform is alive, so these calls work only during
// its lifetime.
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, std::int16_t nDefault,
                          LPCSTR lpszFilename) {
  return Platform::Current().profile().GetPrivateProfileInt(lpszSection, lpszEntry, nDefault,
                                                            lpszFilename);
}

// The buffer size is a signed 16-bit count, so a caller can offer at most 32767 bytes.
std::int16_t GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault,
                                     LPSTR lpszReturnBuffer, std::int16_t cbReturnBuffer,
                                     LPCSTR lpszFilename) {
  return Platform::Current().profile().GetPrivateProfileString(
      lpszSection, lpszEntry, lpszDefault, lpszReturnBuffer, cbReturnBuffer, lpszFilename);
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString,
                               LPCSTR lpszFilename) {
  return Platform::Current().profile().WritePrivateProfileString(lpszSection, lpszEntry,
                                                                 lpszString, lpszFilename);
}
