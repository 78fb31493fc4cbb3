/*
 * Runs the task's message loop: each pass of Next either fills in a message and returns, or does
 * one piece of work that may have queued one and starts again from the posted messages. Deliver
 * sorts the backend's events between the display and the input router, whose messages then come
 * back through the queue. Translate and Dispatch work on what Next returned.
 */
#include "user/message_pump.h"

#include <cstdint>
#include <optional>

namespace drune::platform {

MessagePump::MessagePump(MessageQueue& queue, InputRouter& input, DisplayChanges& display,
                         Painting& painting, TimerClock& clock, Timers& timers, Caret& caret,
                         Screen& screen, Backend& backend)
    : queue_(queue), input_(input), display_(display), painting_(painting), clock_(clock),
      timers_(timers), caret_(caret), screen_(screen), backend_(backend) {}

void MessagePump::Deliver(const InputEvent& ev) {
  switch (ev.kind) {
    case InputEvent::Kind::Resize: display_.Follow(ev.x, ev.y); return;
    case InputEvent::Kind::Moved: display_.Moved(ev.window, ev.x, ev.y); return;
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
    case InputEvent::Kind::Char:
    case InputEvent::Kind::MouseMove:
    case InputEvent::Kind::ButtonDown:
    case InputEvent::Kind::ButtonUp:
      backend_.Frames().Woken();
      input_.Handle(ev);
      return;
    default: input_.Handle(ev); return;
  }
}

void MessagePump::Next(MSG& msg) {
  for (;;) {
    if (queue_.Take(msg)) return;
    // Input already waiting comes before the made-up paint and timer messages,
    // also when a slow tick keeps a timer due all the time.
    if (std::optional<InputEvent> ev = backend_.Wait(backend_.Now())) {
      Deliver(*ev);
      continue;
    }
    if (painting_.Take(msg)) return;
    if (timers_.Take(msg)) return;
    if (caret_.Blink()) continue;
    display_.Sync();
    screen_.Present();
    const bool dark = backend_.Frames().Dark();
    // The clock is stopped or restarted before the deadlines are read, so that they answer for the
    // state the wait will run in.
    clock_.Pause(dark);
    std::optional<std::uint32_t> deadline = timers_.NextDue();
    auto sooner = [&deadline](std::optional<std::uint32_t> at) {
      if (at && (!deadline || *at < *deadline)) deadline = at;
    };
    sooner(caret_.NextBlink());
    if (hook_ != nullptr) {
      // The signed difference keeps the test right when the 32-bit clock wraps: due 0xFFFFFFF0 at
      // time 0x10 gives -32, so it has come.
      if (std::optional<std::uint32_t> due = hook_->Due();
          due && static_cast<std::int32_t>(*due - backend_.Now()) <= 0) {
        hook_->Run(backend_.Now());
      }
      // While dark it wakes only for drawing the display has not shown yet.
      if (!dark || screen_.Changed()) sooner(hook_->Due());
    }
    if (std::optional<InputEvent> ev = backend_.Wait(deadline)) Deliver(*ev);
  }
}

bool MessagePump::Translate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // An lParam of 0x00410001 gives 0x41; the rest of the message is copied, so the character keeps
  // the key's window, time and position.
  const auto ch = static_cast<WPARAM>((static_cast<DWORD>(msg.lParam) >> 16) & 0xFF);
  if (ch == 0) return false;
  MSG c = msg;
  c.message = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  c.wParam = ch;
  queue_.PostFirst(c);
  return true;
}

LRESULT MessagePump::Dispatch(const MSG& msg) {
  if (msg.hwnd == 0) return 0;
  const LRESULT r = queue_.Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  // Without this, a procedure that leaves its window unpainted would be given WM_PAINT again and
  // again.
  if (msg.message == WM_PAINT) painting_.Validate(msg.hwnd);
  return r;
}

}  // namespace drune::platform
