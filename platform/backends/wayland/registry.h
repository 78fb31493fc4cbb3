// The compositor's globals as its registry announces them: the compositor
// (version 4), shared memory, xdg-output, the session lock manager, the
// desktop's shell (xdg_wm_base, answered when it pings) and its decoration
// manager are bound here; the first seat and every output go to their own records, and
// an output the compositor removes is handed back to be let go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct ext_session_lock_manager_v1;
struct wl_compositor;
struct wl_registry;
struct wl_shm;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;

namespace drune::platform {

class WaylandConnection;
class WaylandOutputs;
class WaylandSeat;
struct WaylandOutput;

class WaylandRegistry {
 public:
  struct Hooks {
    std::function<void(WaylandOutput&)> added;                   // a new output's record
    std::function<void(std::unique_ptr<WaylandOutput>)> removed;  // a removed one's, to let go
  };
  // Listens from now on; the globals arrive with the next round trip.
  WaylandRegistry(WaylandConnection& connection, WaylandOutputs& outputs, WaylandSeat& seat,
                  Hooks hooks);
  ~WaylandRegistry();
  WaylandRegistry(const WaylandRegistry&) = delete;
  WaylandRegistry& operator=(const WaylandRegistry&) = delete;

  wl_compositor* compositor() const { return compositor_; }
  wl_shm* shm() const { return shm_; }
  ext_session_lock_manager_v1* lockManager() const { return lockManager_; }
  xdg_wm_base* shell() const { return shell_; }
  zxdg_decoration_manager_v1* decorations() const { return decorations_; }

 private:
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* iface,
                     std::uint32_t version);
  static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

  WaylandOutputs& outputs_;
  WaylandSeat& seat_;
  Hooks hooks_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  ext_session_lock_manager_v1* lockManager_ = nullptr;
  xdg_wm_base* shell_ = nullptr;
  zxdg_decoration_manager_v1* decorations_ = nullptr;
};

}  // namespace drune::platform
