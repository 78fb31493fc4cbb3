// The headless backend: no display, a virtual clock that moves only while the
// script waits, and the script runner that turns script lines into input.
//
// The platform calls Wait(deadline) whenever it has nothing left to do. The
// backend then hands out queued input first; while a script `wait` runs it
// moves the clock to the next timer deadline or the end of the wait; otherwise
// it executes script lines until one produces input or starts a wait. The run
// ends (a Stop event) when the script runs out, when --max-ms passes, when a script
// line is bad, or when nothing could ever happen again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/script.h"
#include "core/backend.h"

namespace drune::platform {

// What the script runner asks of the host.
struct HeadlessCallbacks {
  std::function<Point()> cursor;                         // the platform's cursor now;
                                                         // unset: the backend's own record
  std::function<void(const std::string& file)> shot;     // `shot FILE`
  std::function<void()> dump;                            // `dump`
  std::function<void(const std::string& text)> echo;     // unset: a line on standard output
  std::function<void(const std::string& message)> error; // a bad script line, "script line N: ...";
                                                         // unset: "drune: " + message on stderr
};

struct HeadlessConfig {
  int width = 640;
  int height = 480;
  // The next script command, nothing at its end; may throw script::ScriptError.
  // Unset: no script.
  std::function<std::optional<script::Command>()> script;
  std::optional<std::uint32_t> maxMs;
  std::optional<Point> cursor;  // where the backend's own cursor record starts (default: centre)
};

class HeadlessBackend : public Backend, public FrameTarget {
 public:
  HeadlessBackend(HeadlessConfig config, HeadlessCallbacks callbacks);

  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }
  std::uint32_t Now() const override { return now_; }
  std::optional<InputEvent> Wait(std::optional<std::uint32_t> deadline) override;
  // Every present counts as shown at once.
  // The screen's pixels are the Screen's own; a present only counts.
  FrameTarget& Frames() override { return *this; }
  void Present(const Surface&, std::span<const Rect>) override { ++presents_; }
  std::uint64_t Presents() const override { return presents_; }
  void ShowCursor(bool shown) override { cursorShown_ = shown; }
  void GrabInput(bool) override {}
  void WarpCursor(int x, int y) override { cursor_ = Clamp({x, y}); }

  bool CursorShown() const { return cursorShown_; }

 private:
  enum class Command { Ran, End, Bad };
  // Runs the next script command.
  Command RunNextCommand();
  void Execute(const script::Command& command);
  // Moves the clock to `target`; false past --max-ms.
  bool Advance(std::uint32_t target);
  // The run ends at --max-ms.
  InputEvent StopAtLimit();
  void Queue(InputEvent::Kind kind, Point at, int button = 0);
  Point Cursor() const;
  Point Clamp(Point p) const;

  int width_;
  int height_;
  std::function<std::optional<script::Command>()> script_;
  std::optional<std::uint32_t> maxMs_;
  HeadlessCallbacks callbacks_;

  std::uint32_t now_ = 0;
  std::optional<std::uint32_t> waitEnd_;  // a script `wait` in progress
  std::vector<InputEvent> queue_;          // handed out from head_; storage kept
  std::size_t head_ = 0;
  std::optional<int> pendingRelease_;     // a click's release, queued after its press
  Point cursor_;
  bool cursorShown_ = true;
  std::uint64_t presents_ = 0;
};

}  // namespace drune::platform
