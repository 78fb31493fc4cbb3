#include <string>
#include <vector>

#include "host/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return drune::host::RunHost(args);
}
