// The probe client (drune_wayland_probe, probe_client.cpp) on a compositor:
// a toplevel of one colour that reports what reaches it, one line a thing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace drune::testing {

class WaylandProbe {
 public:
  // Runs the probe with this environment (a fixture's Environment()), and
  // more of its arguments (--inhibit-idle).
  WaylandProbe(const std::vector<std::string>& env, const std::string& appId, std::uint32_t colour,
               int width = 320, int height = 240, const std::vector<std::string>& more = {});
  WaylandProbe(const WaylandProbe&) = delete;
  WaylandProbe& operator=(const WaylandProbe&) = delete;

  bool Started() const { return child_->Started(); }
  pid_t Pid() const { return child_->Pid(); }
  Child& Process() { return *child_; }
  std::vector<std::string> Lines() const;  // what it printed so far
  std::string Output() const;              // the same as one text, for messages
  // Waits until a line starts with one of the prefixes; the first such line
  // that no earlier wait returned (so one event is not found twice), or empty.
  std::string WaitForLine(const std::vector<std::string>& prefixes, Millis timeout);
  std::string WaitForLine(const std::string& prefix, Millis timeout) {
    return WaitForLine(std::vector<std::string>{prefix}, timeout);
  }

 private:
  TempDir dir_;
  std::unique_ptr<Child> child_;
  std::vector<bool> taken_;  // by line
};

}  // namespace drune::testing
