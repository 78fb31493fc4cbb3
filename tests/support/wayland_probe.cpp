/*
 * Starts the probe program as a child that writes to probe.out in this object's own temporary
 * directory, and answers questions by reading that file again from the start; waiting for a line
 * means polling it and marking in taken_ which lines were handed out.
 */
#include "support/wayland_probe.h"

#include <cstdio>

#include "support/process.h"

#ifndef DRUNE_WAYLAND_PROBE
#define DRUNE_WAYLAND_PROBE "drune_wayland_probe"
#endif

namespace drune::testing {

WaylandProbe::WaylandProbe(const std::vector<std::string>& env, const std::string& appId,
                           std::uint32_t colour, int width, int height,
                           const std::vector<std::string>& more) {
  char hex[8];
  // The mask drops the top byte and the padding keeps six digits: 0xff0000ff gives "0000ff", which
  // fits hex with its terminator.
  std::snprintf(hex, sizeof hex, "%06x", colour & 0xffffffu);
  std::vector<std::string> args{DRUNE_WAYLAND_PROBE, "--app-id=" + appId,
                                std::string("--colour=") + hex,
                                "--size=" + std::to_string(width) + "x" + std::to_string(height)};
  args.insert(args.end(), more.begin(), more.end());
  child_ = std::make_unique<Child>(args, env, dir_.Path() / "probe.out");
}

std::vector<std::string> WaylandProbe::Lines() const {
  return ReadLines(dir_.Path() / "probe.out");
}

std::string WaylandProbe::Output() const { return ReadFile(dir_.Path() / "probe.out"); }

std::string WaylandProbe::WaitForLine(const std::vector<std::string>& prefixes, Millis timeout) {
  std::string found;
  WaitUntil(
      [&] {
        const std::vector<std::string> lines = Lines();
        // Output is appended, so a line keeps its index between polls; entries added here start as
        // false.
        taken_.resize(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
          for (const std::string& prefix : prefixes)
            if (!taken_[i] && lines[i].rfind(prefix, 0) == 0) {
              taken_[i] = true;
              found = lines[i];
              return true;
            }
        return false;
      },
      timeout, Millis(10));
  return found;
}

}  // namespace drune::testing
