// Text buffers and the load sequence.
#include "saver/settings.h"

#include "shell/skeleton.h"

char szAppName[40];
char szIsPassword[22];
char szIniFile[13];
char szScreenSaver[22];
char szPassword[16];
char szDifferentPW[255];
char szChangePW[30];
char szBadOldPW[255];
char szName[40];
char szHelpFile[13];
char szNoHelpMemory[255];
char szNotSaved[255];

BOOL bPassword = 0;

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
