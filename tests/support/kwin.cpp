/*
 * Runs kwin_wayland in a window on a private Xvfb and uses that X server as its screen, mouse and
 * keyboard. Start needs the Xvfb first, then the runtime directory, the buses and logind's mock,
 * and last the compositor. Shots and input go through X, while the lock state is asked over the
 * session bus.
 */
#include "support/kwin.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>

namespace drune::testing {

namespace fs = std::filesystem;

namespace {

constexpr Millis kStartTimeout(15000);
constexpr const char* kKwin = "/usr/bin/kwin_wayland";
const DBusObject kScreenSaver = {"org.freedesktop.ScreenSaver", "/ScreenSaver"};

}  // namespace

// Start needs the Xvfb, which is built as a member before this body runs. Its result is dropped,
// so a caller asks Running().
Kwin::Kwin(int width, int height, int firstDisplay, int lastDisplay)
    : Compositor("kwin_wayland", "KDE"),
      width_(width),
      height_(height),
      x_(width, height, firstDisplay, lastDisplay) {
  Start();
}

// x_ is destroyed only after this body, so kwin ends while its display is still there.
Kwin::~Kwin() { compositor_.End(); }

std::string Kwin::SessionPath() { return LogindMock::SessionPath("auto"); }

bool Kwin::Start() {
  if (access(kKwin, X_OK) != 0)
    return Fail(std::string(kKwin) + " is not installed (scripts/setup.sh installs it)");
  if (!x_.Running()) return Fail("no Xvfb to draw into: " + x_.Failure());
  if (!MakeRuntimeDir("kwin", geteuid(), getegid())) return false;
  // A copy carries no file capability (copy_file copies no extended attributes).
  const fs::path binary = dir_ / "kwin_wayland";
  std::error_code ec;
  fs::create_directory(dir_ / "config", ec);
  if (!fs::copy_file(kKwin, binary, ec))
    return Fail("cannot copy " + std::string(kKwin) + ": " + ec.message());

  const passwd* pw = getpwuid(geteuid());
  if (!StartSessionBus() || !StartLogind("auto", geteuid(), pw != nullptr ? pw->pw_name : "user"))
    return false;
  const std::vector<std::string> env = {
      "XDG_RUNTIME_DIR=" + dir_.string(), "HOME=" + (dir_ / "home").string(),
      "XDG_CONFIG_HOME=" + (dir_ / "config").string(), session_->EnvironmentEntry(),
      system_->EnvironmentEntry(), "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=KDE",
      // Its own Qt connection is to itself.
      "QT_QPA_PLATFORM=wayland-org.kde.kwin.qpa", "DISPLAY=" + x_.Display()};
  if (!StartCompositor(
          {binary.string(), "--x11-display", x_.Display(), "--width", std::to_string(width_),
           "--height", std::to_string(height_), "--socket", socket_},
          env))
    return false;

  // Up once its socket is there, its window is mapped and KDE's locker serves
  // its interface.
  const std::string title = "KDE Wayland Compositor (" + socket_ + ")";
  // The probe names the first thing still missing, or gives an empty string when all are there.
  if (!WaitUntilUp(
          [&]() -> std::string {
            if (!fs::exists(dir_ / socket_)) return "socket " + socket_;
            if (x_.Output("xwininfo -root -children 2>/dev/null").find(title) == std::string::npos)
              return "window on " + x_.Display();
            if (!bus_->HasOwner(kScreenSaver.name)) return kScreenSaver.name;
            return "";
          },
          kStartTimeout))
    return false;
  // KDE's locker takes a sleep inhibitor once it follows the session's Lock.
  if (!logind_->WaitForCalls("Inhibit", 1, kStartTimeout))
    return Fail("KDE's locker did not take logind's session auto (no sleep inhibitor in 15 s)");
  return true;
}

// The window covers the whole Xvfb screen, so a shot of the screen is the output, point for point.
Image Kwin::Shot() const { return ScreenShot(x_, width_, height_); }

Image Kwin::ShotWhen(const std::function<bool(const Image&)>& ready, Millis timeout) const {
  return ScreenShotWhen(x_, width_, height_, ready, timeout);
}

// True when xdotool exits with 0. DISPLAY names the private Xvfb, so the input goes there and not
// to the desktop the tests run on.
bool Kwin::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv, CleanEnvironment({"DISPLAY=" + x_.Display()})) == 0;
}

bool Kwin::MovePointer(int x, int y) const {
  return Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

bool Kwin::Click(int button) const { return Xdotool({"click", std::to_string(button)}); }

bool Kwin::Key(const std::string& keysymName) const { return Xdotool({"key", keysymName}); }

// The "--" ends the options, so a text such as "-x" is typed and not read as one.
bool Kwin::Type(const std::string& text) const { return Xdotool({"type", "--", text}); }

// nullopt when the call failed, so that no answer is not taken for unlocked.
std::optional<bool> Kwin::Locked() {
  const DBusValue reply = bus_->Call(kScreenSaver, "org.freedesktop.ScreenSaver.GetActive");
  if (reply.Empty()) return std::nullopt;
  return reply[0].Bool();
}

}  // namespace drune::testing
