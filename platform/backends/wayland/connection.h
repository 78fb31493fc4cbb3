// A client's connection to the Wayland compositor, the one way every Wayland
// user here connects, reads and sends: by the name the environment gives
// (our own message where libwayland would print its own), reading without
// waiting, flushing a full socket, and a read prepared around a poll of its
// descriptor beside others.
#pragma once

#include <memory>
#include <string>

struct wl_display;

namespace drune::platform {

class WaylandConnection {
 public:
  // The compositor at `name` (empty: wayland-0; an absolute path is the
  // socket itself, else it lies in `runtimeDir`). Null and a one-line
  // reason when none answers there.
  static std::unique_ptr<WaylandConnection> Connect(const std::string& name,
                                                    const std::string& runtimeDir,
                                                    std::string& error);
  ~WaylandConnection();  // disconnects
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_; }
  const std::string& name() const { return name_; }  // for messages
  int Fd() const;
  // The connection broke (an error of ours, or the compositor went).
  bool Lost() const { return lost_; }

  // Sends what was asked, waiting while the socket is full; false once lost.
  bool Flush();
  // Handles what has come, reading without waiting; false once lost.
  bool Pump();
  // Sends, and handles everything the compositor answers up to then.
  bool Roundtrip();
  // Waits for events and handles them.
  bool Dispatch();

  // Around a poll of Fd(): PrepareRead() handles what is queued until a read
  // can be prepared (false once lost; nothing to finish then), and Finish()
  // reads when the poll found the descriptor readable, else cancels.
  bool PrepareRead();
  void FinishRead(short revents);

  // Ends the connection at once: the compositor sees the client gone, as if
  // it had died, and nothing destroyed later reaches it.
  void Shutdown();

 private:
  WaylandConnection() = default;
  wl_display* display_ = nullptr;
  std::string name_;
  bool lost_ = false;
};

}  // namespace drune::platform
