/*
 * Turns the command line and a snapshot of the environment into HostOptions, or into one error
 * line. ParseHostOptions makes two passes: the first lifts XScreenSaver's options out from
 * wherever they stand, the second reads host options from the front of what is left until the
 * command text begins. Rules between options are checked after both passes, since options may come
 * in any order, and the backend and the directory are settled last. The parser takes the
 * environment as an argument, so FromProcess has to run first when the real one is wanted.
 */
#include "host/options.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "text/cp1252.h"
#include "text/quote.h"

namespace drune::host {

namespace {

// Copies the value, because the pointer getenv returns may go stale when the environment changes.
// An unset variable gives nothing, an empty one an empty string; Set() below treats both alike.
std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// A variable set to nothing counts as unset, so "DISPLAY=" means no display.
bool Set(const std::optional<std::string>& v) { return v.has_value() && !v->empty(); }

// A plain decimal number: digits only, no sign, no blanks, at most `max`.
std::optional<std::uint64_t> Number(std::string_view text, std::uint64_t max) {
  // Twenty digits is the length of the largest 64-bit number; longer text is refused even if it is
  // all leading zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the sum from overflowing: the callers' limits are at most
    // 4294967295, so n * 10 + 9 stays far below 2^64. With a limit of 100, "1000" stops at its
    // fourth digit.
    if (n > max) return std::nullopt;
  }
  return n;
}

std::string Quote(std::string_view s) { return platform::QuotedForMessage(s); }

// Every host option; those with a value hint take "=VALUE", which an
// optional one may leave out.
struct OptionSpec {
  std::string_view name;
  // Empty means the option takes no value. Otherwise the text is also shown in the error for a
  // missing value, as in "--screen=WxH".
  std::string_view valueHint;
  bool valueOptional = false;
};

// The second pass looks names up here before acting on them. A new entry also needs its branch in
// ParseHostOptions, or the option is accepted and does nothing. "--fps" is taken by the first pass
// already; its entry serves "--fps=1", which then gets the "takes no value" error.
constexpr OptionSpec kOptions[] = {
    {"--headless", ""},   {"--backend", "headless|sdl|wayland"}, {"--screen", "WxH"}, {"--windir", "DIR"},
    {"--script", "FILE"}, {"--max-ms", "N"},   {"--shot", "FILE"}, {"--dump", ""},
    {"--trace", "FILE"},  {"--trace-gdi", ""}, {"--cursor", "X,Y"}, {"--pen", ""},
    {"--video-driver", "NAME"}, {"--fps", ""}, {"--record", "FILE"}, {"--record-fps", "N"},
    {"--idle", "MINUTES", true},
    {"--help", ""},       {"--version", ""},
};

// XScreenSaver's options, taken as its programs take them: anywhere on the
// command line, before or after the command text, and never part of it; with
// one dash or two (the daemon passes "--root"), a value after "=" or as the
// next argument.
std::string_view XssName(std::string_view arg) {
  // Dropping one of two dashes lets "--root" and "-root" compare equal to the one-dash names used
  // below.
  if (arg.starts_with("--")) arg.remove_prefix(1);
  // Without a '=' find gives npos and substr keeps the whole argument.
  return arg.substr(0, arg.find('='));
}
// Those that mean nothing here (the window given decides), and those of them
// that take a value.
constexpr std::string_view kIgnoredSwitches[] = {"-window", "-mono", "-install", "-noinstall",
                                                 "-no-fps", "-pair"};
// Kept apart from the plain switches because the value after it has to be skipped too, or it would
// end up in the command text.
constexpr std::string_view kIgnoredWithValue[] = {"-visual"};

template <std::size_t N>
bool OneOf(std::string_view arg, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), arg) != std::end(names);
}

// An X window id: decimal, or hexadecimal after 0x; never 0.
std::optional<unsigned long> WindowId(std::string_view text) {
  // Both notations are held to 32 bits: "0x2a00007" and "44040199" give the same id.
  std::optional<std::uint64_t> n;
  // A bare "0x" is too short for this branch and goes to Number, which refuses the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    // Eight hexadecimal digits fill 32 bits, so the loop below cannot overflow its 64-bit sum.
    if (text.size() > 8) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      v = v * 16 + static_cast<std::uint64_t>(digit);
    }
    n = v;
  } else {
    n = Number(text, 0xFFFFFFFFu);
  }
  // Zero is refused in either notation, so an id that is present is a real number for the later
  // steps to use.
  if (!n || *n == 0) return std::nullopt;
  return static_cast<unsigned long>(*n);
}

}  // namespace

// The values are matched to HostEnvironment's members by position, so the order here has to follow
// the order of their declarations.
HostEnvironment HostEnvironment::FromProcess() {
  return {Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("XDG_CONFIG_HOME"), Env("HOME"),
          Env("XSCREENSAVER_WINDOW")};
}

// `env` is read just where the command line leaves the backend or the directory open, or where
// -root needs its window. On failure the returned options hold whatever was parsed up to then, so
// a caller has to test ok() before using them.
ParsedOptions ParseHostOptions(const std::vector<std::string>& given, const HostEnvironment& env) {
  ParsedOptions result;
  HostOptions& o = result.options;
  auto fail = [&](std::string message) {
    // The prefix also makes the error non-empty whatever the message, which is what ok() tests.
    result.error = "drune: " + std::move(message);
    return result;
  };
  // What the first pass does not take, in its given order: host options, then command text.
  std::vector<std::string> args;
  args.reserve(given.size());
  // This pass looks at every argument and does not stop at "--" or at the command text, so "/s
  // -root" and "-root /s" mean the same.
  for (std::size_t g = 0; g < given.size(); ++g) {
    const std::string_view arg = given[g];
    const std::string_view name = XssName(arg);
    const std::size_t equals = arg.find('=');
    std::optional<std::string_view> value;  // given after '='
    if (equals != std::string_view::npos) value = arg.substr(equals + 1);
    std::optional<std::string_view> windowId;
    // The switches match only without a value. "-fps=1" is left for the second pass, where its
    // single dash makes it the start of the command text.
    if (name == "-fps" && !value) {
      o.fps = true;
    } else if (name == "-root" && !value) {
      o.root = true;
    } else if (name == "-window-id") {
      // The id may be the next argument, so as the last argument the option has nothing to take;
      // the test also keeps given[++g] in range.
      if (!value && g + 1 == given.size()) return fail(std::string(arg) + " needs a window id");
      // Stepping g consumes the next argument whatever it looks like; "-window-id -root" fails
      // below as a bad id rather than setting root.
      windowId = value ? *value : std::string_view(given[++g]);
    } else if (OneOf(name, kIgnoredSwitches) && !value) {
      result.notes.push_back("drune: ignoring " + Quote(arg) + " (the window given decides)");
    } else if (OneOf(name, kIgnoredWithValue)) {
      std::string note = "drune: ignoring " + Quote(arg);
      // The following word goes with the option: "-visual TrueColor /s" leaves just "/s" for the
      // second pass.
      if (!value && g + 1 < given.size()) note += " " + Quote(given[++g]);
      result.notes.push_back(note + " (the window given decides)");
    } else {
      args.push_back(given[g]);
    }
    if (windowId) {
      const std::optional<unsigned long> id = WindowId(*windowId);
      if (!id) {
        return fail("bad window id " + Quote(*windowId) +
                    ": expected a number, decimal or hexadecimal after 0x");
      }
      // Compares numbers, not text, so repeating one id is accepted even in the other notation:
      // "0x10" and "16" agree.
      if (o.windowId && *o.windowId != *id) {
        return fail("two window ids given (" + std::to_string(*o.windowId) + " and " +
                    std::to_string(*id) + "); give one");
      }
      o.windowId = id;
    }
  }

  // Stays empty until an option or a mode picks the backend; the defaults from the environment
  // apply only while it is empty.
  std::optional<BackendKind> chosen;
  std::string_view chosenBy;  // the option that chose it
  bool recordFpsGiven = false;
  std::size_t i = 0;
  // Host options have to come first: the first argument that does not begin with "--" ends the
  // loop, and i then marks where the command text starts. In "/s --dump" both words are command
  // text.
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // The separator itself is skipped, so text after it may begin with "--" and still reach the
    // module.
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg.substr(0, 2) != "--") break;  // the command text begins

    // Splits at the first '=', so a value may hold more of them: "--windir=/a=b" names the
    // directory "/a=b".
    std::size_t eq = arg.find('=');
    std::string_view name = arg.substr(0, eq);
    std::optional<std::string_view> value;
    if (eq != std::string_view::npos) value = arg.substr(eq + 1);

    const OptionSpec* known = nullptr;
    for (const OptionSpec& s : kOptions) {
      if (s.name == name) known = &s;
    }
    if (known == nullptr) return fail("unknown option " + Quote(name));
    // After this check the branches for options with a required value may dereference `value`.
    // "--script=" passes, having a value that is empty, which is why those branches test for empty
    // text themselves.
    if (!known->valueHint.empty() && !known->valueOptional && !value) {
      return fail("option " + Quote(name) + " needs a value (" + std::string(name) + "=" +
                  std::string(known->valueHint) + ")");
    }
    // An empty value is refused as well: "--dump=" fails here.
    if (known->valueHint.empty() && value) {
      return fail("option " + Quote(name) + " takes no value");
    }

    // The last of these options wins, and chosenBy has to follow it so that a later clash message
    // names the option that took effect.
    if (name == "--headless" || name == "--backend") chosenBy = name;
    if (name == "--headless") {
      chosen = BackendKind::Headless;
    } else if (name == "--backend") {
      if (*value == "headless") {
        chosen = BackendKind::Headless;
      } else if (*value == "sdl") {
        chosen = BackendKind::Sdl;
      } else if (*value == "wayland") {
        chosen = BackendKind::Wayland;
      } else {
        return fail("bad --backend " + Quote(*value) + ": expected headless, sdl or wayland");
      }
    } else if (name == "--screen") {
      // Splits at the first 'x', lower case only. "640x480x2" fails because its second half,
      // "480x2", is not a number.
      std::size_t x = value->find('x');
      std::optional<std::uint64_t> w, h;
      if (x != std::string_view::npos) {
        // The wide limit lets numbers beyond the largest edge parse, so that "20000x10" gets the
        // message about the limit below instead of the one about the form.
        w = Number(value->substr(0, x), std::numeric_limits<std::uint32_t>::max());
        h = Number(value->substr(x + 1), std::numeric_limits<std::uint32_t>::max());
      }
      if (!w || !h || *w == 0 || *h == 0) {
        return fail("bad --screen " + Quote(*value) + ": expected WxH with positive numbers");
      }
      if (*w > kMaxScreenEdge || *h > kMaxScreenEdge) {
        return fail("bad --screen " + Quote(*value) + ": at most " +
                    std::to_string(kMaxScreenEdge) + " pixels a side");
      }
      // Both numbers are at most kMaxScreenEdge by now, so the casts to int lose nothing.
      o.screen = ScreenSize{static_cast<int>(*w), static_cast<int>(*h)};
    } else if (name == "--windir") {
      // An empty windir stands for "not given" further down, where the default would silently
      // replace it.
      if (value->empty()) return fail("--windir needs a directory");
      o.windir = std::string(*value);
    } else if (name == "--script") {
      if (value->empty()) return fail("--script needs a file name ('-' for standard input)");
      o.script = std::string(*value);
    } else if (name == "--max-ms") {
      // Zero is allowed here, unlike for the frame rate and the idle time.
      std::optional<std::uint64_t> n = Number(*value, std::numeric_limits<std::uint32_t>::max());
      if (!n) {
        return fail("bad --max-ms " + Quote(*value) +
                    ": expected milliseconds from 0 to 4294967295");
      }
      o.maxMs = static_cast<std::uint32_t>(*n);
    } else if (name == "--shot") {
      if (value->empty()) return fail("--shot needs a file name");
      o.shot = std::string(*value);
    } else if (name == "--record") {
      if (value->empty()) return fail("--record needs a file name (.gif, .png or .apng)");
      // The format is settled from the name here, so a name with an unknown ending stops the
      // parse.
      const std::optional<RecordFormat> format = RecordFormatOf(*value);
      if (!format) {
        return fail("bad --record " + Quote(*value) +
                    ": the name must end in .gif, .png or .apng (the format)");
      }
      o.recordFormat = *format;
      o.record = std::string(*value);
    } else if (name == "--record-fps") {
      std::optional<std::uint64_t> n = Number(*value, kMaxRecordFps);
      if (!n || *n == 0) {
        return fail("bad --record-fps " + Quote(*value) + ": expected frames a second from 1 to " +
                    std::to_string(kMaxRecordFps));
      }
      o.recordFps = static_cast<unsigned>(*n);
      // recordFps has a default, so its value alone cannot tell whether the option was given; the
      // check after the loop needs to know.
      recordFpsGiven = true;
    } else if (name == "--dump") {
      o.dump = true;
    } else if (name == "--trace") {
      if (value->empty()) return fail("--trace needs a file name ('-' for standard error)");
      o.trace = std::string(*value);
    } else if (name == "--trace-gdi") {
      o.traceGdi = true;
    } else if (name == "--cursor") {
      std::size_t comma = value->find(',');
      std::optional<std::uint64_t> cx, cy;
      if (comma != std::string_view::npos) {
        // Positions count from 0, hence one less than the longest edge: 16383 passes, 16384 does
        // not. Whether the point lies on the chosen screen is not checked here.
        cx = Number(value->substr(0, comma), kMaxScreenEdge - 1);
        cy = Number(value->substr(comma + 1), kMaxScreenEdge - 1);
      }
      if (!cx || !cy) {
        return fail("bad --cursor " + Quote(*value) + ": expected X,Y with numbers from 0 to " +
                    std::to_string(kMaxScreenEdge - 1));
      }
      o.cursor = CursorStart{static_cast<int>(*cx), static_cast<int>(*cy)};
    } else if (name == "--pen") {
      o.pen = true;
    } else if (name == "--video-driver") {
      if (value->empty()) return fail("--video-driver needs a driver's name (x11, wayland, ...)");
      o.videoDriver = std::string(*value);
    } else if (name == "--idle") {
      // Without a value idleMinutes stays unset, which leaves the delay to WIN.INI.
      o.idle = true;
      if (value) {
        std::optional<std::uint64_t> n = Number(*value, kMaxIdleMinutes);
        if (!n || *n == 0) {
          return fail("bad --idle " + Quote(*value) + ": expected minutes from 1 to " +
                      std::to_string(kMaxIdleMinutes));
        }
        o.idleMinutes = static_cast<std::uint32_t>(*n);
      }
    } else if (name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    }
  }

  // Joins the remaining arguments with single spaces: "/c" and "x" give "/c x". Comparing i with
  // `first`, not testing for an empty command, keeps the space after an empty first argument.
  for (std::size_t first = i; i < args.size(); ++i) {
    if (i > first) o.command += ' ';
    o.command += args[i];
  }

  // Checked after the loop because --record may follow --record-fps on the command line.
  if (recordFpsGiven && !o.record) return fail("--record-fps needs --record=FILE");
  if (o.record && o.idle) {
    return fail("--record records one run; --idle runs the saver again and again, so it does not "
                "go with it");
  }

  // Script and virtual time need the headless backend; asking for either
  // picks it unless another backend was named outright.
  const bool wantsHeadless = o.script.has_value() || o.maxMs.has_value();
  if (o.root || o.windowId) {
    // A saver daemon's window: the saver, in it, at its size.
    // A window id wins over -root, as a daemon's preview passes both.
    if (o.windowId) o.root = false;
    // Used in the messages below; it names the option that decides when both were given.
    const std::string option = o.windowId ? "--window-id" : "-root";
    // The default has to be filled in before the check, since an empty text is not a saver command
    // to IsSaverCommand.
    if (o.command.empty()) {
      o.command = "/s";
    } else if (!IsSaverCommand(o.command)) {
      return fail(option + " runs the saver in the window given; command text " + Quote(o.command) +
                  " does not go with it");
    }
    // Finds the first option that cannot go with a given window; the order only decides which one
    // is named when several were given. With "--idle --screen=640x480" the message names --idle.
    const std::string_view clash = o.idle          ? "--idle"
                                   : o.script      ? "--script"
                                   : o.maxMs       ? "--max-ms"
                                   : chosen        ? chosenBy
                                   : o.screen      ? "--screen"
                                   : o.videoDriver ? "--video-driver"
                                                   : "";
    if (!clash.empty()) {
      return fail(option + " draws in a window of the X display, at its size; " +
                  std::string(clash) + " does not go with it");
    }
    // Read for -root alone: root was cleared above if an id was given, so the variable does not
    // override one. When it is unset or empty, windowId stays empty, which stands for the root
    // window.
    if (o.root && Set(env.xscreensaverWindow)) {
      o.windowId = WindowId(*env.xscreensaverWindow);
      if (!o.windowId) {
        return fail("bad XSCREENSAVER_WINDOW " + Quote(*env.xscreensaverWindow) +
                    ": expected a window id, decimal or hexadecimal after 0x");
      }
    }
    // Handled from here like a backend named outright. The clash check has already refused
    // --script and --max-ms, so the headless test below cannot trip on it.
    chosen = BackendKind::Window;
  }
  if (o.idle) {
    // The watch runs the saver on the display (X or Wayland) each time it is idle.
    if (!o.command.empty()) return fail("--idle takes no command text (it runs the saver, /s)");
    // wantsHeadless covers --script and --max-ms; the second test covers a headless backend that
    // was named. The message names the first of the three that applies.
    if (wantsHeadless || chosen == BackendKind::Headless) {
      return fail(std::string("--idle runs the saver on the display; ") +
                  (o.script ? "--script" : o.maxMs ? "--max-ms" : "the headless backend") +
                  " does not go with it");
    }
    chosen = BackendKind::Sdl;
  }
  // A chosen backend is taken without looking at the display variables, so "--backend=sdl" is not
  // refused here when both are unset.
  if (chosen) {
    o.backend = *chosen;
    // Catches a named sdl or wayland together with --script or --max-ms; the modes above have made
    // their own checks.
    if (o.backend != BackendKind::Headless && wantsHeadless) {
      return fail(std::string(o.script ? "--script" : "--max-ms") +
                  " needs the headless backend");
    }
  } else if (wantsHeadless || (!Set(env.display) && !Set(env.waylandDisplay))) {
    o.backend = BackendKind::Headless;
    // Tells a missing display from a wish for headless: with a display, --max-ms=500 runs headless
    // without a note; with none, the same line adds the note. --help and --version need neither.
    if (!Set(env.display) && !Set(env.waylandDisplay) && !o.help && !o.version) {
      // Headless only for want of a display: without a script or a time limit
      // the run (saver or configuration) would never end.
      if (!wantsHeadless) {
        return fail("no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                    "--headless --max-ms=N runs it without one");
      }
      result.notes.push_back("drune: no display (DISPLAY and WAYLAND_DISPLAY are unset): "
                             "running headless");
    }
  } else if (Set(env.waylandDisplay) && IsSaverCommand(o.command) && !o.screen && !o.videoDriver) {
    // Under a Wayland compositor the saver locks the session, even where
    // XWayland offers an X display too (X grabs hold nothing there).
    o.backend = BackendKind::Wayland;
    // Records that wayland was a default. The checks below for a named wayland are skipped, as the
    // condition above has already covered them, and SDL may stand in if the session cannot be
    // locked.
    o.waylandOrSdl = true;
  } else {
    // Reached with a display for the configuration dialog, for the saver under X alone, and for a
    // saver under Wayland that was given --screen or --video-driver.
    o.backend = BackendKind::Sdl;
  }
  // A named wayland backend fails on what the automatic choice avoids by picking sdl:
  // "--backend=wayland" needs "/s" spelled out, as an empty command text means configuration.
  if (o.backend == BackendKind::Wayland && !o.waylandOrSdl) {
    if (!IsSaverCommand(o.command)) {
      return fail("--backend=wayland runs the saver (/s); command text " + Quote(o.command) +
                  " is configuration, which runs on sdl");
    }
    if (o.screen || o.videoDriver) {
      return fail(std::string("--backend=wayland locks the session on every output; ") +
                  (o.screen ? "--screen" : "--video-driver") + " does not go with it");
    }
  }

  if (o.windir.empty()) {
    // A relative XDG_CONFIG_HOME is passed over, as the XDG base directory rules ask. With "cfg"
    // there and HOME=/home/u the result is /home/u/.config/drune.
    if (Set(env.xdgConfigHome) && std::filesystem::path(*env.xdgConfigHome).is_absolute()) {
      o.windir = std::filesystem::path(*env.xdgConfigHome) / "drune";
    } else if (Set(env.home)) {
      o.windir = std::filesystem::path(*env.home) / ".config" / "drune";
    } else if (!o.help && !o.version) {
      // With --help or --version the missing directory is no error, and windir may then stay empty
      // after a good parse.
      return fail("no Windows directory: HOME is not set; give --windir=DIR");
    }
  }
  return result;
}


// Only the last dot counts, so "a.gif.png" asks for APNG. A '/' after it means the dot belongs to
// a directory: "out.gif/run" has no ending and gives nothing.
std::optional<RecordFormat> RecordFormatOf(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || file.find('/', dot) != std::string_view::npos) return std::nullopt;
  const std::string_view ending = file.substr(dot);
  using platform::EqualNoCase1252;
  // Letter case is ignored, so "RUN.PNG" works too.
  if (EqualNoCase1252(ending, ".png") || EqualNoCase1252(ending, ".apng")) return RecordFormat::Apng;
  if (EqualNoCase1252(ending, ".gif")) return RecordFormat::Gif;
  return std::nullopt;
}

bool IsSaverCommand(std::string_view command) {
  using platform::EqualNoCase1252;
  // The whole text has to match: "/S" is the saver, while "/s 1" is not and counts as
  // configuration.
  return EqualNoCase1252(command, "/s") || EqualNoCase1252(command, "-s") ||
         EqualNoCase1252(command, "s");
}

std::string HelpText() {
  // Limits and defaults are written out by hand, such as 1 to 100 and 25 for --record-fps, so a
  // change to kOptions or to the constants in the header has to be repeated here.
  return "Usage: drune [HOST-OPTION...] [--] [COMMAND-TEXT...]\n"
         "Runs the Drune! screen saver. COMMAND-TEXT is passed to the module: /s (or -s, s) runs\n"
         "the saver, /c (or -c, c) and any other text the configuration dialog.\n"
         "\n"
         "Host options (they come first; '--' ends them):\n"
         "  --headless             use the headless backend (the default without DISPLAY and\n"
         "                         WAYLAND_DISPLAY)\n"
         "  --backend=headless|sdl|wayland\n"
         "                         choose the backend (the saver under a Wayland compositor:\n"
         "                         wayland, the session's lock, where the compositor offers\n"
         "                         ext-session-lock-v1; else sdl)\n"
         "  --screen=WxH           screen size (headless default 640x480; sdl: a window of\n"
         "                         that size instead of the whole display)\n"
         "  --windir=DIR           directory holding CONTROL.INI (default\n"
         "                         $XDG_CONFIG_HOME/drune, else ~/.config/drune)\n"
         "  --script=FILE          run the script, '-' for standard input (headless only)\n"
         "  --max-ms=N             headless: end the run after N ms of virtual time\n"
         "  --shot=FILE            write the screen as PNG when the run ends\n"
         "  --dump                 print the window tree when the run ends\n"
         "  --record=FILE          write the run as an animated image, by the name's ending:\n"
         "                         .gif (GIF; a frame of more than 256 colours reduced to a\n"
         "                         6x7x6 colour cube) or .png, .apng (APNG, lossless); the\n"
         "                         last frame is the screen when the run ends\n"
         "  --record-fps=N         frames a second of the run's clock, 1 to 100 (default 25)\n"
         "  --trace=FILE           write the trace, '-' for standard error\n"
         "  --trace-gdi            add drawing to the trace\n"
         "  --cursor=X,Y           where the cursor starts (default: where the display's\n"
         "                         pointer stands, else the screen's centre)\n"
         "  --pen                  the platform has a pen extension\n"
         "  --fps, -fps            draw ticks and presents per second and the CPU load in the\n"
         "                         top-left corner (accepted anywhere on the command line,\n"
         "                         never part of the command text)\n"
         "  --video-driver=NAME    sdl: SDL's video driver by name (default: the first real\n"
         "                         display that opens: x11, wayland, kmsdrm)\n"
         "  --idle[=MINUTES]       wait until the display (X, or Wayland with ext-idle-notify-v1)\n"
         "                         is idle that long, run the saver\n"
         "                         (/s), wait again; default delay from WIN.INI [windows]\n"
         "                         ScreenSaveTimeOut (seconds; ScreenSaveActive=0: never).\n"
         "                         --windir, --screen, --trace, --trace-gdi, --cursor, --pen,\n"
         "                         --fps, --shot and --dump pass on to each run of the saver\n"
         "  --help                 show this text\n"
         "  --version              show the version\n"
         "\n"
         "XScreenSaver's options (anywhere on the command line; alone they mean /s):\n"
         "  -root                  draw in the window XSCREENSAVER_WINDOW names, else the root\n"
         "                         window\n"
         "  -window-id ID, --window-id ID, --window-id=ID\n"
         "                         draw in the X window ID (decimal, or hexadecimal after 0x)\n"
         "                         at its size, following its resizes; no window of our own,\n"
         "                         no input (the daemon's); SIGTERM ends the run (its outputs\n"
         "                         written, it then dies of the signal)\n"
         "  -window, -mono, -install, -noinstall, -no-fps, -pair, -visual NAME\n"
         "                         accepted and ignored, with a note on standard error\n"
         "\n"
         "Environment: DRUNE_PRESENT=shm puts frames on an X display through shared memory (the\n"
         "default there), DRUNE_PRESENT=gl through SDL's renderer (OpenGL; the default on other\n"
         "displays, and faster where a GPU draws the screen).\n"
         "\n"
         "Exit status: the module's exit value; 3 when the host ended the run (script ran out,\n"
         "--max-ms passed); 2 for a usage error; 4 when the display cannot be opened; 5 when an\n"
         "output file (screenshot, recording, trace, dump) could not be written in a run that\n"
         "otherwise ended normally.\n";
}

// DRUNE_VERSION has to expand to text that can be appended to a string.
std::string VersionLine() { return std::string("drune ") + DRUNE_VERSION; }

}  // namespace drune::host
