// The task's next message: posted messages, the quit message, input already
// waiting, WM_PAINT for the first window needing paint, a due WM_TIMER, a
// caret blink; only when none of these waits is the screen presented and the
// backend asked to wait until the next deadline. So WM_PAINT and WM_TIMER are
// made up only when nothing else waits, and busy timers never starve input.
// While the display shows nothing (FrameTarget::Dark) the timer clock stands
// still: no timer or blink is due and the wait has no deadline of theirs;
// input asks the display again, and ends the dark where it shows again.
#pragma once

#include <cstdint>
#include <optional>

#include "core/backend.h"
#include "core/screen.h"
#include "drune/win16.h"
#include "user/caret.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/display_changes.h"
#include "user/timer_clock.h"
#include "user/timers.h"

namespace drune::platform {

// Work on the run's clock that is no message (a recording's frames): the pump
// wakes for Due() as for a timer and, once it has come and nothing else waits,
// calls Run() with the time, after the screen is presented.
class ClockHook {
 public:
  virtual ~ClockHook() = default;
  virtual std::optional<std::uint32_t> Due() const = 0;
  virtual void Run(std::uint32_t now) = 0;
};

class MessagePump {
 public:
  MessagePump(MessageQueue& queue, InputRouter& input, DisplayChanges& display,
              Painting& painting, TimerClock& clock, Timers& timers, Caret& caret, Screen& screen,
              Backend& backend);

  // May run module code (input handling sends messages).
  void Next(MSG& msg);
  // TranslateMessage: a key's character as WM_CHAR (or WM_SYSCHAR) ahead of the queue.
  bool Translate(const MSG& msg);
  LRESULT Dispatch(const MSG& msg);
  // Null: none. The hook must outlive its use or be unset first.
  void SetClockHook(ClockHook* hook) { hook_ = hook; }

 private:
  void Deliver(const InputEvent& ev);

  MessageQueue& queue_;
  InputRouter& input_;
  DisplayChanges& display_;
  Painting& painting_;
  TimerClock& clock_;
  Timers& timers_;
  Caret& caret_;
  Screen& screen_;
  Backend& backend_;
  ClockHook* hook_ = nullptr;
};

}  // namespace drune::platform
