// The host program: wires a backend, the platform and the module's WinMain.
#pragma once

#include <string>
#include <vector>

namespace drune::host {

// Runs drune with `args` (the arguments after the program name) and returns the
// exit status: the module's exit value, 3 when the host ended the run, 2 for a
// usage error.
int RunHost(const std::vector<std::string>& args);

}  // namespace drune::host
