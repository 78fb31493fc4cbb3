/*
 * Keeps a record for each output and lets the Wayland listeners fill it in as events arrive. The
 * records sit behind unique_ptr because the listeners hold their addresses, which must not move
 * when the list grows. Records and their surfaces share the list's `changed` flag, and Layout
 * turns what is known at the moment into the places that LayOut arranges.
 */
#include "backends/wayland/outputs.h"

#include <wayland-client.h>

#include <algorithm>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace drune::platform {

WaylandOutput::~WaylandOutput() {
  if (xdg != nullptr) zxdg_output_v1_destroy(xdg);
  if (output != nullptr) wl_output_destroy(output);
}

// Each side is chosen on its own. Without xdg-output, a 3840 x 2160 mode at scale 2 announces 1920
// x 1080; a scale below 1 divides by 1.
Point WaylandOutput::Announced() const {
  return {announcedWidth > 0 ? announcedWidth : modeWidth / std::max(1, scale),
          announcedHeight > 0 ? announcedHeight : modeHeight / std::max(1, scale)};
}

void WaylandOutputs::Add(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
  static const wl_output_listener kOutput = {
      [](void* d, wl_output*, std::int32_t x, std::int32_t y, std::int32_t mmWidth,
         std::int32_t mmHeight, std::int32_t, const char*, const char*, std::int32_t) {
        auto& o = *static_cast<WaylandOutput*>(d);
        o.geometry = {x, y};
        o.physicalWidth = mmWidth;
        o.physicalHeight = mmHeight;
      },
      [](void* d, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t) {
        // A compositor may list modes that are not in use; only the current one counts.
        if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
        static_cast<WaylandOutput*>(d)->modeWidth = w;
        static_cast<WaylandOutput*>(d)->modeHeight = h;
      },
      [](void* d, wl_output*) { *static_cast<WaylandOutput*>(d)->changed = true; },
      [](void* d, wl_output*, std::int32_t f) {
        static_cast<WaylandOutput*>(d)->scale = std::max(1, f);
      },
      [](void*, wl_output*, const char*) {},
      [](void*, wl_output*, const char*) {},
  };
  auto o = std::make_unique<WaylandOutput>();
  o->name = name;
  // Both pointers lead to the list's own flag, so a new mode or position and a new surface size
  // are noticed in the same place. The list must therefore stay where it is while records live.
  o->changed = &changed;
  o->surface.changed = &changed;
  // Bound at version 3 at most, so the name and description events, which version 4 added, do not
  // come and their handlers stay empty.
  o->output = static_cast<wl_output*>(
      wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 3u)));
  wl_output_add_listener(o->output, &kOutput, o.get());
  Watch(*o);
  outputs_.push_back(std::move(o));
  changed = true;
}

// The manager may be announced before or after the outputs: those already there are watched here,
// later ones by Add.
void WaylandOutputs::UseXdg(zxdg_output_manager_v1* manager) {
  xdg_ = manager;
  for (auto& o : outputs_) Watch(*o);
}

void WaylandOutputs::Watch(WaylandOutput& o) {
  static const zxdg_output_v1_listener kXdg = {
      [](void* d, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto& out = *static_cast<WaylandOutput*>(d);
        out.logical = {x, y};
        out.hasLogical = true;
        *out.changed = true;
      },
      [](void* d, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
        static_cast<WaylandOutput*>(d)->announcedWidth = w;
        static_cast<WaylandOutput*>(d)->announcedHeight = h;
      },
      [](void*, zxdg_output_v1*) {},
      [](void*, zxdg_output_v1*, const char*) {},
      [](void*, zxdg_output_v1*, const char*) {},
  };
  // Nothing to do until the manager is known, and an output that already has its xdg-output keeps
  // it, so calling this again is harmless.
  if (xdg_ == nullptr || o.xdg != nullptr) return;
  o.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_, o.output);
  zxdg_output_v1_add_listener(o.xdg, &kXdg, &o);
}

std::unique_ptr<WaylandOutput> WaylandOutputs::Remove(std::uint32_t name) {
  auto it = std::find_if(outputs_.begin(), outputs_.end(),
                         [name](const auto& o) { return o->name == name; });
  if (it == outputs_.end()) return nullptr;
  // Moved out before the erase, so that the record and its surface live on until the caller lets
  // them go.
  std::unique_ptr<WaylandOutput> gone = std::move(*it);
  outputs_.erase(it);
  changed = true;
  return gone;
}

WaylandOutput* WaylandOutputs::OfSurface(wl_surface* surface) const {
  // An output whose surface is not made yet holds null too, and would otherwise match.
  if (surface == nullptr) return nullptr;
  for (const auto& o : outputs_)
    if (o->surface.surface == surface) return o.get();
  return nullptr;
}

bool WaylandOutputs::AllConfigured() const {
  // all_of is true of an empty list, and no outputs must not count as configured.
  if (outputs_.empty()) return false;
  return std::all_of(outputs_.begin(), outputs_.end(),
                     [](const auto& o) { return o->surface.width > 0 && o->surface.height > 0; });
}

ScreenLayout WaylandOutputs::Layout(bool announced) const {
  std::vector<OutputPlace> places;
  for (const auto& o : outputs_) {
    // xdg-output's position wins once it has come. The surface's size is 0 until its configure,
    // which is why `announced` replaces both sides.
    OutputPlace p{o->hasLogical ? o->logical : o->geometry, o->surface.width, o->surface.height, o->scale};
    if (announced) {
      p.width = o->Announced().x;
      p.height = o->Announced().y;
    }
    places.push_back(p);
  }
  return LayOut(places);
}

}  // namespace drune::platform
