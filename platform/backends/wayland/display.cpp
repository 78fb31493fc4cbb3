/*
 * Builds the shared Wayland state in Connect, in the order connection, seat, registry, then gives
 * a backend the steps of its wait. Seat and keyboard put input into the `events` queue; Next takes
 * it out from the front, Ended turns a signal or a lost connection into a Stop, and Rest does what
 * is due before it sleeps in Poll. Connect has to succeed before the others are called, since they
 * use its connection and seat.
 */
#include "backends/wayland/display.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/exit_status.h"

namespace drune::platform {

std::unique_ptr<WaylandDisplay> WaylandDisplay::Connect(const DisplayNames& displays,
                                                        bool& noDisplay, std::string& error) {
  // The callbacks below keep this plain pointer: the object stays at its heap address when the
  // unique_ptr is handed to the caller. They look up `place` and `hooks` at each call, so a
  // backend may set them after Connect; until then a position has no place and output changes go
  // unreported.
  auto d = std::make_unique<WaylandDisplay>();
  WaylandDisplay* raw = d.get();
  noDisplay = false;
  d->connection = WaylandConnection::Connect(displays.wayland, displays.runtimeDir, error);
  if (!d->connection) {
    noDisplay = true;
    return nullptr;
  }
  d->seat = std::make_unique<WaylandSeat>(
      *d->connection, d->events, [raw] { return raw->Now(); },
      [raw](wl_surface* surface, double x, double y) {
        return raw->place ? raw->place(surface, x, y) : std::nullopt;
      });
  WaylandRegistry::Hooks hooks;
  hooks.added = [raw](WaylandOutput& o) {
    if (raw->hooks.added) raw->hooks.added(o);
  };
  hooks.removed = [raw](std::unique_ptr<WaylandOutput> gone) {
    // The seat forgets the surface before the hook takes ownership of the output, as the hook may
    // destroy both.
    raw->seat->Forget(gone->surface.surface);
    if (raw->hooks.removed) raw->hooks.removed(std::move(gone));
  };
  d->registry = std::make_unique<WaylandRegistry>(*d->connection, d->outputs, *d->seat, hooks);
  // Two more rounds: the outputs' and the seat's first events, then the keymap.
  if (!d->connection->Roundtrip() || !d->connection->Roundtrip() || !d->connection->Roundtrip()) {
    error = "wayland: the compositor '" + d->connection->name() + "' closed the connection";
    return nullptr;
  }
  if (d->registry->compositor() == nullptr || d->registry->shm() == nullptr) {
    error = "wayland: the compositor offers no wl_compositor 4 or no wl_shm";
    return nullptr;
  }
  if (d->outputs.empty()) {
    error = "wayland: the compositor has no outputs";
    return nullptr;
  }
  return d;
}

bool WaylandDisplay::WatchSignals(std::string& error) {
  signals = EndSignals::Watch();
  if (!signals) error = std::string("cannot watch for signals: ") + std::strerror(errno);
  return signals != nullptr;
}

std::optional<InputEvent> WaylandDisplay::Ended() {
  InputEvent stop;
  stop.kind = InputEvent::Kind::Stop;
  // A signal is looked at first, so when the connection is lost as well, the run still ends with
  // kExitOk and that signal.
  if (signals && signals->Came()) {
    stop.status = kExitOk;
    stop.signal = signals->Taken();
    return stop;
  }
  if (!connection->Lost()) return std::nullopt;
  std::fprintf(stderr, "drune: lost the connection to the Wayland compositor '%s'\n",
               connection->name().c_str());
  stop.status = kExitNoDisplay;
  return stop;
}

std::optional<InputEvent> WaylandDisplay::Next() {
  if (events.empty()) return std::nullopt;
  const InputEvent e = events.front();
  events.pop_front();
  return e;
}

std::optional<InputEvent> WaylandDisplay::Poll(int ms) {
  // Nothing returned here also stands for a failed read or flush; the caller learns of a lost
  // connection from Ended.
  if (!connection->PrepareRead()) return std::nullopt;
  if (!connection->Flush()) {
    // A prepared read must be finished on this path too; 0 says that nothing is readable.
    connection->FinishRead(0);
    return std::nullopt;
  }
  // Events the prepared read handled are looked at without waiting.
  pollfd display{connection->Fd(), POLLIN, 0};
  WaitFor({&display, 1}, events.empty() ? ms : 0, signals.get(), &also);
  connection->FinishRead(display.revents);
  return also.Take();
}

bool WaylandDisplay::Rest(Presenter& presenter, std::optional<std::uint32_t> deadline,
                          std::optional<std::uint32_t> ownDue, std::optional<InputEvent>& out) {
  out.reset();
  const std::uint32_t now = Now();
  WaylandKeyboard& keyboard = seat->keyboard();
  // A present the Screen held back because none was due goes out now.
  if (presenter.BecameDue()) return true;
  presenter.Show(false);
  keyboard.Repeat(now, events);
  // A repeat may just have queued a key: go back without sleeping, so that the caller takes it
  // with Next.
  if (!events.empty()) return false;

  // The earliest time wins: at now 1000 with a deadline of 1500 and a repeat due at 1030, the
  // sleep is about 30 ms. Waking without a host event gives false, and the next Rest queues the
  // repeat or finds the deadline passed.
  WakeUp wake(now);
  if (deadline) {
    if (wake.Passed(*deadline)) return true;
    wake.At(*deadline);
  }
  if (const auto due = presenter.WakeAt()) wake.At(*due);
  if (const std::optional<std::uint32_t> repeat = keyboard.RepeatDue()) wake.At(*repeat);
  if (ownDue) wake.At(*ownDue);
  out = Poll(wake.Ms());
  return out.has_value();
}

}  // namespace drune::platform
