// The load sequence: the texts, then the protection flag.
#include "shell/settings.h"
#include "shell/skeleton.h"

// Fills the shared buffers from the string table, then reads bPassword. The flag must come last
// because three of those texts are its section, key and file name. A missing key gives 0, no
// protection. Calling it again discards an unsaved change to the flag.
void LoadSettings() {
  LoadString(hMainInstance, IDS_APPNAME, szAppName, sizeof(szAppName));
  LoadString(hMainInstance, IDS_ISPASSWORD, szIsPassword, sizeof(szIsPassword));
  LoadString(hMainInstance, IDS_INIFILE, szIniFile, sizeof(szIniFile));
  LoadString(hMainInstance, IDS_SCREENSAVER, szScreenSaver, sizeof(szScreenSaver));
  LoadString(hMainInstance, IDS_PASSWORD, szPassword, sizeof(szPassword));
  LoadString(hMainInstance, IDS_DIFFERENTPW, szDifferentPW, sizeof(szDifferentPW));
  LoadString(hMainInstance, IDS_CHANGEPW, szChangePW, sizeof(szChangePW));
  LoadString(hMainInstance, IDS_BADOLDPW, szBadOldPW, sizeof(szBadOldPW));
  LoadString(hMainInstance, IDS_NOTSAVED, szNotSaved, sizeof(szNotSaved));
  bPassword = static_cast<BOOL>(GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile));
}
