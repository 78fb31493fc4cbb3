// The window tree: window handles and records, parents and children, the
// z-order of top-level windows, visibility, hit testing, and each window's
// visible region, cached until the stacking, a visibility or a geometry changes.
//
// Coordinates are the platform's: the primary monitor's top-left is 0,0, and
// the desktop (every monitor) may reach to the left of it or above it. The
// screen's pixels (the Screen, GDI's targets) start at the desktop's top-left.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gdi/window_geometry.h"
#include "look/frame.h"
#include "user/handle_pool.h"
#include "user/window.h"

namespace drune::platform {

// The desktop and the primary monitor in the platform's coordinates, from the
// screen's pixels and the backend's monitors (primary first; none: one).
struct DesktopLayout {
  Rect desktop;
  Rect primary;
  static DesktopLayout Of(const Rect& pixels, const std::vector<Rect>& monitors);
};

class WindowTree final : public WindowGeometry {
 public:
  // `desktop`: every monitor together; `primary`: the primary monitor, at 0,0.
  // `frames`: the frame metrics of the screen's density.
  WindowTree(Rect desktop, Rect primary, const look::FrameMetrics& frames);
  WindowTree(const WindowTree&) = delete;
  WindowTree& operator=(const WindowTree&) = delete;

  // The desktop: every monitor.
  const Rect& Screen() const { return screen_; }
  // The screen changed size.
  void SetScreen(const DesktopLayout& layout);
  // The primary monitor: what the module knows as the screen (GetSystemMetrics).
  const Rect& Primary() const { return primary_; }
  // The screen pixel a point or rectangle of the platform's falls on, and back.
  Point ToPixels(Point p) const { return {p.x + SurfaceOffset().x, p.y + SurfaceOffset().y}; }
  Rect ToPixels(const Rect& r) const { return r.Offset(SurfaceOffset().x, SurfaceOffset().y); }
  Point FromPixels(Point p) const { return {p.x - SurfaceOffset().x, p.y - SurfaceOffset().y}; }
  const look::FrameMetrics& Frames() const { return frames_; }

  Window* Find(HWND hwnd);
  const Window* Find(HWND hwnd) const;
  WindowRef Ref(HWND hwnd) const { return WindowRef(*this, hwnd); }

  // A new record of class `cls`, not yet in the tree; null when every handle
  // is a live window's.
  Window* Add(const WindowClass& cls, DWORD style, const Rect& rect);
  // Puts a child under its parent (last), or a top-level window on top of its band.
  void Link(Window& w, HWND parent);
  // Takes the window out of its parent's children or the z-order.
  void Unlink(Window& w);
  // Forgets the record; its children must be gone already.
  void Erase(HWND hwnd);

  void SetStyle(Window& w, DWORD style);
  // Moves the window to `rect`; its children move with it.
  void SetRect(Window& w, const Rect& rect);

  // Top-level windows, top first: topmost windows (and windows owned by them)
  // above the rest, owned windows above their owner.
  const std::vector<HWND>& ZOrder() const { return zorder_; }
  void Raise(HWND hwnd);

  HWND TopLevelOf(HWND hwnd) const;
  // It and all its parents are visible.
  bool IsVisible(const Window& w) const;
  Rect ClientRect(const Window& w) const;  // the platform's coordinates
  // The deepest visible, enabled window under `p`.
  HWND WindowAt(Point p) const;
  // WindowGeometry: the origin and the visible part in screen pixels.
  const Region* Visible(std::uint16_t hwnd, bool whole, Point& origin) override;

 private:
  // Add to a point of the platform's to get the screen pixel it falls on.
  Point SurfaceOffset() const { return {-screen_.left, -screen_.top}; }
  void Changed() { ++generation_; }
  // The visible part of the client area (or the whole window), in screen pixels.
  const Region& VisibleRegion(const Window& w, bool whole);

  Rect screen_;
  Rect primary_;
  look::FrameMetrics frames_;
  std::unordered_map<HWND, std::unique_ptr<Window>> windows_;
  std::vector<HWND> zorder_;
  // Even handles below the icon and GDI handle ranges.
  HandlePool handles_{0x0012, 2, 0x2FF0};
  std::uint64_t serials_ = 0;
  std::uint64_t generation_ = 1;
};

}  // namespace drune::platform
