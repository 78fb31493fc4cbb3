/*
 * Gives a surface the role of a desktop window and turns the compositor's events into the owner's
 * two hooks. An xdg_toplevel configure only fills pending_; the xdg_surface configure after it
 * copies that to last_, keeps the serial and calls the hook. Acknowledge answers the serial later,
 * when the owner has a buffer to match. The listeners hold `this`, so the object must stay alive
 * while its events can be dispatched.
 */
#include "backends/wayland/toplevel.h"

#include <wayland-client.h>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace drune::platform {

XdgToplevel::XdgToplevel(xdg_wm_base* shell, zxdg_decoration_manager_v1* decorations,
                         wl_surface* surface, Hooks hooks)
    : hooks_(std::move(hooks)) {
  static const xdg_surface_listener kSurface = {
      [](void* d, xdg_surface*, std::uint32_t serial) {
        auto& t = *static_cast<XdgToplevel*>(d);
        // A newer configure replaces one not yet acknowledged: after serials 7 and 8, Acknowledge
        // sends only 8, which the protocol accepts for both.
        t.serial_ = serial;
        t.ackPending_ = true;
        t.configured_ = true;
        t.last_ = t.pending_;
        // Called last, so that a hook using Last() or Acknowledge() already sees this configure.
        if (t.hooks_.configured) t.hooks_.configured(t.last_);
      },
  };
  static const xdg_toplevel_listener kToplevel = {
      [](void* d, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
        auto& t = *static_cast<XdgToplevel*>(d);
        t.pending_.width = width;
        t.pending_.height = height;
        // Each event lists the full set of states, so a window that lost activation is known only
        // by the state's absence.
        t.pending_.activated = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
          if (state[i] == XDG_TOPLEVEL_STATE_ACTIVATED) t.pending_.activated = true;
      },
      [](void* d, xdg_toplevel*) {
        auto& t = *static_cast<XdgToplevel*>(d);
        if (t.hooks_.closed) t.hooks_.closed();
      },
      [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},  // configure_bounds (v4)
      [](void*, xdg_toplevel*, wl_array*) {},                   // wm_capabilities (v5)
  };
  static const zxdg_toplevel_decoration_v1_listener kDecoration = {
      [](void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {},
  };
  xdg_ = xdg_wm_base_get_xdg_surface(shell, surface);
  xdg_surface_add_listener(xdg_, &kSurface, this);
  toplevel_ = xdg_surface_get_toplevel(xdg_);
  xdg_toplevel_add_listener(toplevel_, &kToplevel, this);
  xdg_toplevel_set_app_id(toplevel_, "drune");
  if (decorations != nullptr) {
    // Our frame is drawn by the platform: the compositor adds none.
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations, toplevel_);
    zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecoration, this);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
  }
}

XdgToplevel::~XdgToplevel() {
  // The protocol wants this order: the decoration before its toplevel, and the toplevel before its
  // xdg_surface.
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  xdg_toplevel_destroy(toplevel_);
  xdg_surface_destroy(xdg_);
}

void XdgToplevel::SetTitle(const std::string& utf8) { xdg_toplevel_set_title(toplevel_, utf8.c_str()); }

void XdgToplevel::HoldSize(std::int32_t width, std::int32_t height) {
  // Both limits are double-buffered state and take effect at the surface's next commit.
  xdg_toplevel_set_min_size(toplevel_, width, height);
  xdg_toplevel_set_max_size(toplevel_, width, height);
}

void XdgToplevel::SetParent(const XdgToplevel* parent) {
  xdg_toplevel_set_parent(toplevel_, parent != nullptr ? parent->toplevel_ : nullptr);
}

void XdgToplevel::FullScreen(wl_output* output) { xdg_toplevel_set_fullscreen(toplevel_, output); }

void XdgToplevel::Move(wl_seat* seat, std::uint32_t serial) { xdg_toplevel_move(toplevel_, seat, serial); }

void XdgToplevel::Acknowledge() {
  // Without the flag, an owner drawing several buffers between configures would send the same
  // serial again.
  if (!ackPending_) return;
  xdg_surface_ack_configure(xdg_, serial_);
  ackPending_ = false;
}

}  // namespace drune::platform
