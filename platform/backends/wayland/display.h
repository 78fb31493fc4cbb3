// What every window of ours on a Wayland compositor stands on: the one
// connection, its globals (registry.h), the outputs (outputs.h), the seat
// (seat.h), the ending signals, the host's descriptors and the clock, with
// the parts of a backend's wait that are the same for all of them.
//
// The lock, the full-screen saver and the configuration's windows each put
// their surfaces on it; where a position on a surface stands on the screen,
// and what follows an output's coming or going, they tell it (Place, Hooks).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backends/present/presenter.h"
#include "backends/wayland/connection.h"
#include "backends/wayland/outputs.h"
#include "backends/wayland/registry.h"
#include "backends/wayland/seat.h"
#include "core/backend.h"
#include "core/display_names.h"
#include "core/end_signals.h"
#include "core/run_clock.h"
#include "core/wait.h"

namespace drune::platform {

// Destroyed in reverse: the seat and the outputs before the connection.
struct WaylandDisplay {
  // Connects to the compositor the displays name and reads its globals, the
  // outputs' and the seat's first events and the keymap. Null and a one-line
  // reason when it cannot; `noDisplay` when no compositor answered at all.
  static std::unique_ptr<WaylandDisplay> Connect(const DisplayNames& displays, bool& noDisplay,
                                                 std::string& error);
  WaylandDisplay() = default;
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;

  std::uint32_t Now() const { return clock.Now(); }
  // The ending signals are watched from now on; false and the line saying why
  // when they cannot be.
  bool WatchSignals(std::string& error);
  // A Stop for the run when a signal came (status 0, and the signal) or the
  // connection is lost (status 4, said on standard error); else nothing.
  std::optional<InputEvent> Ended();
  // The next event queued (keys, the pointer, the windows' own).
  std::optional<InputEvent> Next();
  // Waits until the compositor sends something, a signal or a host
  // descriptor is ready, or `ms` pass (-1: no end; 0 while events wait);
  // the host's event, if its descriptor gave one.
  std::optional<InputEvent> Poll(int ms);

  // A backend's wait, once nothing of its own is to be said: a present held
  // back goes out, a held key repeats, and then it sleeps until `deadline`,
  // the presenter's time, the repeat's or `ownDue` (the backend's own) comes,
  // or something arrives. True when the wait returns `out` (nothing at the
  // deadline or a present due; or the host's event); false when it is to
  // look again (events came).
  bool Rest(Presenter& presenter, std::optional<std::uint32_t> deadline,
            std::optional<std::uint32_t> ownDue, std::optional<InputEvent>& out);

  std::unique_ptr<WaylandConnection> connection;
  std::unique_ptr<EndSignals> signals;
  RunClock clock;
  std::deque<InputEvent> events;
  // Where a surface's position stands on the screen, and what follows an
  // output's coming or going: the backend's, set once it has its surfaces.
  WaylandSeat::Place place;
  WaylandRegistry::Hooks hooks;
  WaylandOutputs outputs;
  std::unique_ptr<WaylandSeat> seat;
  std::unique_ptr<WaylandRegistry> registry;
  AlsoWatched also;  // the host's descriptors
};

}  // namespace drune::platform
