// The text buffers at their sizes and the protection flag.
#include "shell/settings.h"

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
