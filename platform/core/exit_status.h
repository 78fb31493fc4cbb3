// The exit statuses of drune. A run the module ended exits with the module's
// own exit value (0 after the saver, 1 after the configuration); every other
// end is one of these. Backends end a run with them in their Stop events.
#pragma once

namespace drune::platform {

inline constexpr int kExitOk = 0;
// The idle watch could not watch for its signals (it never runs the module
// itself, so this 1 is never the configuration's).
inline constexpr int kExitNoSignalWatch = 1;
// A bad option, script or script line; one line on standard error says what.
inline constexpr int kExitUsage = 2;
// The host ended the run while the module still ran: the script ran out,
// --max-ms passed, the display asked twice to close the configuration.
inline constexpr int kExitHostEnded = 3;
// The display cannot be used: none there, no such window, the compositor
// refused the lock, or the connection to it was lost.
inline constexpr int kExitNoDisplay = 4;
// An output (screenshot, recording, trace, dump) could not be written in a
// run that otherwise ended normally.
inline constexpr int kExitOutputFailed = 5;

}  // namespace drune::platform
