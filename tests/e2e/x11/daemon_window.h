// The saver daemon's side for the end-to-end tests: a plain window at 0,0 of
// the given size on a private X server (drune_x_client host), for the saver
// to draw in as a daemon's window.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "support/xvfb.h"

namespace drune::testing {

struct DaemonWindow {
  DaemonWindow(const Xvfb& x, const std::filesystem::path& dir, const std::string& size)
      : ready(dir / "host.txt"),
        client({DRUNE_X_CLIENT, "host", ready.string(), size}, {"DISPLAY=" + x.Display()}) {
    for (int i = 0; i < 100 && id == 0; ++i) {
      std::istringstream in(ReadFile(ready));
      std::string word;
      if (in >> word >> id && word == "ready") break;
      id = 0;
      std::this_thread::sleep_for(Millis(50));
    }
  }
  std::filesystem::path ready;
  Child client;
  unsigned long id = 0;  // 0: it did not come up
};

}  // namespace drune::testing
