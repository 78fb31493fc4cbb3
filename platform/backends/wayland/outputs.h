// The compositor's outputs as it describes them. Each wl_output gets a record
// at once, in the registry's order (the first is the primary monitor): its
// position and scale, xdg-output's logical position and size where the
// compositor offers xdg-output, and its current mode. A record goes when the
// compositor removes the output. Whatever would move the layout marks the
// list changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "backends/wayland/layout.h"
#include "backends/wayland/output_surface.h"
#include "gfx/geometry.h"

struct wl_output;
struct wl_registry;
struct wl_surface;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace drune::platform {

struct WaylandOutput {
  WaylandOutput() = default;
  ~WaylandOutput();
  WaylandOutput(const WaylandOutput&) = delete;
  WaylandOutput& operator=(const WaylandOutput&) = delete;

  std::uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  std::int32_t scale = 1;
  Point logical{};  // xdg-output's position
  bool hasLogical = false;
  Point geometry{};  // wl_output's, for a compositor without xdg-output
  // Its size before its surface is configured: xdg-output's logical size,
  // else the mode over the scale.
  std::int32_t announcedWidth = 0;
  std::int32_t announcedHeight = 0;
  std::int32_t modeWidth = 0;
  std::int32_t modeHeight = 0;
  // The announced size, logical pixels.
  Point Announced() const;

  std::int32_t physicalWidth = 0;  // millimetres, as the compositor says (0 or less: unknown)
  std::int32_t physicalHeight = 0;

  OutputSurface surface;  // its surface of ours: the lock's, or the full-screen saver's

  // Its place in the platform's layout, once laid out: its index among the
  // laid-out outputs (the frames' piece) and its rectangle, screen pixels.
  std::optional<std::size_t> piece;
  Rect rect;

  bool* changed = nullptr;  // the list's flag
};

class WaylandOutputs {
 public:
  // A record for a wl_output the registry announced.
  void Add(wl_registry* registry, std::uint32_t name, std::uint32_t version);
  // xdg-output for every output, those there and those to come.
  void UseXdg(zxdg_output_manager_v1* manager);
  // The record of a removed output, taken out of the list (null when the
  // name is not an output's); the caller drops what points at it.
  std::unique_ptr<WaylandOutput> Remove(std::uint32_t name);

  const std::vector<std::unique_ptr<WaylandOutput>>& all() const { return outputs_; }
  bool empty() const { return outputs_.empty(); }
  WaylandOutput* OfSurface(wl_surface* surface) const;

  // Every output's surface has a size.
  bool AllConfigured() const;
  // The outputs laid out at their surfaces' sizes, or, before those are
  // configured, at the sizes the outputs announce.
  ScreenLayout Layout(bool announced = false) const;

  // The outputs differ from the layout the platform has.
  bool changed = false;

 private:
  void Watch(WaylandOutput& o);
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  zxdg_output_manager_v1* xdg_ = nullptr;  // the registry's, not owned
};

}  // namespace drune::platform
