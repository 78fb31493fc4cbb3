/*
 * Answers TRUE to HELP_QUIT and FALSE to other commands, tracing each request with its answer; the
 * window handle is ignored.
 */
#include "user/help.h"

#include <string>

namespace drune::platform {

BOOL Help::WinHelp(HWND, std::string_view file, UINT command, DWORD data) {
  const BOOL result = command == HELP_QUIT ? TRUE : FALSE;
  trace_.Event("help", "file=" + Trace::Quoted(file) + " command=" + std::to_string(command) +
                           " data=" + std::to_string(data) + " result=" + std::to_string(result));
  return result;
}

}  // namespace drune::platform
