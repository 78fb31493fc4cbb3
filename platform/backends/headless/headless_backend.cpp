/*
 * Plays a script, or just the passing of time, to the platform as input events and expired
 * deadlines. Wait is a loop whose order matters: queued input, a deadline already reached, a
 * script wait in progress, then the next command. Execute returns no event itself; it fills queue_
 * or sets waitEnd_, and the next turn of the loop picks that up. Commands therefore run only when
 * the queue is empty and no wait is open.
 */
#include "backends/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <utility>

#include "core/exit_status.h"

namespace drune::platform {

namespace {

// Joins the lambdas into one visitor, so std::visit picks by command type and a command without a
// matching lambda does not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

InputEvent Stop(int status) {
  InputEvent e;
  e.kind = InputEvent::Kind::Stop;
  e.status = status;
  return e;
}

}  // namespace

// Sizes are at least 1 because Clamp needs an upper bound of 0 or more. The default 640 by 480
// starts the cursor at (320, 240).
HeadlessBackend::HeadlessBackend(HeadlessConfig config, HeadlessCallbacks callbacks)
    : width_(std::max(1, config.width)),
      height_(std::max(1, config.height)),
      script_(std::move(config.script)),
      maxMs_(config.maxMs),
      callbacks_(std::move(callbacks)) {
  cursor_ = Clamp(config.cursor.value_or(Point{width_ / 2, height_ / 2}));
  queue_.reserve(64);
}

std::optional<InputEvent> HeadlessBackend::Wait(std::optional<std::uint32_t> deadline) {
  for (;;) {
    if (head_ == queue_.size() && pendingRelease_) {
      // A click's release comes where the cursor is once the press was handled,
      // as a real one would after the module moved the cursor.
      Queue(InputEvent::Kind::ButtonUp, Cursor(), *pendingRelease_);
      pendingRelease_.reset();
    }
    if (head_ < queue_.size()) {
      InputEvent e = queue_[head_++];
      // Going back to the front once drained lets the vector reuse its storage.
      if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
      }
      return e;
    }
    if (deadline && *deadline <= now_) return std::nullopt;

    if (waitEnd_) {
      // Timers fire exactly on schedule inside a wait.
      const bool timerFirst = deadline && *deadline < *waitEnd_;
      if (!Advance(timerFirst ? *deadline : *waitEnd_)) return StopAtLimit();
      if (!timerFirst) waitEnd_.reset();
      continue;  // the deadline check above returns when it was reached
    }

    if (script_) {
      switch (RunNextCommand()) {
        case Command::Ran: break;
        case Command::End: return Stop(kExitHostEnded);
        case Command::Bad: return Stop(kExitUsage);
      }
      continue;
    }

    // No script: time runs to the next deadline, up to --max-ms.
    if (maxMs_) {
      // A deadline that falls exactly on the limit is still served; a later one ends the run.
      if (deadline && *deadline <= *maxMs_) {
        now_ = *deadline;
        return std::nullopt;
      }
      return StopAtLimit();
    }
    if (deadline) {
      now_ = *deadline;
      return std::nullopt;
    }
    return Stop(kExitHostEnded);  // nothing to wait for: nothing can ever happen
  }
}

// The clock never goes back, and a target equal to the limit is still allowed.
bool HeadlessBackend::Advance(std::uint32_t target) {
  if (maxMs_ && target > *maxMs_) return false;
  now_ = std::max(now_, target);
  return true;
}

// Needs maxMs_ to be set, which holds at both calls in Wait.
InputEvent HeadlessBackend::StopAtLimit() {
  now_ = std::max(now_, *maxMs_);
  return Stop(kExitHostEnded);
}

HeadlessBackend::Command HeadlessBackend::RunNextCommand() {
  std::optional<script::Command> command;
  try {
    command = script_();
  } catch (const std::exception& e) {
    if (callbacks_.error) {
      callbacks_.error(e.what());
    } else {
      std::fprintf(stderr, "drune: %s\n", e.what());
      std::fflush(stderr);
    }
    return Command::Bad;
  }
  if (!command) return Command::End;
  // Outside the try, so an exception from a callback is not reported as a bad script line.
  Execute(*command);
  return Command::Ran;
}

void HeadlessBackend::Execute(const script::Command& command) {
  using Kind = InputEvent::Kind;
  std::visit(
      Overloaded{
          [&](const script::WaitCommand& c) {
            if (c.ms == 0) return;
            // The end of the wait stops at the largest clock value instead of wrapping: at
            // 4294967000 a wait of 1000 has room for 295.
            const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - now_;
            waitEnd_ = now_ + std::min(c.ms, room);
          },
          [&](const script::KeyCommand& c) {
            queue_.insert(queue_.end(), c.events.begin(), c.events.end());
          },
          [&](const script::MoveCommand& c) { Queue(Kind::MouseMove, {c.x, c.y}); },
          [&](const script::MoveByCommand& c) {
            Point at = Cursor();
            Queue(Kind::MouseMove, {at.x + c.dx, at.y + c.dy});
          },
          [&](const script::ClickCommand& c) {
            if (c.at) Queue(Kind::MouseMove, *c.at);
            // The queued move has not been handled yet, so Cursor() could still give the old
            // place; the clamped target is used instead.
            Point at = c.at ? Clamp(*c.at) : Cursor();
            Queue(Kind::ButtonDown, at, c.button);
            pendingRelease_ = c.button;
          },
          [&](const script::ButtonCommand& c) {
            Queue(c.down ? Kind::ButtonDown : Kind::ButtonUp, Cursor(), c.button);
          },
          [&](const script::ActivationCommand& c) {
            Queue(c.active ? Kind::AppActivate : Kind::AppDeactivate, Cursor());
          },
          [&](const script::ShotCommand& c) {
            if (callbacks_.shot) callbacks_.shot(c.file);
          },
          [&](const script::DumpCommand&) {
            if (callbacks_.dump) callbacks_.dump();
          },
          [&](const script::EchoCommand& c) {
            if (callbacks_.echo) {
              callbacks_.echo(c.text);
            } else {
              std::fwrite(c.text.data(), 1, c.text.size(), stdout);
              std::fputc('\n', stdout);
              std::fflush(stdout);
            }
          },
      },
      command);
}

void HeadlessBackend::Queue(InputEvent::Kind kind, Point at, int button) {
  InputEvent e;
  e.kind = kind;
  e.button = button;
  at = Clamp(at);
  e.x = at.x;
  e.y = at.y;
  // The backend's own record moves as soon as the event is queued; Cursor() uses it only when no
  // cursor callback is set.
  if (kind == InputEvent::Kind::MouseMove) cursor_ = at;
  queue_.push_back(e);
}

Point HeadlessBackend::Cursor() const { return callbacks_.cursor ? callbacks_.cursor() : cursor_; }

Point HeadlessBackend::Clamp(Point p) const {
  return {std::clamp(p.x, 0, width_ - 1), std::clamp(p.y, 0, height_ - 1)};
}

}  // namespace drune::platform
