// The one screen on every output, under the lock or as the full-screen
// saver's windows: the outputs laid out (layout.h), the frames in shared
// memory with a buffer per output (shm_frames.h), and their presents. A show
// attaches the current frame on every output's surface (output_surface.h), damages what changed, asks for a frame callback and commits; the
// next show waits for the callbacks (frame_pacing.h), so at most one goes out
// a refresh, an output that stopped drawing holds up no other, and nothing
// else ever waits on the compositor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backends/present/frame_pacing.h"
#include "backends/present/presenter.h"
#include "backends/wayland/layout.h"
#include "backends/wayland/shm_frames.h"
#include "gfx/geometry.h"

struct wl_shm;
struct wl_surface;

namespace drune::platform {

class WaylandConnection;
class WaylandOutputs;
struct WaylandOutput;

class OutputScreen {
 public:
  OutputScreen(WaylandConnection& connection, WaylandOutputs& outputs,
             wl_shm* shm, std::function<std::uint32_t()> now);
  ~OutputScreen();
  OutputScreen(const OutputScreen&) = delete;
  OutputScreen& operator=(const OutputScreen&) = delete;

  // Frames for `next`, a layout of every output in their
  // order, which becomes the screen; false (nothing changed) and a one-line
  // reason when the frames cannot be had.
  bool Adopt(const ScreenLayout& next, std::string& error);
  // The frames go (their memory for new ones); nothing is drawn or shown
  // until the next Adopt.
  void Release();
  bool HasFrames() const { return frames_ != nullptr; }
  // An output removed: shows until the next layout do not reach it.
  void Drop(const WaylandOutput* output);

  const ScreenLayout& layout() const { return layout_; }
  std::size_t Outputs() const { return laidOut_.size(); }
  // Every output shows a frame of ours (its frame callback came).
  bool Shown() const;
  std::vector<Rect> Monitors() const;
  // Where a position on an output's surface stands on the screen, clamped to it.
  std::optional<Point> Place(wl_surface* surface, double x, double y) const;

  // The screen's frame target, the same across layouts.
  Presenter& presenter() { return presenter_; }

 private:
  friend class ScreenOutput;
  std::span<const FrameWait> Waits();
  bool Ready();
  std::optional<std::uint32_t> ReadyAt();
  void Show(std::span<const Rect> rects);
  void MakeWritable(std::span<const Rect> covered);
  void Acknowledge();

  WaylandConnection& connection_;
  WaylandOutputs& outputs_;
  wl_shm* shm_;
  std::function<std::uint32_t()> now_;
  ScreenLayout layout_;
  std::vector<WaylandOutput*> laidOut_;
  std::unique_ptr<ShmFrames> frames_;
  std::vector<FrameWait> waits_;  // each output's, reused
  Presenter presenter_;
};

}  // namespace drune::platform
