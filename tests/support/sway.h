// A private headless sway compositor for the Wayland tests, and the tools that
// drive it and look at it: swaymsg, grim, wtype and foot.
//
// Each Sway has its own runtime directory (0700), so test programs running at
// once under ctest -j never meet. As root the compositor runs as 65534:65534
// (sway 1.7 refuses root; 1.8.1 is run the same way to keep them alike); the
// clients started here run as the test process and still connect.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace drune::testing {

// What every output shows where no surface covers it (0xRRGGBB): sway's
// clear colour, the same on both versions (no swaybg runs).
inline constexpr std::uint32_t kSwayBackground = 0x3f3f3f;

// Debian's sway 1.7 (/usr/bin/sway: no ext-session-lock-v1, no
// ext-idle-notify-v1, no `output unplug`), or sway 1.8.1 with both, at $DRUNE_SWAY
// or else where ../shared/tools/build-sway.sh installs it.
enum class SwayVersion { Debian, Lock };
const char* ToString(SwayVersion version);

struct OutputMode {
  int width = 1280;
  int height = 720;
};

// An output as swaymsg -t get_outputs reports it.
struct SwayOutput {
  std::string name;  // HEADLESS-N
  bool active = false;
  int x = 0, y = 0, width = 0, height = 0;  // layout rect
};

// A view (toplevel window) of the tree, as swaymsg -t get_tree reports it.
struct SwayWindow {
  std::string appId;
  pid_t pid = 0;
  bool focused = false;
  bool fullscreen = false;
  int x = 0, y = 0, width = 0, height = 0;  // layout rect
};

// A parsed JSON value, enough to read what swaymsg prints.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;                          // Array
  std::vector<std::pair<std::string, Json>> members;  // Object, in order

  const Json* Find(const std::string& key) const;  // nullptr when absent
  std::string String(const std::string& key) const;
  double Number(const std::string& key, double fallback = 0) const;
  bool Bool(const std::string& key) const;
};
// nullopt for text that is not one JSON value.
std::optional<Json> ParseJson(const std::string& text);

class Sway {
 public:
  // Starts the compositor with the given outputs, left to right at y 0 (the
  // first, HEADLESS-1, at 0,0); Running() once every output reports its mode.
  explicit Sway(SwayVersion version, std::vector<OutputMode> outputs = {{1280, 720}});
  ~Sway();  // SIGTERM, SIGKILL after 2 s, removes the runtime directory
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  bool Running();
  const std::string& Failure() const { return failure_; }  // why it did not start
  SwayVersion Version() const { return version_; }
  const std::filesystem::path& RuntimeDir() const { return dir_; }
  const std::string& Socket() const { return socket_; }  // wayland-N in RuntimeDir()

  // What a client of this compositor gets: WAYLAND_DISPLAY, XDG_RUNTIME_DIR,
  // SWAYSOCK, and DISPLAY set empty (Child keeps the rest of the test's own
  // environment), so that nothing reaches the test's X server by mistake.
  // (A WAYLAND_SOCKET in the test's environment would still win: none is set.)
  std::vector<std::string> Environment() const;

  // swaymsg with arguments split at blanks (no shell: `#204060` stays a word):
  // its exit status (0 done, 2 the command failed), and its standard output.
  int Msg(const std::string& args) const;
  std::string MsgOutput(const std::string& args) const;

  std::vector<SwayOutput> Outputs() const;
  std::vector<SwayWindow> Windows() const;
  std::optional<SwayWindow> Focused() const;  // the view with the keyboard focus

  // create_output, then the new output's mode and position; waits until it
  // reports them. Its name (HEADLESS-N; numbers are not reused) in *name.
  bool AddOutput(int width, int height, int x, int y, std::string* name = nullptr);
  // `output NAME unplug`: the output and its wl_output go away. sway 1.8.1
  // only; on 1.7 the command does not exist (and `disable` fails to commit
  // on a headless output), so this returns false there.
  bool RemoveOutput(const std::string& name);
  // Waits until the output reports this mode and position.
  bool WaitForOutput(const std::string& name, int width, int height, int x, int y,
                     Millis timeout = Millis(5000)) const;

  // grim of the whole layout as RGB, from the layout's top-left corner (0,0
  // for the outputs set up here). Areas no output covers come out black
  // (0x000000: grim leaves them transparent, and the RGB drops the alpha).
  // Empty when grim fails (ShotRect: a box that meets no output).
  Image Shot() const;
  Image ShotRect(int x, int y, int width, int height) const;  // grim -g
  // Shots until one shows what `ready` looks for; the last one taken.
  Image ShotWhen(const std::function<bool(const Image&)>& ready, Millis timeout) const;

  // wtype with these arguments (shell words, e.g. "-k Return" or "'a b'"): its
  // exit status. Each call is a new virtual keyboard, and on both versions
  // the keys of its first tens of milliseconds are often lost: a pause, a
  // Shift_L and a pause go first, so callers need not care. wtype's -M shift
  // sends no Shift key; give Shift+Tab as "-P Shift_L -k Tab -p Shift_L".
  int Type(const std::string& wtypeArgs) const;
  // A drag with the left button from one point of the layout to another, in
  // steps, by a virtual pointer of its own (drune_virtual_pointer; headless
  // sway has no pointer else). False when it could not run.
  bool Drag(int fromX, int fromY, int toX, int toY) const;
  // `input type:keyboard xkb_layout LAYOUT`; false when sway cannot compile
  // it. It reaches keyboards that come later; wtype's keys do not change with
  // it (each wtype call brings its own keymap and sends keysyms).
  bool SetKeyboardLayout(const std::string& layout) const;

  // foot running `sh -c shellCommand` with this app_id; its output (foot's
  // log, not the terminal's) to `log` when given.
  std::unique_ptr<Child> Foot(const std::string& shellCommand, const std::string& appId,
                              const std::filesystem::path& log = {}) const;
  // Waits until a view of this pid (or app_id) holds the keyboard focus;
  // false when the time runs out.
  bool WaitForFocus(pid_t pid, Millis timeout = Millis(5000)) const;
  bool WaitForFocus(const std::string& appId, Millis timeout = Millis(5000)) const;

  // The compositor's log so far (its standard error).
  std::string Log() const;

 private:
  bool Start(const std::vector<OutputMode>& outputs);
  bool Fail(const std::string& why);
  // A tool's exit status (-1 when it could not run or outlasted 10 s), with
  // its standard output in *out.
  int Tool(const std::vector<std::string>& args, std::string* out = nullptr) const;

  SwayVersion version_;
  std::filesystem::path sway_, swaymsg_;
  std::filesystem::path dir_;
  std::string socket_, swaysock_;
  pid_t pid_ = -1;
  std::string failure_;
};

}  // namespace drune::testing
