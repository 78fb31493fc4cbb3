// libdbus keeps a buffer of its connection to the end of the process (SDL
// opens the bus to hold off the desktop's own screen saver); not ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
