// Helpers for running drune on a real (virtual) X display: a private Xvfb,
// a drune child process with its own environment, the X tools to look at and
// drive the screen, and the trace it writes.
#pragma once

#include "support/xvfb.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace drune::xvfb_e2e {

using Millis = std::chrono::milliseconds;

// A private X server; these tests take displays :121..:150.
using XServer = drune::testing::Xvfb;
inline constexpr int kFirstDisplay = 121;
inline constexpr int kLastDisplay = 150;

// 8-bit RGB pixels, rows top-down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  bool Empty() const { return rgb.empty(); }
  std::uint32_t At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) * 3;
    return static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
};

// The X root window as pixels (empty when it cannot be read).
Image ScreenShot(const XServer& x, int width, int height);
// A PNG file as pixels (empty when it cannot be read).
Image ReadPng(const std::filesystem::path& file, int width, int height);

// Whether the pointer's current cursor image has any visible pixel, through
// the XFIXES extension; nullopt when that cannot be asked.
std::optional<bool> CursorVisible(const XServer& x);

// The id of the top-level window highest in the stacking order whose
// geometry covers the whole screen from 0,0, with its override-redirect
// state; 0 when none does.
struct TopWindow {
  unsigned long id = 0;
  bool topOfStack = false;      // no other mapped window above it
  bool overrideRedirect = false;
  int borderWidth = -1;
};
TopWindow FullScreenWindow(const XServer& x, int width, int height);

// A child process with extra environment entries; its standard output and
// error go to the file output (none when it is empty).
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
        const std::filesystem::path& output = {});
  ~Child();  // kills a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The exit status once the child has ended (-1 for a signal), polling up to timeout.
  std::optional<int> Wait(Millis timeout);
  bool Running() { return !Wait(Millis(0)).has_value(); }
  void Signal(int sig) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The environment entries every SDL child gets on this display.
std::vector<std::string> SdlEnvironment(const XServer& x);

// The trace file's lines.
std::vector<std::string> ReadLines(const std::filesystem::path& file);
// Waits until a line of the trace contains needle (true) or the time runs out
// or the child ends (false).
bool WaitForTrace(const std::filesystem::path& trace, const std::string& needle, Child& child,
                  Millis timeout);

// A fresh directory under the system's temporary one, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);

}  // namespace drune::xvfb_e2e
