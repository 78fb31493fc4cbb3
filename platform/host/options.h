// The host's command line: host options first, then the module's command
// text; XScreenSaver's options anywhere. Each option is one row of the table
// in options.cpp, which the parse and --help both read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/environment.h"

namespace drune::host {

// --record's formats, by the file name's ending.
enum class RecordFormat { Apng, Gif };
constexpr unsigned kDefaultRecordFps = 25;
constexpr unsigned kMaxRecordFps = 100;

// Window: a window another program gives (a saver daemon's), drawn into over X11.
// Wayland: the saver as the session's lock on a Wayland compositor. Which one
// a run gets, and how it is made: host/backend_table.h.
enum class BackendKind { Headless, Sdl, Window, Wayland };

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct CursorStart {
  int x = 0;
  int y = 0;
  friend bool operator==(const CursorStart&, const CursorStart&) = default;
};

struct HostOptions {
  BackendKind backend = BackendKind::Headless;  // the backend table's choice
  std::optional<BackendKind> named;             // --headless, --backend=NAME
  std::optional<ScreenSize> screen;          // none: the backend's default
  std::filesystem::path windir;              // always set after a successful parse
  std::optional<std::string> script;         // "-": standard input
  std::optional<std::uint32_t> maxMs;
  std::optional<std::string> shot;           // PNG written when the run ends
  bool dump = false;
  std::optional<std::string> trace;          // "-": standard error
  bool traceGdi = false;
  std::optional<CursorStart> cursor;         // none: the screen's centre
  bool pen = false;
  std::optional<std::string> videoDriver;    // sdl: SDL's video driver by name
  bool fps = false;                          // -fps, --fps: the rate display
  // -root, -window-id ID: the saver in a window another program gives.
  bool root = false;                         // -root: XSCREENSAVER_WINDOW, else the root window
  std::optional<unsigned long> windowId;     // the window (none with -root: the root window)
  std::optional<std::string> record;         // the run as an animated image (.gif, .png, .apng)
  RecordFormat recordFormat = RecordFormat::Apng;
  unsigned recordFps = kDefaultRecordFps;    // its frames a second of the run's clock
  bool lock = false;                         // --lock: the saver as the session's lock
  std::optional<std::uint32_t> lockAfter;    // --lock-after: seconds input ends it without a password
  bool idle = false;                         // --idle: watch the display, run the saver when idle
  std::optional<std::uint32_t> idleMinutes;  // none: the delay WIN.INI gives
  bool help = false;
  bool version = false;
  std::string command;                       // passed to WinMain exactly
};

struct ParsedOptions {
  HostOptions options;
  std::string error;  // one line, "drune: ..."; empty when the command line is good
  std::vector<std::string> notes;  // lines for standard error: options accepted and ignored
  bool ok() const { return error.empty(); }
};

constexpr int kMaxScreenEdge = 16384;
constexpr std::uint32_t kMaxIdleMinutes = 1440;
constexpr std::uint32_t kMaxLockAfterSeconds = 86400;

// `args` are the arguments after the program name.
ParsedOptions ParseHostOptions(const std::vector<std::string>& args, const HostEnvironment& env);

// The format a file name asks for, by its ending in any case: .png and .apng,
// .gif; nothing for another.
std::optional<RecordFormat> RecordFormatOf(std::string_view file);

// The module's command text for the saver (/s, -s or s, in any case).
bool IsSaverCommand(std::string_view command);

std::string HelpText();
// Every option with its argument as --help and the manual page show it, one
// spelling each: "--screen=WxH", "--idle[=MINUTES]", "-window-id ID".
std::vector<std::string> OptionSpellings();
std::string VersionLine();  // "drune " and the project's version

}  // namespace drune::host
