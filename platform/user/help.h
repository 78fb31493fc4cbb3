// Help: no help engine comes with this system, so every request but quitting
// is declined (and traced).
#pragma once

#include <string_view>

#include "core/trace.h"
#include "drune/win16.h"

namespace drune::platform {

class Help {
 public:
  explicit Help(Trace& trace) : trace_(trace) {}
  BOOL WinHelp(HWND hwnd, std::string_view file, UINT command, DWORD data);

 private:
  Trace& trace_;
};

}  // namespace drune::platform
