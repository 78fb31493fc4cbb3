/*
 * Turns a pen function's name into a callable token, or 0 when nothing matches.
 */
#include "user/pen.h"

namespace drune::platform {

FARPROC PenExtension::GetProcAddress(HMODULE module, std::string_view name) {
  if (!present_ || module != kModule) return 0;
  for (const auto& [n, entry] : entries_)
    if (n == name) return procs_.Entry(entry);
  return 0;
}

}  // namespace drune::platform
