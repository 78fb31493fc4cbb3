/*
 * Opens an output's full-screen window, records the sizes its configures bring and answers them
 * later. Configure only notes the size and that an answer is due; Acknowledge sends it through the
 * window or the lock role, once for the latest configure.
 */
#include "backends/wayland/output_surface.h"

#include <wayland-client.h>

#include "ext-session-lock-v1-client-protocol.h"

namespace drune::platform {

OutputSurface::~OutputSurface() {
  // The window and the role are built on the surface, so they go before it.
  window.reset();
  if (role != nullptr) ext_session_lock_surface_v1_destroy(role);
  if (surface != nullptr) wl_surface_destroy(surface);
}

void OutputSurface::ShowFullScreen(wl_compositor* compositor, xdg_wm_base* shell,
                                   zxdg_decoration_manager_v1* decorations, wl_output* output,
                                   std::int32_t outputWidth, std::int32_t outputHeight) {
  surface = wl_compositor_create_surface(compositor);
  XdgToplevel::Hooks hooks;
  hooks.configured = [this, outputWidth, outputHeight](const XdgToplevel::Configure& c) {
    activated = c.activated;
    // A size of 0 leaves the choice to us: the output's, as announced.
    const bool given = c.width > 0 && c.height > 0;
    Configure(given ? c.width : outputWidth, given ? c.height : outputHeight);
  };
  hooks.closed = [this] { closeAsked = true; };
  window = std::make_unique<XdgToplevel>(shell, decorations, surface, std::move(hooks));
  window->SetTitle("Drune!");
  window->FullScreen(output);
  wl_surface_commit(surface);
}

void OutputSurface::Configure(std::int32_t w, std::int32_t h) {
  ackPending = true;
  // A configure that repeats the size still needs its acknowledgement, but asks for no new layout.
  // `changed` must be set by then; WaylandOutputs::Add does so.
  if (w != width || h != height) *changed = true;
  width = w;
  height = h;
}

void OutputSurface::Acknowledge() {
  if (!ackPending) return;
  if (window) window->Acknowledge();
  if (role != nullptr) ext_session_lock_surface_v1_ack_configure(role, configureSerial);
  ackPending = false;
}

}  // namespace drune::platform
