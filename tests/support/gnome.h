// GNOME's compositors run headless for the Wayland tests: mutter alone, and
// gnome-shell 43 with what it needs of a desktop session (GDM and systemd as
// python3-dbusmock mocks on private buses). Both have logind's mock on a
// private system bus.
//
// Each Gnome has its own runtime directory and session bus (as under
// dbus-run-session), a virtual monitor of the given size, and one
// connection of its own to that bus (Bus()), on which its remote-desktop
// session lives: input goes through org.gnome.Mutter.RemoteDesktop.
//
// Shots: mutter has no screenshot call; its monitor is recorded through
// org.gnome.Mutter.ScreenCast into a private PipeWire (pipewire and
// wireplumber, started at the first shot) and one frame is read with
// GStreamer. gnome-shell's own org.gnome.Shell.Screenshot is used there
// (this connection owns org.gnome.Screenshot, as the shell asks); its shots
// show its top bar, whose clock changes every minute.
//
// gnome-shell runs as nobody when the test runs as root (as root it shows a
// banner over every monitor); mutter runs as the test process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/compositor.h"
#include "support/dbus.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace drune::testing {

enum class GnomeKind { Mutter, Shell };
const char* ToString(GnomeKind kind);

// evdev codes for the remote desktop's keys and buttons.
inline constexpr int kKeyA = 30;
inline constexpr int kKeyEnter = 28;
inline constexpr int kKeyEscape = 1;
inline constexpr int kKeyLeftShift = 42;
inline constexpr int kBtnLeft = 0x110;
inline constexpr int kBtnRight = 0x111;

class Gnome : public Compositor {
 public:
  // Starts the compositor with one virtual monitor; Running() once it takes
  // clients and serves its D-Bus interfaces (gnome-shell: once its lock
  // follows logind's session, and with the overview it starts in hidden).
  // Clients also get XDG_CURRENT_DESKTOP=GNOME, the system bus and
  // XDG_SESSION_ID=c1.
  explicit Gnome(GnomeKind kind, int width = 1280, int height = 720);
  ~Gnome();  // the compositor, PipeWire, the mocks and the buses end; the directory goes

  GnomeKind Kind() const { return kind_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Logind() is logind's mock, with session c1 of the compositor's user. With
  // gnome-shell only (nullptr with mutter): GDM's mock, and systemd's on the
  // session bus.
  DBusMock* DisplayManager() { return gdm_.get(); }
  DBusMock* Systemd() { return systemd_.get(); }

  // The whole monitor as RGB, without the pointer; empty when it cannot be
  // had (Error() says why).
  Image Shot();
  // Shots until one shows what `ready` looks for; the last one taken.
  Image ShotWhen(const std::function<bool(const Image&)>& ready, Millis timeout);

  // Input through the remote-desktop session (made at the start: its virtual
  // keyboard and pointer are the seat's). False when the compositor refused
  // it; Error() then says why.
  bool Key(int evdevCode, bool pressed);
  bool TapKey(int evdevCode);
  // Keysyms for text: the compositor finds the keys (and Shift) itself.
  bool Type(const std::string& ascii);
  // The pointer to this point of the monitor: pushed into the bottom-right
  // corner, then moved from there (relative motion is all a session without
  // a screencast stream has, and the monitor's edge stops it).
  bool MovePointer(int x, int y);
  bool Button(int evdevCode, bool pressed);
  bool Click(int evdevCode = kBtnLeft);
  const std::string& Error() const { return error_; }

  // org.gnome.Mutter.IdleMonitor: milliseconds since the last input.
  std::optional<std::uint64_t> IdleTime();

  // gnome-shell only.
  bool OverviewActive();
  bool SetOverviewActive(bool active);
  // org.gnome.ScreenSaver on org.gnome.Shell.ScreenShield: the shell's lock.
  std::optional<bool> Locked();
  bool WaitForLocked(bool locked, Millis timeout);
  bool Lock();  // the shell's own Lock call

 private:
  bool Start();
  bool StartShellSession();
  bool RemoteDesktop();
  bool Notify(const std::string& method, const std::string& args, const std::string& type);
  Image MutterShot();
  Image ShellShot();

  GnomeKind kind_;
  int width_, height_;
  std::string error_;
  std::unique_ptr<DBusMock> gdm_, systemd_;
  Server pipewire_, wireplumber_;
  std::string remoteSession_;
  std::uint32_t streamNode_ = 0;
  int shots_ = 0;
};

}  // namespace drune::testing
