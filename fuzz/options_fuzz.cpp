// The host's command line: arguments are the input split at NUL bytes.
// Whatever they hold, the parse ends with either options that make sense or a
// one-line message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/options.h"

using namespace drune::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  HostEnvironment env;
  if (!args.empty() && !args[0].empty() && args[0][0] == 'D') env.display = ":0";
  env.home = "/home/fuzz";
  ParsedOptions parsed = ParseHostOptions(args, env);
  if (!parsed.ok()) {
    if (parsed.error.rfind("drune: ", 0) != 0) std::abort();
    for (char c : parsed.error) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();  // one clean line
    }
    return 0;
  }
  const HostOptions& o = parsed.options;
  if (o.windir.empty()) std::abort();
  if (o.screen && (o.screen->width <= 0 || o.screen->height <= 0 ||
                   o.screen->width > kMaxScreenEdge || o.screen->height > kMaxScreenEdge)) {
    std::abort();
  }
  if (o.cursor && (o.cursor->x < 0 || o.cursor->y < 0)) std::abort();
  if ((o.script || o.maxMs) && o.backend != BackendKind::Headless) std::abort();
  return 0;
}
