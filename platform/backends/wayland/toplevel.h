// A window of ours on the compositor's desktop (xdg-shell's xdg_toplevel)
// over a surface its owner keeps: the full-screen saver's window on an
// output, or a configuration window of its own size. Its title and app_id
// name the program (app_id `drune`, the desktop entry's, so docks show its
// icon); its frame is ours (client-side decoration where the compositor
// asks), and no keyboard-shortcut inhibitor is ever asked for.
//
// The compositor's configure is taken as a whole at its xdg_surface
// configure (its size in logical pixels, 0 for ours to choose; whether it is
// activated, the window system's activation) and acknowledged with the
// first buffer of that size (Acknowledge).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct wl_output;
struct wl_seat;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;

namespace drune::platform {

class XdgToplevel {
 public:
  struct Configure {
    std::int32_t width = 0;  // logical; 0: ours to choose
    std::int32_t height = 0;
    bool activated = false;
  };
  // The compositor's configure, as a whole; and its request to close the window.
  struct Hooks {
    std::function<void(const Configure&)> configured;
    std::function<void()> closed;
  };
  // Nothing is committed: the owner commits the surface (empty, to be
  // configured) once the window's title, size and parent are set.
  XdgToplevel(xdg_wm_base* shell, zxdg_decoration_manager_v1* decorations, wl_surface* surface,
              Hooks hooks);
  ~XdgToplevel();
  XdgToplevel(const XdgToplevel&) = delete;
  XdgToplevel& operator=(const XdgToplevel&) = delete;

  void SetTitle(const std::string& utf8);
  // The window keeps this logical size (least and greatest alike), so that a
  // tiling compositor floats it as a dialog.
  void HoldSize(std::int32_t width, std::int32_t height);
  // Shown over `parent`'s window, as its dialog.
  void SetParent(const XdgToplevel* parent);
  // Full screen on `output`.
  void FullScreen(wl_output* output);
  // The compositor moves the window with the pointer, from the press of `serial`.
  void Move(wl_seat* seat, std::uint32_t serial);

  bool Configured() const { return configured_; }
  const Configure& Last() const { return last_; }
  // Acknowledges the last configure, once; call with the first buffer of its size.
  void Acknowledge();

 private:
  Hooks hooks_;
  xdg_surface* xdg_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  Configure pending_;  // xdg_toplevel's, until its xdg_surface configure
  Configure last_;
  std::uint32_t serial_ = 0;
  bool ackPending_ = false;
  bool configured_ = false;
};

}  // namespace drune::platform
