// The end of a run that the host decided while the module still runs: raised
// by the platform when its backend reports Stop (or the display is closed a
// second time), it unwinds the module back to the host, which exits with
// `status`, or, when an end signal stopped the run, dies of `signal` once its
// outputs are written.
#pragma once

namespace drune::platform {

struct RunStopped {
  int status;
  int signal = 0;       // the end signal (SIGTERM, SIGINT, SIGHUP) behind the Stop; 0: none
  bool opened = false;  // the session's own unlock let the saver go, as its password would
};

}  // namespace drune::platform
