#include <string>
#include <vector>

#include "host/host.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's standing exceptions for this program: SDL's console video
// driver asks D-Bus for the session and libdbus keeps its connection cache
// until the process ends, which it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const drune::host::RunEnd end = drune::host::RunHost(args);
  // Ended by a signal: everything written and released, die of it as its
  // default would have, so the parent's wait status names it.
  if (end.signal != 0) drune::host::DieOf(end.signal);
  return end.status;
}
