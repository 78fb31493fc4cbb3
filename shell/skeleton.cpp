// Placeholder until the shell lands.
#include "drune/module.h"

std::int16_t WinMain(HINSTANCE, HINSTANCE, LPSTR, std::int16_t) { return 0; }
