/*
 * Turns the program's arguments and environment into one set of options, or into a single error
 * line. Everything hangs on kOptionTable: parsing, the help text and the list of spellings read
 * it, and a row carries the function that stores its option. ParseHostOptions goes over the
 * arguments twice, first for the options allowed anywhere, then for the host options up to the
 * command text. Only then does it check how the options go together, since a later argument can
 * still complete or contradict an earlier one. The backend and the Windows directory are settled
 * last.
 */
#include "host/options.h"

#include <limits>
#include <utility>
#include <string_view>

#include "host/backend_table.h"
#include "text/cp1252.h"
#include "text/quote.h"

namespace drune::host {

namespace {

// A plain decimal number: digits only, no sign, no blanks, at most `max`.
std::optional<std::uint64_t> Number(std::string_view text, std::uint64_t max) {
  // The length counts leading zeros: twenty digits may pass, twenty-one never do, whatever their
  // value.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after every digit, so n is at most `max` before the next multiplication. With a limit
    // that fits in 32 bits, n * 10 + 9 cannot wrap; a limit near the top of 64 bits would lose
    // that.
    if (n > max) return std::nullopt;
  }
  return n;
}

// Two such numbers with `separator` between them.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Pair(std::string_view text, char separator,
                                                            std::uint64_t max) {
  // Splits at the first separator. A second one lands in the right half, where Number refuses it:
  // "640x480x2" becomes "640" and "480x2", so there is no result. An empty half, as in "640x",
  // fails the same way.
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> a = Number(text.substr(0, at), max);
  const std::optional<std::uint64_t> b = Number(text.substr(at + 1), max);
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

std::string Quote(std::string_view s) { return platform::QuotedForMessage(s); }

// An X window id: decimal, or hexadecimal after 0x; never 0.
std::optional<unsigned long> WindowId(std::string_view text) {
  std::optional<std::uint64_t> n;
  // A bare "0x" is too short for this branch; it goes to the decimal one and fails there at the
  // 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    // Eight hexadecimal digits hold at most 32 bits, the same bound as the decimal branch, so v
    // cannot overflow. Leading zeros count here too: 0x000000001 is refused.
    if (text.size() > 8) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      // For "0x1A": v is 1 after the first digit, then 1 * 16 + 10 = 26.
      v = v * 16 + static_cast<std::uint64_t>(digit);
    }
    n = v;
  } else {
    n = Number(text, 0xFFFFFFFFu);
  }
  if (!n || *n == 0) return std::nullopt;
  return static_cast<unsigned long>(*n);
}

// One option as it was given: the argument, and its value (after '=', or for
// XScreenSaver's options the next argument).
struct Given {
  // Both views borrow from the argument strings, so a Given must not outlive them; an effect that
  // keeps a value copies it into a std::string.
  std::string_view arg;
  // Unset for "--name", set but empty for "--name=". The effects rely on the difference: the first
  // is a missing value, the second a bad one.
  std::optional<std::string_view> value = std::nullopt;
  bool valueIsNext = false;
};

// The command line being read: the options so far, and what only the reading
// needs.
struct Reading {
  HostOptions& o;
  std::vector<std::string>& notes;
  std::string_view namedBy = {};  // the option that named the backend
  // The stored rate cannot show whether it was typed, since --record-fps=25 equals the default;
  // the check that it comes with --record needs this flag.
  bool recordFpsGiven = false;
};

// What an option does to the reading: empty, or a usage error (one line,
// without "drune: ").
using Effect = std::string (*)(Reading&, const Given&);

// Decides only the heading under which --help lists a row. Parsing goes by `anywhere` instead:
// --fps is listed with the host options and yet is recognised after the command text.
enum class Section { Host, Daemon };

// One option: its spellings with their argument as --help shows them (", "
// between them), whether XScreenSaver's convention holds for it (recognised
// anywhere on the command line, before or after the command text and never
// part of it, with one dash or two), its help ('\n' where a line breaks) and
// its effect. A spelling's argument: "=ARG" a value after '=', "[=ARG]" one
// that may be left out, " ARG" (XScreenSaver's) after '=' or as the next
// argument, its effect judging one that is missing.
struct OptionRow {
  std::string_view spellings;
  Section section;
  bool anywhere;
  std::string_view help;
  // A plain function pointer, so a lambda in the table cannot capture; what it changes it reaches
  // through Reading. It may read *g.value unchecked only when its spelling has "=ARG", because
  // ParseHostOptions has then refused a missing value. With "[=ARG]" or " ARG" it must test first.
  Effect effect;
};

// The last one given wins: after --headless --backend=sdl the backend is sdl and `by` is
// "--backend". The callers pass string literals, so the view kept in namedBy stays valid.
std::string NamedBackend(Reading& r, BackendKind kind, std::string_view by) {
  r.o.named = kind;
  r.namedBy = by;
  return {};
}

// A value that names a file or a directory may not be empty.
std::string Path(const Given& g, std::optional<std::string>& into, std::string_view missing) {
  // Needs g.value to be set, which holds for the "=ARG" rows that call this. "-" is stored like
  // any other name.
  if (g.value->empty()) return std::string(missing);
  into = std::string(*g.value);
  return {};
}

// A switch: it sets its flag.
template <bool HostOptions::*flag>
std::string Switch(Reading& r, const Given&) {
  r.o.*flag = true;
  return {};
}

// A number from `min` to `max`; else the usage error, which names it by `unit`.
template <class T>
std::string Ranged(const Given& g, std::string_view option, std::string_view unit,
                   std::uint32_t min, std::uint32_t max, T& into) {
  // Number has already applied `max`, so only the lower end is left to test, and the cast below
  // loses nothing. Text that is no number and a number out of range get the same message.
  const std::optional<std::uint64_t> n = Number(*g.value, max);
  if (!n || *n < min) {
    return "bad " + std::string(option) + " " + Quote(*g.value) + ": expected " +
           std::string(unit) + " from " + std::to_string(min) + " to " + std::to_string(max);
  }
  into = static_cast<std::uint32_t>(*n);
  return {};
}

// Never fails, not even when -visual stands last without its NAME; the note then shows the option
// alone.
std::string Ignored(Reading& r, const Given& g) {
  std::string note = "drune: ignoring " + Quote(g.arg);
  // A value after '=' is already part of g.arg; only one taken from the next argument has to be
  // added, or the note would show it twice.
  if (g.valueIsNext) note += " " + Quote(*g.value);
  r.notes.push_back(note + " (the window given decides)");
  return {};
}

// Searched from the top, first match wins. A new row is enough for parsing, --help and
// OptionSpellings, but a rule about how it combines with other options belongs in the checks at
// the end of ParseHostOptions.
const OptionRow kOptionTable[] = {
    {"--headless", Section::Host, false,
     "use the headless backend (the default without DISPLAY and\nWAYLAND_DISPLAY)",
     [](Reading& r, const Given&) { return NamedBackend(r, BackendKind::Headless, "--headless"); }},
    {"--backend=headless|sdl|wayland", Section::Host, false,
     "choose the backend (under a Wayland compositor: wayland,\nthe saver as the session's lock "
     "where the compositor offers\next-session-lock-v1, else full screen, and the\nconfiguration's "
     "windows; else sdl)",
     [](Reading& r, const Given& g) {
       const std::optional<BackendKind> kind = BackendNamed(*g.value);
       if (!kind) return "bad --backend " + Quote(*g.value) + ": expected headless, sdl or wayland";
       return NamedBackend(r, *kind, "--backend");
     }},
    {"--screen=WxH", Section::Host, false,
     "screen size (headless default 640x480; sdl: a window of\nthat size instead of the whole "
     "display)",
     [](Reading& r, const Given& g) -> std::string {
       const std::string_view v = *g.value;
       // The limit here is wider than the one that counts, so that 70000000x480 is told about the
       // largest side and not that its form is wrong. Zero is a number to Pair and is refused
       // below.
       const auto size = Pair(v, 'x', std::numeric_limits<std::uint32_t>::max());
       if (!size || size->first == 0 || size->second == 0) {
         return "bad --screen " + Quote(v) + ": expected WxH with positive numbers";
       }
       if (size->first > kMaxScreenEdge || size->second > kMaxScreenEdge) {
         return "bad --screen " + Quote(v) + ": at most " + std::to_string(kMaxScreenEdge) +
                " pixels a side";
       }
       // The casts to int rely on the check against kMaxScreenEdge just above.
       r.o.screen = ScreenSize{static_cast<int>(size->first), static_cast<int>(size->second)};
       return {};
     }},
    {"--windir=DIR", Section::Host, false,
     "directory holding CONTROL.INI (default\n$XDG_CONFIG_HOME/drune, else ~/.config/drune)",
     [](Reading& r, const Given& g) -> std::string {
       // An empty windir later means that none was given and the default is to be worked out, so
       // an empty value must not get through.
       if (g.value->empty()) return "--windir needs a directory";
       r.o.windir = std::string(*g.value);
       return {};
     }},
    {"--script=FILE", Section::Host, false,
     "run the script, '-' for standard input (headless only)",
     [](Reading& r, const Given& g) {
       return Path(g, r.o.script, "--script needs a file name ('-' for standard input)");
     }},
    {"--max-ms=N", Section::Host, false, "headless: end the run after N ms of virtual time",
     [](Reading& r, const Given& g) {
       return Ranged(g, "--max-ms", "milliseconds", 0, std::numeric_limits<std::uint32_t>::max(),
                     r.o.maxMs);
     }},
    {"--shot=FILE", Section::Host, false, "write the screen as PNG when the run ends",
     [](Reading& r, const Given& g) { return Path(g, r.o.shot, "--shot needs a file name"); }},
    {"--dump", Section::Host, false, "print the window tree when the run ends",
     Switch<&HostOptions::dump>},
    {"--record=FILE", Section::Host, false,
     "write the run as an animated image, by the name's ending:\n.gif (GIF; a frame of more than "
     "256 colours reduced to a\n6x7x6 colour cube) or .png, .apng (APNG, lossless); the\nlast "
     "frame is the screen when the run ends",
     [](Reading& r, const Given& g) -> std::string {
       if (g.value->empty()) return "--record needs a file name (.gif, .png or .apng)";
       // The format comes from the name alone and is settled here, so a name with another ending
       // fails before anything runs.
       const std::optional<RecordFormat> format = RecordFormatOf(*g.value);
       if (!format) {
         return "bad --record " + Quote(*g.value) +
                ": the name must end in .gif, .png or .apng (the format)";
       }
       r.o.recordFormat = *format;
       r.o.record = std::string(*g.value);
       return {};
     }},
    {"--record-fps=N", Section::Host, false,
     "frames a second of the run's clock, 1 to 100 (default 25)",
     [](Reading& r, const Given& g) {
       r.recordFpsGiven = true;
       return Ranged(g, "--record-fps", "frames a second", 1, kMaxRecordFps, r.o.recordFps);
     }},
    {"--trace=FILE", Section::Host, false, "write the trace, '-' for standard error",
     [](Reading& r, const Given& g) {
       return Path(g, r.o.trace, "--trace needs a file name ('-' for standard error)");
     }},
    {"--trace-gdi", Section::Host, false, "add drawing to the trace",
     Switch<&HostOptions::traceGdi>},
    {"--cursor=X,Y", Section::Host, false,
     "where the cursor starts (default: where the display's\npointer stands, else the screen's "
     "centre)",
     [](Reading& r, const Given& g) -> std::string {
       const std::string_view v = *g.value;
       // Positions count from 0, hence one less than the largest side. The point is not compared
       // with --screen, which may come later on the command line.
       const auto at = Pair(v, ',', kMaxScreenEdge - 1);
       if (!at) {
         return "bad --cursor " + Quote(v) + ": expected X,Y with numbers from 0 to " +
                std::to_string(kMaxScreenEdge - 1);
       }
       r.o.cursor = CursorStart{static_cast<int>(at->first), static_cast<int>(at->second)};
       return {};
     }},
    {"--pen", Section::Host, false, "the platform has a pen extension",
     Switch<&HostOptions::pen>},
    {"--fps, -fps", Section::Host, true,
     "draw ticks and presents per second and the CPU load in the\ntop-left corner (accepted "
     "anywhere on the command line,\nnever part of the command text)",
     Switch<&HostOptions::fps>},
    {"--video-driver=NAME", Section::Host, false,
     "sdl: SDL's video driver by name (default: the first real\ndisplay that opens: x11, kmsdrm)",
     [](Reading& r, const Given& g) {
       return Path(g, r.o.videoDriver, "--video-driver needs a driver's name (x11, kmsdrm, ...)");
     }},
    {"--idle[=MINUTES]", Section::Host, false,
     "wait until the display (X, or Wayland with ext-idle-notify-v1)\nis idle that long, run the "
     "saver\n(/s), wait again; default delay from WIN.INI [windows]\nScreenSaveTimeOut (seconds; "
     "ScreenSaveActive=0: never).\n--windir, --screen, --trace, --trace-gdi, --cursor, --pen,\n"
     "--fps, --shot and --dump pass on to each run of the saver",
     [](Reading& r, const Given& g) -> std::string {
       r.o.idle = true;
       // Plain --idle leaves idleMinutes as it was, while "--idle=" has a value, the empty one,
       // and fails in Ranged. Minutes after a blank are not a value: in "--idle 5" the 5 becomes
       // command text, which --idle refuses.
       if (!g.value) return {};
       return Ranged(g, "--idle", "minutes", 1, kMaxIdleMinutes, r.o.idleMinutes);
     }},
    {"--lock", Section::Host, false,
     "the saver as the session's lock: its prompt asks for the\nlogin password (PAM service "
     "drune, checked in a child\nprocess); alone it means /s; with --idle every saver it runs",
     Switch<&HostOptions::lock>},
    {"--lock-after=SECONDS", Section::Host, false,
     "with --lock: for SECONDS after the saver starts, input\nends it without a password",
     [](Reading& r, const Given& g) {
       return Ranged(g, "--lock-after", "seconds", 0, kMaxLockAfterSeconds, r.o.lockAfter);
     }},
    {"--help", Section::Host, false, "show this text",
     Switch<&HostOptions::help>},
    {"--version", Section::Host, false, "show the version",
     Switch<&HostOptions::version>},

    {"-root", Section::Daemon, true,
     "draw in the window XSCREENSAVER_WINDOW names, else the root\nwindow",
     Switch<&HostOptions::root>},
    {"-window-id ID, --window-id ID, --window-id=ID", Section::Daemon, true,
     "draw in the X window ID (decimal, or hexadecimal after 0x)\nat its size, following its "
     "resizes; no window of our own,\nno input (the daemon's); SIGTERM ends the run (its "
     "outputs\nwritten, it then dies of the signal)",
     [](Reading& r, const Given& g) -> std::string {
       // A missing next argument is not caught by the parsing loop, so it is judged here.
       if (!g.value) return std::string(g.arg) + " needs a window id";
       const std::optional<unsigned long> id = WindowId(*g.value);
       if (!id) {
         return "bad window id " + Quote(*g.value) +
                ": expected a number, decimal or hexadecimal after 0x";
       }
       // The numbers are compared, not the texts: -window-id 0x10 --window-id=16 names one window
       // twice and passes.
       if (r.o.windowId && *r.o.windowId != *id) {
         return "two window ids given (" + std::to_string(*r.o.windowId) + " and " +
                std::to_string(*id) + "); give one";
       }
       r.o.windowId = id;
       return {};
     }},
    // They mean nothing here: the window given decides.
    {"-window, -mono, -install, -noinstall, -no-fps, -pair, -visual NAME", Section::Daemon, true,
     "accepted and ignored, with a note on standard error", Ignored},
};

// One spelling of an option: its name and the kind of argument it takes.
struct Spelling {
  // None refuses a value, Equals demands one after '=', OptionalEquals takes either, and Next
  // takes the following argument when there is no '='.
  enum class Argument { None, Equals, OptionalEquals, Next };
  std::string_view name;
  Argument argument = Argument::None;
  std::string_view hint = {};  // "WxH": what --help shows the argument as
};

// Takes one spelling apart at its first blank, '=' or '['. The views point into `text`, here the
// table's literals.
Spelling SpellingOf(std::string_view text) {
  const std::size_t end = text.find_first_of(" =[");
  Spelling s{text.substr(0, end)};
  if (end == std::string_view::npos) return s;
  const std::string_view rest = text.substr(end);
  using Argument = Spelling::Argument;
  if (rest.starts_with("[=")) {
    s.argument = Argument::OptionalEquals;
    // Drops "[=" in front and "]" behind: from "[=MINUTES]", ten characters, seven are kept,
    // "MINUTES".
    s.hint = rest.substr(2, rest.size() - 3);
  } else {
    s.argument = rest[0] == '=' ? Argument::Equals : Argument::Next;
    s.hint = rest.substr(1);
  }
  return s;
}

// Calls f with each spelling in the table's order and gives it no way to stop early. The separator
// is a comma and a blank together, so a blank alone stays within a spelling, as in "-window-id
// ID".
template <class F>
void ForEachSpelling(const OptionRow& row, F&& f) {
  std::string_view rest = row.spellings;
  for (;;) {
    const std::size_t comma = rest.find(", ");
    f(rest.substr(0, comma));
    if (comma == std::string_view::npos) return;
    rest.remove_prefix(comma + 2);
  }
}

// The first row with a spelling `match` takes, that spelling in `found`;
// null when there is none.
template <class Match>
const OptionRow* Find(Match&& match, Spelling& found) {
  for (const OptionRow& row : kOptionTable) {
    bool hit = false;
    ForEachSpelling(row, [&](std::string_view text) {
      const Spelling s = SpellingOf(text);
      // ForEachSpelling goes on after a match, so `hit` keeps a later spelling of the same row
      // from replacing the first.
      if (!hit && match(row, s)) {
        found = s;
        hit = true;
      }
    });
    if (hit) return &row;
  }
  return nullptr;
}

// An argument's name by XScreenSaver's convention: one dash or two, the
// value after '=' not part of it (the daemon passes "--root").
std::string_view XssName(std::string_view arg) {
  // Table names go through this as well, so "--fps" and "-fps" both compare as "-fps". Only one
  // dash is taken off: "---root" becomes "--root" and matches nothing.
  if (arg.starts_with("--")) arg.remove_prefix(1);
  return arg.substr(0, arg.find('='));
}

}  // namespace

// On failure only `error` counts: the options are then half filled. The order of the steps
// matters, since later checks read what earlier ones set, such as the command text "/s" or the
// window id.
ParsedOptions ParseHostOptions(const std::vector<std::string>& given, const HostEnvironment& env) {
  ParsedOptions result;
  HostOptions& o = result.options;
  Reading reading{o, result.notes};
  // Returns a copy of the result with the error set, together with the notes gathered so far.
  auto fail = [&](std::string message) {
    result.error = "drune: " + std::move(message);
    return result;
  };

  // XScreenSaver's options first, wherever they stand; a switch given a
  // value after '=' is not one of them.
  std::vector<std::string> args;
  args.reserve(given.size());
  // This pass does not stop at "--" or at the command text: in "-- /s -root" the -root is still
  // taken out.
  for (std::size_t g = 0; g < given.size(); ++g) {
    const std::string_view arg = given[g];
    const std::string_view name = XssName(arg);
    const std::size_t equals = arg.find('=');
    Given option{arg};
    if (equals != std::string_view::npos) option.value = arg.substr(equals + 1);
    Spelling spelling;
    const OptionRow* row = Find(
        [&](const OptionRow& r, const Spelling& s) {
          // A switch with '=' is left for the second pass: --fps=1 is found there and refused as
          // taking no value. -fps=1, with one dash, starts the command text instead.
          return r.anywhere && XssName(s.name) == name &&
                 (s.argument != Spelling::Argument::None || !option.value);
        },
        spelling);
    if (row == nullptr) {
      args.push_back(given[g]);
      continue;
    }
    // Takes the next argument whatever it looks like, so -visual -root uses up the -root. With
    // --window-id=5 the value is already there and the next argument is left alone.
    if (spelling.argument != Spelling::Argument::None && !option.value && g + 1 < given.size()) {
      option.value = given[++g];
      option.valueIsNext = true;
    }
    if (std::string error = row->effect(reading, option); !error.empty()) return fail(error);
  }

  // Then the host options, up to "--" or the first other argument: the command text.
  std::size_t i = 0;
  // Stops at the first argument without two dashes, and what follows is command text even if it
  // looks like an option: "/s --dump" is passed on whole.
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (!arg.starts_with("--")) break;

    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    Given option{arg};
    if (eq != std::string_view::npos) option.value = arg.substr(eq + 1);
    Spelling spelling;
    // Names must match exactly here, dashes included, and rows are not filtered by `anywhere`, so
    // that a switch wrongly given a value gets the fitting message below.
    const OptionRow* row =
        Find([&](const OptionRow&, const Spelling& s) { return s.name == name; }, spelling);
    if (row == nullptr) {
      return fail("unknown option " + Quote(name) + " (drune --help lists the options)");
    }
    // The effects of the "=ARG" rows read the value without a test and depend on this check. An
    // empty value passes; the effect judges it.
    if (spelling.argument == Spelling::Argument::Equals && !option.value) {
      return fail("option " + Quote(name) + " needs a value (" + std::string(name) + "=" +
                  std::string(spelling.hint) + ")");
    }
    if (spelling.argument == Spelling::Argument::None && option.value) {
      return fail("option " + Quote(name) + " takes no value");
    }
    if (std::string error = row->effect(reading, option); !error.empty()) return fail(error);
  }

  // Joins the rest with single blanks, so the borders between arguments are lost: "/c" and "1"
  // become "/c 1". With nothing left the command stays empty, which the checks below take as none
  // given.
  for (std::size_t first = i; i < args.size(); ++i) {
    if (i > first) o.command += ' ';
    o.command += args[i];
  }

  // These checks wait until all options are read, so --lock-after=5 --lock is as good as the other
  // order.
  if (reading.recordFpsGiven && !o.record) return fail("--record-fps needs --record=FILE");
  if (o.lockAfter && !o.lock) return fail("--lock-after needs --lock");
  if (o.lock) {
    // The lock is the saver: alone it means /s.
    if (o.command.empty() && !o.idle) o.command = "/s";
    // With --idle the command is still empty here and must stay so, because the check for --idle
    // further down refuses any command text, even "/s".
    if (!o.command.empty() && !IsSaverCommand(o.command)) {
      return fail("--lock runs the saver (/s); command text " + Quote(o.command) +
                  " does not go with it");
    }
    if (o.root || o.windowId) {
      return fail(std::string(o.root ? "-root" : "--window-id") +
                  " draws in a daemon's window, which takes no input; --lock does not go with it");
    }
  }
  if (o.record && o.idle) {
    return fail("--record records one run; --idle runs the saver again and again, so it does not "
                "go with it");
  }

  if (o.root || o.windowId) {
    // A saver daemon's window: the saver, in it, at its size.
    // A window id wins over -root, as a daemon's preview passes both.
    if (o.windowId) o.root = false;
    // Chosen before the environment is looked at, so the messages name the option that was typed
    // even when the id comes from XSCREENSAVER_WINDOW.
    const std::string option = o.windowId ? "--window-id" : "-root";
    if (o.command.empty()) {
      o.command = "/s";
    } else if (!IsSaverCommand(o.command)) {
      return fail(option + " runs the saver in the window given; command text " + Quote(o.command) +
                  " does not go with it");
    }
    // Names the first option that cannot go along, or is empty when there is none. Any backend
    // named by hand clashes, sdl too, and is reported by the option that named it.
    const std::string_view clash = o.idle          ? "--idle"
                                   : o.script      ? "--script"
                                   : o.maxMs       ? "--max-ms"
                                   : o.named       ? reading.namedBy
                                   : o.screen      ? "--screen"
                                   : o.videoDriver ? "--video-driver"
                                                   : "";
    if (!clash.empty()) {
      return fail(option + " draws in a window of the X display, at its size; " +
                  std::string(clash) + " does not go with it");
    }
    // An unset or empty variable leaves windowId unset with root true, which stands for the root
    // window. A value that is no window id is an error, not a reason to fall back to the root
    // window.
    if (o.root && env.xscreensaverWindow && !env.xscreensaverWindow->empty()) {
      o.windowId = WindowId(*env.xscreensaverWindow);
      if (!o.windowId) {
        return fail("bad XSCREENSAVER_WINDOW " + Quote(*env.xscreensaverWindow) +
                    ": expected a window id, decimal or hexadecimal after 0x");
      }
    }
  }
  if (o.idle) {
    // The watch runs the saver on the display (X or Wayland) each time it is idle.
    if (!o.command.empty()) return fail("--idle takes no command text (it runs the saver, /s)");
    // Only a headless backend asked for by name is refused here; sdl or wayland goes on to
    // ChooseBackend.
    if (o.script || o.maxMs || o.named == BackendKind::Headless) {
      return fail(std::string("--idle runs the saver on the display; ") +
                  (o.script ? "--script" : o.maxMs ? "--max-ms" : "the headless backend") +
                  " does not go with it");
    }
  }

  // Comes after the checks above because it is handed the options with command, root and windowId
  // already settled.
  const BackendChoice choice = ChooseBackend(o, env);
  if (!choice.error.empty()) return fail(choice.error);
  o.backend = choice.kind;
  if (choice.note) result.notes.push_back("drune: " + *choice.note);

  // Reached with an empty path only when --windir was not given. A relative XDG_CONFIG_HOME counts
  // as unset: with "conf" there and HOME=/home/u the directory is /home/u/.config/drune. --help
  // and --version need no directory, so they get through without HOME and leave the path empty.
  if (o.windir.empty()) {
    if (env.xdgConfigHome && !env.xdgConfigHome->empty() &&
        std::filesystem::path(*env.xdgConfigHome).is_absolute()) {
      o.windir = std::filesystem::path(*env.xdgConfigHome) / "drune";
    } else if (env.home && !env.home->empty()) {
      o.windir = std::filesystem::path(*env.home) / ".config" / "drune";
    } else if (!o.help && !o.version) {
      return fail("no Windows directory: HOME is not set; give --windir=DIR");
    }
  }
  return result;
}

std::optional<RecordFormat> RecordFormatOf(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  // A '/' after the last dot means the dot belongs to a directory: "out.gif/run" has no ending and
  // gives no format.
  if (dot == std::string_view::npos || file.find('/', dot) != std::string_view::npos) return std::nullopt;
  const std::string_view ending = file.substr(dot);
  using platform::EqualNoCase1252;
  // Case does not matter, so "run.PNG" is APNG as well.
  if (EqualNoCase1252(ending, ".png") || EqualNoCase1252(ending, ".apng")) return RecordFormat::Apng;
  if (EqualNoCase1252(ending, ".gif")) return RecordFormat::Gif;
  return std::nullopt;
}

// True only when the whole text is the saver's command, in either case: "/S" is, "/s 1" is not.
// ParseHostOptions uses it to turn away any other text where only the saver can run.
bool IsSaverCommand(std::string_view command) {
  using platform::EqualNoCase1252;
  return EqualNoCase1252(command, "/s") || EqualNoCase1252(command, "-s") ||
         EqualNoCase1252(command, "s");
}

// Gives the spellings with their arguments as the table has them, such as "--screen=WxH", in table
// order and copied into strings of their own.
std::vector<std::string> OptionSpellings() {
  std::vector<std::string> all;
  for (const OptionRow& row : kOptionTable) {
    ForEachSpelling(row, [&](std::string_view text) { all.emplace_back(text); });
  }
  return all;
}

// Rows come from the table, but the usage, environment and exit status texts are written out by
// hand and have to be changed along with the behaviour they describe.
std::string HelpText() {
  // A row: its spellings, its help from the 26th column on (below them when
  // they reach it).
  constexpr std::size_t kHelpColumn = 25;
  auto rows = [](Section section) {
    std::string out;
    for (const OptionRow& row : kOptionTable) {
      if (row.section != section) continue;
      std::string line = "  " + std::string(row.spellings);
      // "  --dump" has 8 characters and gets 17 blanks; "  --backend=headless|sdl|wayland" has 32,
      // so its help starts on a new line. At exactly 25 it also moves down, as no blank would be
      // left between the two.
      line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                        : "\n" + std::string(kHelpColumn, ' ');
      for (char c : row.help) {
        line += c;
        // Indents the next line of the help text to the same column, so the table's texts carry
        // line breaks but no padding.
        if (c == '\n') line += std::string(kHelpColumn, ' ');
      }
      out += line + "\n";
    }
    return out;
  };
  return "Usage: drune [HOST-OPTION...] [--] [COMMAND-TEXT...]\n"
         "Runs the Drune! screen saver. COMMAND-TEXT is passed to the module: /s (or -s, s) runs\n"
         "the saver, /c (or -c, c) and any other text the configuration dialog.\n"
         "\n"
         "Host options (they come first; '--' ends them):\n" +
         rows(Section::Host) +
         "\n"
         "XScreenSaver's options (anywhere on the command line; alone they mean /s):\n" +
         rows(Section::Daemon) +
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

std::string VersionLine() { return std::string("drune ") + DRUNE_VERSION; }

}  // namespace drune::host
