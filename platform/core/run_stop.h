// The end of a run that the host decided while the module still runs: raised
// by the platform when its backend reports Stop (or the display is closed a
// second time), it unwinds the module back to the host, which exits with
// `status`.
#pragma once

namespace drune::platform {

struct RunStopped {
  int status;
};

}  // namespace drune::platform
