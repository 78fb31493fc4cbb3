/*
 * Binds the compositor's globals as they are announced and passes seats and outputs on to their
 * own keepers. The constructor only subscribes: Global runs later, while events are dispatched, so
 * the bound pointers stay null until then, and for good where the compositor lacks the interface.
 * Removal is followed up for outputs alone.
 */
#include "backends/wayland/registry.h"

#include <wayland-client.h>

#include <algorithm>
#include <string_view>

#include "backends/wayland/connection.h"
#include "ext-session-lock-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include "backends/wayland/outputs.h"
#include "backends/wayland/seat.h"

namespace drune::platform {

namespace {

template <class T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* iface,
        std::uint32_t offered, std::uint32_t wanted) {
  // Asking for more than is offered is a protocol error, and more than is wanted could bring
  // events the listeners have no handler for. Offered 6 and wanted 5 binds 5; offered 2 binds 2.
  return static_cast<T*>(wl_registry_bind(registry, name, iface, std::min(offered, wanted)));
}

// A global announced again takes the place of the one bound before.
template <class T>
void Replace(T*& kept, T* bound, void (*destroy)(T*)) {
  if (kept != nullptr) destroy(kept);
  kept = bound;
}

}  // namespace

WaylandRegistry::WaylandRegistry(WaylandConnection& connection, WaylandOutputs& outputs,
                                 WaylandSeat& seat, Hooks hooks)
    : outputs_(outputs), seat_(seat), hooks_(std::move(hooks)) {
  // Static because libwayland keeps the pointer to the listener, not a copy of it.
  static const wl_registry_listener kRegistry = {&WaylandRegistry::Global,
                                                 &WaylandRegistry::GlobalRemove};
  registry_ = wl_display_get_registry(connection.display());
  wl_registry_add_listener(registry_, &kRegistry, this);
}

WaylandRegistry::~WaylandRegistry() {
  // Destroying the registry does not destroy what was bound through it, so each proxy goes by
  // itself. The connection must still be open here.
  if (decorations_ != nullptr) zxdg_decoration_manager_v1_destroy(decorations_);
  if (shell_ != nullptr) xdg_wm_base_destroy(shell_);
  if (lockManager_ != nullptr) ext_session_lock_manager_v1_destroy(lockManager_);
  if (xdgOutputs_ != nullptr) zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  wl_registry_destroy(registry_);
}

void WaylandRegistry::Global(void* data, wl_registry* r, std::uint32_t name, const char* iface,
                             std::uint32_t version) {
  auto& s = *static_cast<WaylandRegistry*>(data);
  // A string_view, so that the comparisons below are of the text and not of the pointers.
  const std::string_view i(iface);
  if (i == wl_compositor_interface.name) {
    // An older compositor global is left unbound, so compositor() stays null.
    if (version >= 4)
      Replace(s.compositor_, Bind<wl_compositor>(r, name, &wl_compositor_interface, version, 4),
              wl_compositor_destroy);
  } else if (i == wl_shm_interface.name) {
    Replace(s.shm_, Bind<wl_shm>(r, name, &wl_shm_interface, version, 1), wl_shm_destroy);
  } else if (i == zxdg_output_manager_v1_interface.name) {
    Replace(s.xdgOutputs_,
            Bind<zxdg_output_manager_v1>(r, name, &zxdg_output_manager_v1_interface, version, 3),
            zxdg_output_manager_v1_destroy);
    // After the replacement, so that outputs announced earlier are watched through the new
    // manager.
    s.outputs_.UseXdg(s.xdgOutputs_);
  } else if (i == ext_session_lock_manager_v1_interface.name) {
    Replace(s.lockManager_,
            Bind<ext_session_lock_manager_v1>(r, name, &ext_session_lock_manager_v1_interface,
                                               version, 1),
            ext_session_lock_manager_v1_destroy);
  } else if (i == xdg_wm_base_interface.name) {
    // A shell whose pings go unanswered may take the client for hung.
    static const xdg_wm_base_listener kPing = {
        [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); },
    };
    Replace(s.shell_, Bind<xdg_wm_base>(r, name, &xdg_wm_base_interface, version, 5),
            xdg_wm_base_destroy);
    // The listener belongs to the proxy, so a shell that replaced another needs it again.
    xdg_wm_base_add_listener(s.shell_, &kPing, nullptr);
  } else if (i == zxdg_decoration_manager_v1_interface.name) {
    Replace(s.decorations_,
            Bind<zxdg_decoration_manager_v1>(r, name, &zxdg_decoration_manager_v1_interface,
                                             version, 1),
            zxdg_decoration_manager_v1_destroy);
  } else if (i == wl_seat_interface.name) {
    s.seat_.Bind(r, name, version);
  } else if (i == wl_output_interface.name) {
    s.outputs_.Add(r, name, version);
    // Add appends exactly one record, so the last is the new one. Its mode, scale and position
    // have not arrived yet; the hook sees the defaults.
    if (s.hooks_.added) s.hooks_.added(*s.outputs_.all().back());
  }
}

void WaylandRegistry::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto& s = *static_cast<WaylandRegistry*>(data);
  // The name may be that of any global; Remove gives null for one that is not an output. Without a
  // hook the record is destroyed right here.
  if (std::unique_ptr<WaylandOutput> gone = s.outputs_.Remove(name); gone && s.hooks_.removed)
    s.hooks_.removed(std::move(gone));
}

}  // namespace drune::platform
