/*
 * Starts a headless mutter or gnome-shell on private buses and drives it over D-Bus for tests.
 * Start lays down the runtime directory, the buses and the mocks before the compositor, then waits
 * for its socket and bus names and sends a first key tap and pointer move. Input goes through
 * Notify, which makes the remote-desktop session if there is none yet. Shots take one of two ways:
 * gnome-shell writes a PNG that is read back, while mutter's monitor is recorded as a PipeWire
 * stream whose node is kept from one shot to the next.
 */
#include "support/gnome.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifndef DRUNE_USER_UNIT_SHIM
#define DRUNE_USER_UNIT_SHIM ""
#endif

namespace drune::testing {

namespace fs = std::filesystem;

namespace {

// Counted afresh for each wait: gnome-shell can use it once to come up and once more to take its
// sleep inhibitor. The failure text in Start spells it out as 15 s.
constexpr Millis kStartTimeout(15000);
// Start also writes this number out in setpriv's arguments, so the two have to change together.
constexpr uid_t kNobody = 65534;

const DBusObject kRemoteDesktop = {"org.gnome.Mutter.RemoteDesktop",
                                   "/org/gnome/Mutter/RemoteDesktop"};
const DBusObject kScreenCast = {"org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast"};
const DBusObject kIdleMonitor = {"org.gnome.Mutter.IdleMonitor",
                                 "/org/gnome/Mutter/IdleMonitor/Core"};
const DBusObject kShell = {"org.gnome.Shell", "/org/gnome/Shell"};
const DBusObject kShellScreenshot = {"org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"};
const DBusObject kScreenShield = {"org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver"};

// The object systemd's mock gives for every unit (the shim says gnome-shell
// runs in org.gnome.Shell@wayland.service).
constexpr const char* kUnitPath =
    "/org/freedesktop/systemd1/unit/org_2egnome_2eShell_40wayland_2eservice";

// A uid without a passwd entry gives its number as text, so 1234 becomes "1234" and logind's mock
// still gets a name.
std::string UserName(uid_t uid) {
  if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

// Drops the fourth byte of each pixel: bytes 4 to 6 of the input become bytes 3 to 5 of the image.
// At 1280x720 that is 3686400 bytes in and 2764800 out. Any other input length gives an empty
// image, so a cut-off frame or one of another size is not read as a skewed picture.
Image Rgbx(const std::string& bytes, int width, int height) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (bytes.size() != pixels * 4) return {};
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      image.rgb[i * 3 + c] = static_cast<std::uint8_t>(bytes[i * 4 + c]);
  return image;
}

}  // namespace

const char* ToString(GnomeKind kind) {
  return kind == GnomeKind::Mutter ? "mutter (headless)" : "gnome-shell (headless)";
}

// Start's result is dropped here, so a caller has to ask Running() before using the object.
Gnome::Gnome(GnomeKind kind, int width, int height)
    : Compositor(ToString(kind), "GNOME"), kind_(kind), width_(width), height_(height) {
  Start();
}

// The compositor ends before the PipeWire it streams into. The mocks, being members of this class,
// are destroyed after this body but before the base class and the buses it holds.
Gnome::~Gnome() {
  compositor_.End();
  wireplumber_.End();
  pipewire_.End();
}

bool Gnome::Start() {
  const std::string binary =
      kind_ == GnomeKind::Mutter ? "/usr/bin/mutter" : "/usr/bin/gnome-shell";
  if (access(binary.c_str(), X_OK) != 0)
    return Fail(binary + " is not installed (scripts/setup.sh installs it)");

  // gnome-shell as root shows a "privileged user" banner: it runs as nobody.
  const bool asNobody = kind_ == GnomeKind::Shell && geteuid() == 0;
  // The runtime directory and logind's session both get the uid the compositor will run under; the
  // shell later writes its shots into that directory.
  const uid_t uid = asNobody ? kNobody : geteuid();
  if (!MakeRuntimeDir("gnome", uid, asNobody ? kNobody : getegid()) || !StartSessionBus())
    return false;

  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_.string(),
                                  "HOME=" + (dir_ / "home").string(), session_->EnvironmentEntry(),
                                  "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME",
                                  // No dconf service runs on the private bus.
                                  "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
  std::vector<std::string> args = {binary,
                                   "--headless",
                                   "--wayland",
                                   "--no-x11",
                                   "--virtual-monitor",
                                   std::to_string(width_) + "x" + std::to_string(height_),
                                   "--wayland-display",
                                   socket_};
  // Both get logind's mock, so that what a client asks of logind is recorded
  // there and never reaches the machine's own.
  if (!StartLogind("c1", uid, UserName(uid))) return false;
  // The same id as given to StartLogind above: clients get it here, the compositor through env on
  // the next line.
  clientEnv_.push_back("XDG_SESSION_ID=c1");
  env.insert(env.end(), {system_->EnvironmentEntry(), "XDG_SESSION_ID=c1"});
  if (kind_ == GnomeKind::Shell) {
    // Has to come before StartCompositor, so that the mocks already answer when the shell looks
    // for them.
    if (!StartShellSession()) return false;
    // Where it believes it runs outside a systemd unit it starts ibus-daemon
    // from a forked child and hangs: the shim names its unit.
    if (access(DRUNE_USER_UNIT_SHIM, R_OK) != 0)
      return Fail(std::string("the user-unit shim is missing: ") + DRUNE_USER_UNIT_SHIM);
    env.push_back(std::string("LD_PRELOAD=") + DRUNE_USER_UNIT_SHIM);
  }
  // setpriv changes the ids and then executes the rest of the arguments in the same process, so
  // the process started is still the compositor's. It goes in front of the finished list and
  // passes the environment on.
  if (asNobody)
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  if (!StartCompositor(args, env)) return false;

  // Up once its socket is there and it serves what the tests use.
  std::vector<std::string> names = {kRemoteDesktop.name, kScreenCast.name, kIdleMonitor.name};
  if (kind_ == GnomeKind::Shell)
    names.insert(names.end(), {kShell.name, kShellScreenshot.name, kScreenShield.name});
  // The probe gives the first thing still missing, or an empty string once nothing is.
  if (!WaitUntilUp(
          [&]() -> std::string {
            if (!fs::exists(dir_ / socket_)) return "socket " + socket_;
            for (const auto& n : names)
              if (!bus_->HasOwner(n)) return n;
            return "";
          },
          kStartTimeout))
    return false;

  // Headless, the seat has no keyboard and no pointer until the remote
  // desktop's virtual ones send their first event: made now, as a desktop
  // has them from the start (a Shift_L, and the pointer parked in the
  // bottom-right corner).
  if (!RemoteDesktop() || !TapKey(kKeyLeftShift) || !MovePointer(width_ - 1, height_ - 1))
    return Fail("no remote-desktop session: " + error_);
  // Only the shell has a lock, an overview and a restricted screenshot call to settle before tests
  // may begin.
  if (kind_ == GnomeKind::Shell) {
    // Its shield takes a sleep inhibitor once it follows the session's Lock.
    if (!logind_->WaitForCalls("Inhibit", 1, kStartTimeout))
      return Fail("its lock did not take logind's session c1 (no sleep inhibitor in 15 s)");
    // A bus name belongs to the connection that took it, so ShellShot has to call through this
    // same bus_.
    if (!bus_->OwnName("org.gnome.Screenshot"))
      return Fail("cannot own org.gnome.Screenshot: " + bus_->Error());
    // It opens the overview as its start's last step: wait for that, then close it.
    WaitUntil([&] { return OverviewActive(); }, Millis(3000), Millis(20));
    // The wait above may run out without harm: if no overview opened in those 3 s, the property
    // already reads false and this returns at once.
    if (!SetOverviewActive(false)) return Fail("the overview does not close: " + bus_->Error());
  }
  return true;
}

// Puts GDM's mock on the system bus and systemd's on the session bus.
bool Gnome::StartShellSession() {
  // The shell takes logind's session only where /run/systemd/seats exists.
  std::error_code ec;
  // This is the machine's own path, not one below dir_, so making it takes rights on /run. The
  // error code only serves the message: the check that follows decides, and a directory that
  // already exists passes.
  fs::create_directories("/run/systemd/seats", ec);
  if (!fs::is_directory("/run/systemd/seats"))
    return Fail("/run/systemd/seats is missing and cannot be made: " + ec.message());

  // Its lock screen exists only where GDM answers.
  const std::string gdmPath = "/org/gnome/DisplayManager/Manager";
  gdm_ = std::make_unique<DBusMock>(*system_, "org.gnome.DisplayManager", gdmPath,
                                    std::vector<std::string>{"org.gnome.DisplayManager", gdmPath,
                                                             "org.gnome.DisplayManager.Manager"});
  if (!gdm_->Running()) return Fail(gdm_->Failure());
  // The value is GVariant text: the inner quotes make it a string rather than a number.
  if (!gdm_->AddProperty("org.gnome.DisplayManager.Manager", "Version", "'43.0'"))
    return Fail("GDM's mock refused its Version: " + gdm_->Error());

  const std::string systemdPath = "/org/freedesktop/systemd1";
  systemd_ =
      std::make_unique<DBusMock>(*session_, "org.freedesktop.systemd1", systemdPath,
                                 std::vector<std::string>{"org.freedesktop.systemd1", systemdPath,
                                                          "org.freedesktop.systemd1.Manager"});
  if (!systemd_->Running()) return Fail(systemd_->Failure());
  // Takes a string and returns an object path. The last argument is Python that the mock runs at
  // each call, and what it leaves in ret is the reply.
  if (!systemd_->AddMethod("org.freedesktop.systemd1.Manager", "GetUnit", "s", "o",
                           std::string("ret = '") + kUnitPath + "'"))
    return Fail("systemd's mock refused GetUnit: " + systemd_->Error());
  return true;
}

// -- shots --

Image Gnome::Shot() {
  if (!Running()) return {};
  return kind_ == GnomeKind::Mutter ? MutterShot() : ShellShot();
}

// The shot lives outside the lambda, so at a timeout the caller still gets the last one, which may
// be empty or not what was looked for. An empty shot never reaches `ready`.
Image Gnome::ShotWhen(const std::function<bool(const Image&)>& ready, Millis timeout) {
  Image shot;
  WaitUntil([&] { return !(shot = Shot()).Empty() && ready(shot); }, timeout, Millis(50));
  return shot;
}

// The counter gives each shot its own file name, so a leftover from an earlier call cannot be
// taken for the new picture.
Image Gnome::ShellShot() {
  // The shell writes the file itself: into its own runtime directory.
  const fs::path file = dir_ / ("shot-" + std::to_string(++shots_) + ".png");
  // The two false values leave out the pointer and the flash; the string is the file to write.
  const DBusValue reply = bus_->Call(kShellScreenshot, "org.gnome.Shell.Screenshot.Screenshot",
                                     "(false, false, '" + file.string() + "')");
  Image image;
  // The first value of the reply says whether the shell wrote the file.
  if (!reply.Empty() && reply[0].Bool()) image = ReadPng(file, width_, height_);
  std::error_code ec;
  // The error code keeps a file that was never written from throwing.
  fs::remove(file, ec);
  return image;
}

// The first shot starts PipeWire and the recording; later ones find both in place and only run the
// reader.
Image Gnome::MutterShot() {
  const std::vector<std::string> env =
      CleanEnvironment({"XDG_RUNTIME_DIR=" + dir_.string(), "HOME=" + (dir_ / "home").string(),
                        session_->EnvironmentEntry()});
  if (!pipewire_.Started()) {
    // PipeWire to carry the screencast, and wireplumber to link its stream to
    // the reader.
    pipewire_ = Server({"pipewire"}, env, (dir_ / "pipewire.log").string());
    // wireplumber connects through this socket, so it is started only once the socket exists.
    if (!WaitUntil([&] { return fs::exists(dir_ / "pipewire-0"); }, Millis(5000))) {
      error_ = "pipewire did not start: " + ReadFile(dir_ / "pipewire.log");
      return {};
    }
    wireplumber_ = Server({"wireplumber"}, env, (dir_ / "wireplumber.log").string());
  }
  // 0 means no stream yet. The node is stored as the last step, so a failure on the way makes the
  // next shot begin again with a new session.
  if (streamNode_ == 0) {
    const DBusValue session =
        bus_->Call(kScreenCast, "org.gnome.Mutter.ScreenCast.CreateSession", "(@a{sv} {},)");
    if (session.Empty()) return error_ = bus_->Error(), Image{};
    const std::string path = session[0].String();
    // cursor-mode 0: the pointer is not drawn.
    const DBusValue stream =
        bus_->Call({kScreenCast.name, path}, "org.gnome.Mutter.ScreenCast.Session.RecordMonitor",
                   "('', {'cursor-mode': <uint32 0>})");
    if (stream.Empty()) return error_ = bus_->Error(), Image{};
    // Watched before Start is called, because Start brings the signal about and it could otherwise
    // pass unseen.
    bus_->Watch("org.gnome.Mutter.ScreenCast.Stream.PipeWireStreamAdded", stream[0].String());
    if (bus_->Call({kScreenCast.name, path}, "org.gnome.Mutter.ScreenCast.Session.Start").Empty())
      return error_ = bus_->Error(), Image{};
    const auto added =
        bus_->NextSignal("org.gnome.Mutter.ScreenCast.Stream.PipeWireStreamAdded", Millis(5000));
    if (!added) return error_ = "the screencast gave no PipeWire stream", Image{};
    // The signal's argument is the PipeWire node id, which pipewiresrc takes as its path below.
    streamNode_ = static_cast<std::uint32_t>(added->args[0].Int());
  }
  std::string frame;
  // One frame goes raw to standard output and is collected in `frame`; -q keeps GStreamer's own
  // messages out of those bytes.
  const int status = RunTool(
      {"gst-launch-1.0", "-q", "pipewiresrc", "path=" + std::to_string(streamNode_),
       "num-buffers=1", "!", "videoconvert", "!", "video/x-raw,format=RGBx", "!", "fdsink", "fd=1"},
      env, &frame, Millis(5000));
  if (status != 0) {
    error_ = "gst-launch-1.0 could not read the screencast (status " + std::to_string(status) + ")";
    return {};
  }
  return Rgbx(frame, width_, height_);
}

// -- input --

bool Gnome::RemoteDesktop() {
  // One session serves the whole life of the object; a filled path means it has been started.
  if (!remoteSession_.empty()) return true;
  const DBusValue session =
      bus_->Call(kRemoteDesktop, "org.gnome.Mutter.RemoteDesktop.CreateSession");
  if (session.Empty()) return error_ = bus_->Error(), false;
  remoteSession_ = session[0].String();
  if (bus_->Call({kRemoteDesktop.name, remoteSession_},
                 "org.gnome.Mutter.RemoteDesktop.Session.Start")
          .Empty()) {
    error_ = bus_->Error();
    // Without this the next call would take the session that failed to start for a working one.
    remoteSession_.clear();
    return false;
  }
  return true;
}

// `args` is GVariant text and `type` its signature. A bare number in such text would be read as a
// signed integer, so with "(ub)" the 30 in "(30, true)" goes out unsigned, as the keyboard calls
// need.
bool Gnome::Notify(const std::string& method, const std::string& args, const std::string& type) {
  if (!Running() || !RemoteDesktop()) return false;
  if (bus_->Call({kRemoteDesktop.name, remoteSession_},
                 "org.gnome.Mutter.RemoteDesktop.Session." + method, args, type)
          .Empty())
    return error_ = bus_->Error(), false;
  return true;
}

// A pressed key stays down until the matching call with false.
bool Gnome::Key(int evdevCode, bool pressed) {
  return Notify("NotifyKeyboardKeycode",
                "(" + std::to_string(evdevCode) + ", " + (pressed ? "true" : "false") + ")",
                "(ub)");
}

bool Gnome::TapKey(int evdevCode) { return Key(evdevCode, true) && Key(evdevCode, false); }

// Sends a press and a release for each character: 'a' gives "(97, true)" and then "(97, false)".
// It stops at the first refusal, with the characters before it already typed.
bool Gnome::Type(const std::string& ascii) {
  for (const char c : ascii) {
    // Latin-1 keysyms are the characters' codes; a newline is Return.
    const unsigned keysym = c == '\n' ? 0xff0d : static_cast<unsigned char>(c);
    for (const char* state : {"true", "false"})
      if (!Notify("NotifyKeyboardKeysym", "(" + std::to_string(keysym) + ", " + state + ")",
                  "(ub)"))
        return false;
  }
  return true;
}

// Makes an absolute move out of two relative ones. At 1280x720 the first pushes by 8000 both ways
// and stops at (1279, 719); for the target (100, 50) the second then moves by (-1179, -669).
bool Gnome::MovePointer(int x, int y) {
  // From the bottom-right corner, where the monitor's last pixel stops it:
  // the top-left one is the shell's hot corner, which opens the overview.
  const int far = 4 * (width_ + height_);
  // The ".0" makes the whole numbers doubles in the text, as the signature asks.
  auto move = [&](int dx, int dy) {
    return Notify("NotifyPointerMotionRelative",
                  "(" + std::to_string(dx) + ".0, " + std::to_string(dy) + ".0)", "(dd)");
  };
  return move(far, far) && move(x - (width_ - 1), y - (height_ - 1));
}

// Takes evdev button codes: kBtnLeft, 0x110, is sent as 272. Unlike the key calls, the code is
// signed here.
bool Gnome::Button(int evdevCode, bool pressed) {
  return Notify("NotifyPointerButton",
                "(" + std::to_string(evdevCode) + ", " + (pressed ? "true" : "false") + ")",
                "(ib)");
}

bool Gnome::Click(int evdevCode) { return Button(evdevCode, true) && Button(evdevCode, false); }

// A failed call gives nullopt, which keeps it apart from 0, a real reading just after input.
std::optional<std::uint64_t> Gnome::IdleTime() {
  const DBusValue reply = bus_->Call(kIdleMonitor, "org.gnome.Mutter.IdleMonitor.GetIdletime");
  if (reply.Empty()) return std::nullopt;
  return static_cast<std::uint64_t>(reply[0].Int());
}

// -- gnome-shell --

bool Gnome::OverviewActive() {
  return kind_ == GnomeKind::Shell && bus_->Get(kShell, "org.gnome.Shell", "OverviewActive").Bool();
}

// Setting the property only asks for the change, so this waits up to 3 s for it to read back as
// wanted.
bool Gnome::SetOverviewActive(bool active) {
  if (kind_ != GnomeKind::Shell ||
      !bus_->Set(kShell, "org.gnome.Shell", "OverviewActive", active ? "true" : "false"))
    return false;
  return WaitUntil([&] { return OverviewActive() == active; }, Millis(3000), Millis(20));
}

// nullopt stands for "not known": mutter alone, or a call that failed.
std::optional<bool> Gnome::Locked() {
  if (kind_ != GnomeKind::Shell) return std::nullopt;
  const DBusValue reply = bus_->Call(kScreenShield, "org.gnome.ScreenSaver.GetActive");
  if (reply.Empty()) return std::nullopt;
  return reply[0].Bool();
}

// nullopt equals neither true nor false, so a failed call just means another try. With mutter
// alone the wait therefore runs its full time and gives false.
bool Gnome::WaitForLocked(bool locked, Millis timeout) {
  return WaitUntil([&] { return Locked() == locked; }, timeout, Millis(20));
}

// True says that the call was answered; Locked() or WaitForLocked() tells the state itself.
bool Gnome::Lock() {
  return kind_ == GnomeKind::Shell &&
         !bus_->Call(kScreenShield, "org.gnome.ScreenSaver.Lock").Empty();
}

}  // namespace drune::testing
