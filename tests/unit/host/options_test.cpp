// The host's command line.
#include "host/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using drune::host::BackendKind;
using drune::host::CursorStart;
using drune::host::HostEnvironment;
using drune::host::ParsedOptions;
using drune::host::ParseHostOptions;
using drune::host::ScreenSize;

namespace {

// The four values are, in order, DISPLAY, WAYLAND_DISPLAY, the configuration directory and the
// home directory. An absent value means the variable is unset, which the parser tells apart from
// one that is set but empty. The saver daemon's window is not given here and keeps its default.
HostEnvironment NoDisplay() { return {std::nullopt, std::nullopt, std::nullopt, "/home/u"}; }
HostEnvironment X11() { return {":0", std::nullopt, std::nullopt, "/home/u"}; }

// A test that passes no environment gets an X display, so the refusal of an endless run without a
// display does not get in its way.
ParsedOptions Parse(std::vector<std::string> args, const HostEnvironment& env = X11()) {
  return ParseHostOptions(args, env);
}

// Options are read up to the first word that is not one, or up to "--", which is dropped; what
// follows is joined with one blank between words. So "--dump", "a", " b" after "--" give "--dump a
// b", with two blanks before the b: one from the joining and one of the argument's own.
TEST(HostOptions, CommandText) {
  struct Case {
    std::vector<std::string> args;
    std::string command;
  } cases[] = {
      {{}, ""},
      {{"/s"}, "/s"},
      {{"--headless", "-s"}, "-s"},
      {{"--dump", "/c", "--headless", "x"}, "/c --headless x"},  // options come first only
      {{"--", "/s x"}, "/s x"},
      {{"--pen", "--", "--dump", "a", " b"}, "--dump a  b"},
      {{"--"}, ""},
      {{"-"}, "-"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = Parse(c.args);
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.options.command, c.command);
  }
  // The table compares just the text for these arguments; here the leading --dump must also have
  // taken effect instead of merely vanishing from the command.
  EXPECT_TRUE(Parse({"--dump", "/c", "--headless", "x"}).options.dump);
}

// Unlike the other options, fps is picked out wherever it stands, even behind "--", and in both
// spellings. It does not end the reading of options either: in "--fps --dump /c" the --dump is
// still an option, so the command is "/c".
TEST(HostOptions, FpsAnywhereIsNeverCommandText) {
  struct Case {
    std::vector<std::string> args;
    std::string command;
  } cases[] = {
      {{"-fps", "/s"}, "/s"},
      {{"/s", "-fps"}, "/s"},
      {{"--fps", "--dump", "/c"}, "/c"},
      {{"/c", "x", "--fps", "y"}, "/c x y"},
      {{"--", "/s", "-fps"}, "/s"},
      {{"-fps"}, ""},
  };
  for (const Case& c : cases) {
    ParsedOptions p = Parse(c.args);
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_TRUE(p.options.fps) << c.command;
    EXPECT_EQ(p.options.command, c.command);
  }
  EXPECT_FALSE(Parse({"/s"}).options.fps);
  // The match is on the whole word, so a longer word that begins with -fps stays in the command
  // text.
  EXPECT_EQ(Parse({"/s", "-fpsx"}).options.command, "/s -fpsx");
  EXPECT_EQ(Parse({"--fps=1", "/s"}).error, "drune: option '--fps' takes no value");
}

// XScreenSaver's way of giving a saver its window: anywhere on the command
// line, alone meaning /s; its options that mean nothing here are noted and
// never become command text.
TEST(HostOptions, SaverDaemonWindow) {
  HostEnvironment x11{":0", std::nullopt, std::nullopt, "/home/u"};
  // The two environments differ just in the window the daemon announces, so rows with the same
  // -root show what that variable changes.
  HostEnvironment daemon = x11;
  daemon.xscreensaverWindow = "0x800C9C";
  struct Case {
    std::vector<std::string> args;
    // Held by reference, so both environments have to be declared before the table and outlive it.
    const HostEnvironment& env;
    // Absent means that -root had no window in the environment to use and stands for the root
    // window itself.
    std::optional<unsigned long> window;
    std::string command;
    // One note for each ignored option, with its value counted in: "-mono -install -visual
    // default" makes three, since "default" belongs to -visual and must not slip into the command.
    // The -fps beside them has a meaning here and adds none.
    std::size_t notes;
  } cases[] = {
      {{"-window-id", "0x800C9C"}, x11, 0x800C9C, "/s", 0},
      {{"/s", "--window-id", "8391836"}, x11, 8391836, "/s", 0},
      {{"--window-id=0X800c9c", "-s"}, x11, 0x800C9C, "-s", 0},
      {{"-root"}, daemon, 0x800C9C, "/s", 0},
      {{"-root"}, x11, std::nullopt, "/s", 0},  // the root window
      {{"-root", "-mono", "-install", "-visual", "default", "-fps"}, daemon, 0x800C9C, "/s", 3},
      {{"--windir=/w", "--shot=s.png", "--", "/s", "-root"}, daemon, 0x800C9C, "/s", 0},
      {{"--root", "--mono", "--visual=default"}, daemon, 0x800C9C, "/s", 2},  // as the daemon passes them
      // A preview's command line: the window id wins over -root, wherever it stands.
      {{"-root", "--window-id", "0x1200007"}, daemon, 0x1200007, "/s", 0},
      {{"--window-id=0x1200007", "--root"}, x11, 0x1200007, "/s", 0},
      {{"--window-id", "5", "-window-id", "0x5"}, x11, 5, "/s", 0},  // the same window twice
  };
  for (const Case& c : cases) {
    ParsedOptions p = Parse(c.args, c.env);
    ASSERT_TRUE(p.ok()) << p.error;
    // The window backend is expected even where no id results, so the choice hangs on the option
    // given and not on a window having been found.
    EXPECT_EQ(p.options.backend, BackendKind::Window);
    EXPECT_EQ(p.options.command, c.command);
    EXPECT_EQ(p.options.windowId, c.window);
    EXPECT_EQ(p.notes.size(), c.notes);
  }
  // The daemon's options and fps go together: the flag must survive although the command is filled
  // in as /s.
  EXPECT_TRUE(Parse({"-root", "-fps"}, daemon).options.fps);
  EXPECT_FALSE(Parse({"-root", "--window-id", "0x1200007"}, daemon).options.root) << "the id wins";
  // No window is asked for here, and still -mono neither counts as command text nor stops the
  // parse.
  EXPECT_EQ(Parse({"-mono", "/c"}).options.command, "/c") << "noted anywhere, window or not";

  // Ids must be positive, fit in 32 bits and be numbers to the last character, so 0, 0x1FFFFFFFF
  // and 12a all fail. Two ids are compared by value and reported in decimal: 5 and 0x5 agree in
  // the table above, while 0x10 and 17 clash as "16 and 17".
  struct Bad {
    std::vector<std::string> args;
    std::string error;
  } bad[] = {
      {{"-window-id"}, "drune: -window-id needs a window id"},
      {{"--window-id=0"}, "drune: bad window id '0': expected a number, decimal or hexadecimal after 0x"},
      {{"--window-id=0x1FFFFFFFF"}, "drune: bad window id '0x1FFFFFFFF': expected a number, decimal or hexadecimal after 0x"},
      {{"-window-id", "12a"}, "drune: bad window id '12a': expected a number, decimal or hexadecimal after 0x"},
      {{"-window-id", "5", "--window-id=6"}, "drune: two window ids given (5 and 6); give one"},
      {{"-root", "--window-id=0x10", "-window-id", "17"}, "drune: two window ids given (16 and 17); give one"},
      {{"-root", "/c"}, "drune: -root runs the saver in the window given; command text '/c' does not go with it"},
      {{"--screen=640x480", "-root"}, "drune: -root draws in a window of the X display, at its size; --screen does not go with it"},
      {{"--headless", "--window-id=5"}, "drune: --window-id draws in a window of the X display, at its size; --headless does not go with it"},
      {{"--idle", "-root"}, "drune: -root draws in a window of the X display, at its size; --idle does not go with it"},
  };
  for (const Bad& b : bad) EXPECT_EQ(Parse(b.args, x11).error, b.error);
  // A malformed window from the environment is an error too, and the message names the variable,
  // because the command line holds no such value.
  HostEnvironment broken = x11;
  broken.xscreensaverWindow = "zz";
  EXPECT_EQ(Parse({"-root"}, broken).error,
            "drune: bad XSCREENSAVER_WINDOW 'zz': expected a window id, decimal or hexadecimal after 0x");
}

// All these options fit in one command line because the backend is headless, which --script
// requires. The numbers sit on the edges of their ranges: the largest 32-bit value for --max-ms,
// and 0 and 16383 for the cursor.
TEST(HostOptions, EveryOption) {
  ParsedOptions p = Parse({"--backend=headless", "--screen=800x600", "--windir=/tmp/w",
                           "--script=-", "--max-ms=4294967295", "--shot=out.png", "--dump",
                           "--trace=-", "--trace-gdi", "--cursor=0,16383", "--pen", "--help",
                           "--version", "/s"});
  ASSERT_TRUE(p.ok()) << p.error;
  const auto& o = p.options;
  EXPECT_EQ(o.backend, BackendKind::Headless);
  EXPECT_EQ(o.screen, (ScreenSize{800, 600}));
  EXPECT_EQ(o.windir, "/tmp/w");
  // The "-" is kept as written; the parser does not turn it into a stream.
  EXPECT_EQ(o.script, "-");
  EXPECT_EQ(o.maxMs, 4294967295u);
  EXPECT_EQ(o.shot, "out.png");
  EXPECT_TRUE(o.dump && o.traceGdi && o.pen && o.help && o.version);
  EXPECT_EQ(o.trace, "-");
  EXPECT_EQ(o.cursor, (CursorStart{0, 16383}));
  EXPECT_EQ(o.command, "/s");

  // This relies on the default X display: with none set, an empty command line is refused and ok()
  // would fail.
  ParsedOptions bare = Parse({});
  ASSERT_TRUE(bare.ok());
  // Options that carry a value must be absent when not given, so that a caller can tell "not
  // given" from a value such as 0 or an empty name.
  EXPECT_FALSE(bare.options.screen || bare.options.script || bare.options.maxMs ||
               bare.options.shot || bare.options.trace || bare.options.cursor);
  EXPECT_FALSE(bare.options.dump || bare.options.traceGdi || bare.options.pen);
}

// An explicit choice comes first, then --script or --max-ms, which imply headless, and then the
// display variables. With no command text, an X display gives sdl and a Wayland display alone
// gives wayland.
TEST(HostOptions, BackendChoice) {
  const HostEnvironment x11{":0", std::nullopt, std::nullopt, "/h"};
  const HostEnvironment wayland{std::nullopt, "wayland-0", std::nullopt, "/h"};
  const HostEnvironment emptyVars{"", "", std::nullopt, "/h"};
  // The run needs something that ends it, here a time limit and below a script; without either it
  // would be refused for want of a display.
  EXPECT_EQ(Parse({"--max-ms=1"}, NoDisplay()).options.backend, BackendKind::Headless);
  EXPECT_EQ(Parse({"--script=s.txt"}, emptyVars).options.backend, BackendKind::Headless);
  EXPECT_EQ(Parse({}, x11).options.backend, BackendKind::Sdl);
  EXPECT_EQ(Parse({}, wayland).options.backend, BackendKind::Wayland);  // the configuration
  EXPECT_EQ(Parse({"--headless"}, x11).options.backend, BackendKind::Headless);
  // A backend named outright is kept even though no display is set; the parser does not fall back
  // to headless.
  EXPECT_EQ(Parse({"--backend=sdl"}, NoDisplay()).options.backend, BackendKind::Sdl);
  // The --headless that follows overrides the backend named before it; the pair is not an error.
  EXPECT_EQ(Parse({"--backend=sdl", "--headless"}, x11).options.backend, BackendKind::Headless);
  // A script or virtual time only make sense headless.
  EXPECT_EQ(Parse({"--script=s.txt"}, x11).options.backend, BackendKind::Headless);
  EXPECT_EQ(Parse({"--max-ms=10"}, x11).options.backend, BackendKind::Headless);
  // A script moves an unstated backend to headless but does not override a stated one: the
  // contradiction is reported instead.
  EXPECT_EQ(Parse({"--backend=sdl", "--script=s.txt"}).error,
            "drune: --script needs the headless backend");
}

// With WAYLAND_DISPLAY set the saver gets the wayland backend even if DISPLAY is set as well.
// Asking for --screen or --video-driver moves it to sdl, and a backend named outright is kept
// whatever the variables say.
TEST(HostOptions, TheSaverUnderWaylandLocksTheSession) {
  const HostEnvironment wayland{std::nullopt, "wayland-1", std::nullopt, "/h"};
  // A Wayland session that also offers an X display: both variables are set, and the Wayland one
  // has to win for the saver.
  const HostEnvironment xwayland{":0", "wayland-1", std::nullopt, "/h"};
  const HostEnvironment x11{":0", std::nullopt, std::nullopt, "/h"};
  struct Case {
    std::vector<std::string> args;
    HostEnvironment env;
    BackendKind backend;
  };
  const Case cases[] = {
      {{"/s"}, wayland, BackendKind::Wayland},
      {{"-S"}, xwayland, BackendKind::Wayland},  // X grabs hold nothing against Wayland clients
      {{"/s"}, x11, BackendKind::Sdl},
      {{"/c"}, wayland, BackendKind::Wayland},   // configuration: windows of our own
      {{"--backend=wayland", "/c"}, wayland, BackendKind::Wayland},
      {{"--backend=sdl", "/c"}, xwayland, BackendKind::Sdl},
      {{"--screen=800x600", "/s"}, wayland, BackendKind::Sdl},
      {{"--video-driver=wayland", "/s"}, wayland, BackendKind::Sdl},
      {{"--backend=sdl", "/s"}, wayland, BackendKind::Sdl},
      {{"--backend=wayland", "/s"}, wayland, BackendKind::Wayland},
      {{"--backend=wayland", "/s"}, x11, BackendKind::Wayland},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = Parse(c.args, c.env);
    ASSERT_TRUE(p.ok()) << p.error;
    // The command stands last in each row, so it labels a failure.
    EXPECT_EQ(p.options.backend, c.backend) << c.args.back();
  }
  // Without --backend the same --screen picks sdl, as in the table; with wayland demanded there is
  // no backend left that satisfies both, so it is an error.
  EXPECT_EQ(Parse({"--backend=wayland", "--screen=800x600", "/s"}, wayland).error,
            "drune: --backend=wayland locks the session on every output; --screen does not go "
            "with it");
}

// The directory comes from --windir, else from "drune" below the configuration directory, else
// from ".config/drune" below the home directory. A configuration directory that is empty or
// relative counts as not given.
TEST(HostOptions, WindowsDirectoryDefault) {
  EXPECT_EQ(Parse({}, {":0", std::nullopt, "/xdg", "/home/u"}).options.windir, "/xdg/drune");
  EXPECT_EQ(Parse({}, {":0", std::nullopt, "", "/home/u"}).options.windir,
            "/home/u/.config/drune");
  EXPECT_EQ(Parse({}, {":0", std::nullopt, "relative", "/home/u"}).options.windir,
            "/home/u/.config/drune");
  // A relative --windir is taken as it is; the demand for an absolute path holds for the
  // environment's directory alone.
  EXPECT_EQ(Parse({"--windir=w"}, {":0", std::nullopt, "/xdg", "/h"}).options.windir, "w");
  // With neither directory known there is nothing to build a default from. That is an error unless
  // --windir supplies one or the run just prints the help, which needs none.
  const HostEnvironment homeless{":0", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(Parse({}, homeless).error,
            "drune: no Windows directory: HOME is not set; give --windir=DIR");
  EXPECT_TRUE(Parse({"--help"}, homeless).ok());
  EXPECT_TRUE(Parse({"--windir=/w"}, homeless).ok());
}

// Names are matched with their case, and an unknown one is reported without its "=value". Number
// rows probe the first value outside the range: 16385 for a side of the screen, 16384 for a cursor
// coordinate (the last pixel of the widest screen is 16383), 4294967296 for --max-ms, and 0 and
// 1441 for --idle.
TEST(HostOptions, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--foo"}, "drune: unknown option '--foo' (drune --help lists the options)"},
      {{"--foo=1", "/s"}, "drune: unknown option '--foo' (drune --help lists the options)"},
      {{"--Headless"}, "drune: unknown option '--Headless' (drune --help lists the options)"},
      {{"--root=1"}, "drune: unknown option '--root' (drune --help lists the options)"},
      {{"--screen=0x5"}, "drune: bad --screen '0x5': expected WxH with positive numbers"},
      {{"--screen=640"}, "drune: bad --screen '640': expected WxH with positive numbers"},
      {{"--screen=640x"}, "drune: bad --screen '640x': expected WxH with positive numbers"},
      {{"--screen=-1x5"}, "drune: bad --screen '-1x5': expected WxH with positive numbers"},
      {{"--screen=64 0x480"}, "drune: bad --screen '64 0x480': expected WxH with positive numbers"},
      {{"--screen=640x480x2"}, "drune: bad --screen '640x480x2': expected WxH with positive numbers"},
      {{"--screen=99999999999999999999999x1"},
       "drune: bad --screen '99999999999999999999999x1': expected WxH with positive numbers"},
      {{"--screen=16385x10"}, "drune: bad --screen '16385x10': at most 16384 pixels a side"},
      {{"--screen"}, "drune: option '--screen' needs a value (--screen=WxH)"},
      {{"--backend=x11"}, "drune: bad --backend 'x11': expected headless, sdl or wayland"},
      {{"--max-ms=10ms"}, "drune: bad --max-ms '10ms': expected milliseconds from 0 to 4294967295"},
      {{"--max-ms=4294967296"},
       "drune: bad --max-ms '4294967296': expected milliseconds from 0 to 4294967295"},
      {{"--max-ms=-1"}, "drune: bad --max-ms '-1': expected milliseconds from 0 to 4294967295"},
      {{"--cursor=1;2"}, "drune: bad --cursor '1;2': expected X,Y with numbers from 0 to 16383"},
      {{"--cursor=-1,2"}, "drune: bad --cursor '-1,2': expected X,Y with numbers from 0 to 16383"},
      {{"--cursor=16384,0"},
       "drune: bad --cursor '16384,0': expected X,Y with numbers from 0 to 16383"},
      {{"--dump=yes"}, "drune: option '--dump' takes no value"},
      {{"--script="}, "drune: --script needs a file name ('-' for standard input)"},
      {{"--trace="}, "drune: --trace needs a file name ('-' for standard error)"},
      {{"--shot="}, "drune: --shot needs a file name"},
      {{"--windir="}, "drune: --windir needs a directory"},
      {{"--idle=0"}, "drune: bad --idle '0': expected minutes from 1 to 1440"},
      {{"--idle=1441"}, "drune: bad --idle '1441': expected minutes from 1 to 1440"},
      {{"--idle="}, "drune: bad --idle '': expected minutes from 1 to 1440"},
      {{"--idle=5m"}, "drune: bad --idle '5m': expected minutes from 1 to 1440"},
      {{"--idle", "/s"}, "drune: --idle takes no command text (it runs the saver, /s)"},
      {{"--idle", "--", "/s"}, "drune: --idle takes no command text (it runs the saver, /s)"},
      {{"--idle", "--script=s"},
       "drune: --idle runs the saver on the display; --script does not go with it"},
      {{"--idle", "--max-ms=5"},
       "drune: --idle runs the saver on the display; --max-ms does not go with it"},
      {{"--headless", "--idle"},
       "drune: --idle runs the saver on the display; the headless backend does not go with it"},
      {{"--idle", "--backend=headless"},
       "drune: --idle runs the saver on the display; the headless backend does not go with it"},
      // Control bytes never break the line.
      {{"--fo\no"}, "drune: unknown option '--fo\\x0Ao' (drune --help lists the options)"},
      {{"--screen=1\rx\x7F"}, "drune: bad --screen '1\\x0Dx\\x7F': expected WxH with positive numbers"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = Parse(c.args);
    EXPECT_FALSE(p.ok()) << c.args[0];
    EXPECT_EQ(p.error, c.error);
    // Messages have to stay on one line even when they quote the user's text: the newline in
    // "--fo\no" must appear as the four characters \x0A.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

// Without a display a run is headless; one that nothing would end (no script,
// no time limit), saver or configuration, is refused unless --headless asked
// for it, and one that can end says why it runs headless, each variable
// called unset or empty as it is.
TEST(HostOptions, NoDisplay) {
  const std::string unset = "DISPLAY and WAYLAND_DISPLAY are unset";
  const std::string empty = "DISPLAY and WAYLAND_DISPLAY are empty";
  // The refusal and the note below take the same reason text, so both must describe the two
  // variables in the same words.
  auto refused = [](const std::string& why) {
    return "drune: no display found (" + why + "); --headless --max-ms=N runs it without one";
  };
  auto note = [](const std::string& why) { return "drune: no display (" + why + "): running headless"; };
  const std::string refusedUnset = refused(unset);
  const std::string noteUnset = note(unset);
  // Three environments with empty values: both variables empty, then each one empty with the other
  // unset. An empty variable counts as no display, just like an unset one, but the reason must say
  // which it was.
  const HostEnvironment emptyVars{"", "", std::nullopt, "/h"};
  const HostEnvironment emptyX{"", std::nullopt, std::nullopt, "/h"};
  const HostEnvironment emptyWayland{std::nullopt, "", std::nullopt, "/h"};
  struct Case {
    std::vector<std::string> args;
    HostEnvironment env;
    std::string error;            // empty: the run goes on, headless
    // Compared as a whole, so a refused run must carry no note, and neither may a run that asked
    // for headless or that has a display.
    std::vector<std::string> notes;
  } cases[] = {
      {{"/s"}, NoDisplay(), refusedUnset, {}},
      {{}, NoDisplay(), refusedUnset, {}},                  // configuration waits for input too
      {{"/c"}, emptyVars, refused(empty), {}},
      {{"/s"}, emptyX, refused("DISPLAY is empty and WAYLAND_DISPLAY is unset"), {}},
      {{"/s"}, emptyWayland, refused("DISPLAY is unset and WAYLAND_DISPLAY is empty"), {}},
      {{"--dump", "--shot=s.png", "/s"}, NoDisplay(), refusedUnset, {}},
      {{"--max-ms=10", "/s"}, NoDisplay(), "", {noteUnset}},
      {{"--script=s.txt", "/c"}, emptyVars, "", {note(empty)}},
      {{"--max-ms=10", "/s"}, emptyX, "", {note("DISPLAY is empty and WAYLAND_DISPLAY is unset")}},
      {{"--headless", "/s"}, NoDisplay(), "", {}},           // asked for: runs until killed
      {{"--backend=headless", "--max-ms=10", "/s"}, NoDisplay(), "", {}},
      {{"--headless", "--max-ms=10000", "--shot=drune-shot.png", "/s"}, NoDisplay(), "", {}},  // scripts/run.sh
      {{"--max-ms=10", "/s"}, X11(), "", {}},                // a display: --max-ms chose headless
      {{"--help"}, NoDisplay(), "", {}},
      {{"--version", "/s"}, NoDisplay(), "", {}},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = Parse(c.args, c.env);
    EXPECT_EQ(p.error, c.error) << c.args.front();
    EXPECT_EQ(p.notes, c.notes) << c.args.front();
    // A refused parse has no backend worth checking. The others must all be headless, including
    // the row with an X display, where --max-ms made the choice.
    if (p.ok()) {
      EXPECT_EQ(p.options.backend, BackendKind::Headless) << c.args.front();
    }
  }
}

TEST(HostOptions, IdleWatch) {
  // The watch runs the saver on the display, so it picks the sdl backend even
  // where no display is set (the watch itself then reports that).
  ParsedOptions plain = Parse({"--idle"});
  ASSERT_TRUE(plain.ok()) << plain.error;
  EXPECT_TRUE(plain.options.idle);
  // A bare --idle leaves the minutes absent instead of filling in a number, so the default is not
  // decided by the parser.
  EXPECT_FALSE(plain.options.idleMinutes);
  EXPECT_EQ(plain.options.backend, BackendKind::Sdl);
  EXPECT_EQ(Parse({"--idle=1"}).options.idleMinutes, 1u);
  // The upper limit is accepted, and a closing "--" with nothing behind it is not command text,
  // which --idle would refuse.
  EXPECT_EQ(Parse({"--backend=sdl", "--idle=1440", "--"}).options.idleMinutes, 1440u);
  EXPECT_FALSE(Parse({"/s"}).options.idle);
}

TEST(HostOptions, HelpAndVersion) {
  const std::string help = drune::host::HelpText();
  // Each option is searched for with its argument as the help prints it, so a changed placeholder
  // fails here as well as a missing option.
  for (const char* option : {"--headless", "--backend=headless|sdl|wayland", "--screen=WxH", "--windir=DIR",
                             "--script=FILE", "--max-ms=N", "--shot=FILE", "--dump", "--trace=FILE",
                             "--trace-gdi", "--cursor=X,Y", "--pen", "--idle[=MINUTES]", "--help",
                             "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  const std::string version = drune::host::VersionLine();
  int major = -1, minor = -1, patch = -1;
  char end = 0;
  // The %c catches anything behind the patch number, even a newline. "drune 1.2.3" yields 3
  // conversions, "drune 1.2.3-x" yields 4 and "drune 1.2" yields 2, so exactly 3 means the line
  // ends after the third number.
  EXPECT_EQ(std::sscanf(version.c_str(), "drune %d.%d.%d%c", &major, &minor, &patch, &end), 3) << version;
}

// Where --help and the manual page say the same thing, they say it alike.
TEST(HostOptions, HelpReadsLikeTheManualPage) {
  std::ifstream in(std::string(DRUNE_SOURCE_DIR) + "/docs/drune.1");
  ASSERT_TRUE(in) << "no docs/drune.1";
  // The extra parentheses around the first argument keep this from being read as the declaration
  // of a function.
  std::string man((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string help = drune::host::HelpText();
  for (std::string* text : {&man, &help}) {  // lines and indents joined by one blank
    std::string joined;
    for (char c : *text) {
      if (c == '\n') c = ' ';
      // A blank is dropped when the joined text already ends in one, so "a", a newline, three
      // blanks and "b" become "a b". Without this the sentence would be found only if both texts
      // broke their lines at the same place.
      if (c != ' ' || joined.empty() || joined.back() != ' ') joined += c;
    }
    *text = joined;
  }
  const std::string cursor = "(default: where the display's pointer stands, else the screen's centre)";
  EXPECT_NE(help.find("--cursor=X,Y where the cursor starts " + cursor), std::string::npos) << help;
  // The page is searched for the sentence alone, since its option name is wrapped in font markup
  // and would not match the help's spelling.
  EXPECT_NE(man.find(cursor), std::string::npos);
}

// The manual page's option lists (OPTIONS, SAVER-DAEMON OPTIONS) name every
// option of the command line with its argument, and none it does not take.
TEST(HostOptions, TheManualPageListsEveryOptionWithItsArgument) {
  std::ifstream in(std::string(DRUNE_SOURCE_DIR) + "/docs/drune.1");
  ASSERT_TRUE(in) << "no docs/drune.1";
  // A tag line as it reads: the font macros' words (alternating fonts joined
  // without a blank, one font with one), escapes gone, braces of a choice too.
  auto plain = [](const std::string& line) {
    std::vector<std::string> words;
    // If the line has no blank, the whole line is the macro, the loop below does not run and the
    // result is empty.
    std::size_t space = line.find(' ');
    const std::string macro = line.substr(0, space);
    for (std::size_t i = space; i != std::string::npos && i < line.size();) {
      while (i < line.size() && line[i] == ' ') ++i;
      // Blanks at the end of the line must not add an empty word.
      if (i >= line.size()) break;
      std::size_t end;
      if (line[i] == '"') {
        // A quoted argument keeps its blanks. If the closing quote is missing, the length wraps to
        // a huge number and substr cuts it at the end of the line.
        end = line.find('"', i + 1);
        words.push_back(line.substr(i + 1, end - i - 1));
        // The end marker must not be stepped on: adding one to npos gives 0, and the loop would
        // start over at the front of the line.
        if (end != std::string::npos) ++end;
      } else {
        end = line.find(' ', i);
        words.push_back(line.substr(i, end - i));
      }
      i = end;
    }
    std::string text;
    for (const std::string& w : words) {
      // Macros with one font keep the blanks between their words; alternating ones such as .BI set
      // them side by side, so "--screen=" and "WxH" become "--screen=WxH".
      if (!text.empty() && (macro == ".B" || macro == ".I")) text += ' ';
      text += w;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Escapes are removed after the joining: "\-" becomes "-", "\fI" disappears with its font
      // letter, and other escapes lose the backslash and the character behind it. A backslash that
      // ends the text starts no escape and is copied.
      if (text[i] == '\\' && i + 1 < text.size()) {
        const char e = text[++i];
        if (e == '-') out += '-';
        if (e == 'f') ++i;  // a font change
        continue;           // \c: the tag goes on on the next line
      }
      if (text[i] != '{' && text[i] != '}') out += text[i];
    }
    return out;
  };
  std::set<std::string> man;
  std::string line, section;
  // True from a .TP until its tag is complete; the description that follows is skipped because
  // this is false again by then.
  bool tag = false;
  // Gathers a tag spread over several lines, so that it is split into spellings only once it is
  // whole.
  std::string pending;
  while (std::getline(in, line)) {
    if (line.starts_with(".SH ")) {
      section = line.substr(4);
      continue;
    }
    // The heading must match exactly, so a section that is renamed or put in quotes would drop its
    // options from the comparison.
    if (section != "OPTIONS" && section != "SAVER-DAEMON OPTIONS") continue;
    if (line == ".TP") {
      tag = true;
      continue;
    }
    if (!tag) continue;
    pending += plain(line);
    // The raw line is tested, since plain() has already removed the \c. The tag flag stays set, so
    // the next line is added to the same tag.
    if (line.ends_with("\\c")) continue;  // the tag goes on
    for (std::size_t from = 0;;) {
      const std::size_t comma = pending.find(", ", from);
      // A tag such as "-root, --root" gives two entries. For the last spelling no comma is found,
      // and the wrapped length makes substr take the rest, so the insertion has to come before the
      // break.
      man.insert(pending.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 2;
    }
    pending.clear();
    tag = false;
  }
  const std::vector<std::string> spellings = drune::host::OptionSpellings();
  const std::set<std::string> table(spellings.begin(), spellings.end());
  // Checked in both directions, because either one alone would miss an option that just the other
  // list has.
  for (const std::string& s : table) EXPECT_TRUE(man.count(s)) << s << " is not in the manual page";
  for (const std::string& s : man) EXPECT_TRUE(table.count(s)) << s << " is in the manual page only";
  // Two empty lists would agree with each other and pass both loops; these two known spellings
  // rule that out.
  EXPECT_TRUE(table.count("--idle[=MINUTES]") && table.count("-window-id ID")) << "no table read";
}

}  // namespace
