// The fixture of the tests that run drune on a real X display (a private
// Xvfb): the server, drune on its SDL backend with a trace, xdotool, and a
// headless run of the same command to compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "support/xvfb.h"

namespace drune::xvfb_e2e {

using namespace drune::testing;

using XServer = Xvfb;
constexpr int kFirstDisplay = kEndToEndFirstDisplay;
constexpr int kLastDisplay = kEndToEndLastDisplay;
namespace fs = std::filesystem;
using e2e::StoredForm;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr Millis kStartTimeout(10000);  // sanitizer builds start SDL's GL driver slowly
constexpr Millis kEndTimeout(5000);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}

// The rect= of the first dump or trace line that holds every one of needles.
inline std::optional<Rect> DumpedRect(const std::vector<std::string>& lines,
                               const std::vector<std::string>& needles) {
  static const std::regex rect(R"(rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+))");
  for (const auto& line : lines) {
    bool all = true;
    for (const auto& n : needles) all = all && line.find(n) != std::string::npos;
    std::smatch m;
    if (all && std::regex_search(line, m, rect))
      return Rect{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  }
  return std::nullopt;
}

inline std::string Field(const std::string& line, const std::string& name) {
  const auto at = line.find(" " + name + "=");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

class RealScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XServer(kWidth, kHeight, kFirstDisplay, kLastDisplay); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!server_->Running()) GTEST_SKIP() << "no X server for the real-display tests: "
                                          << server_->Failure();
    windir_ = dir_.Path() / "windows";
    trace_ = dir_.Path() / "trace.txt";
    log_ = dir_.Path() / "drune.log";
  }

  void TearDown() override {
    if (HasFailure()) PrintOutputAndTraceTail(log_, trace_);
  }

  const XServer& X() const { return *server_; }

  // drune on the SDL backend of this display, covering the whole of it. The
  // pointer is put first where the platform's cursor starts, the centre: a
  // window that appears under a pointer elsewhere gets that position as its
  // first movement, which would record the origin before the test moves.
  std::unique_ptr<Child> StartDrune(const std::string& command, bool traceGdi = false) {
    Xdotool("mousemove " + std::to_string(kWidth / 2) + " " + std::to_string(kHeight / 2));
    std::vector<std::string> args = {DRUNE_BIN, "--backend=sdl", "--windir=" + windir_.string(),
                                     "--trace=" + trace_.string()};
    if (traceGdi) args.push_back("--trace-gdi");
    args.push_back("--");
    args.push_back(command);
    return std::make_unique<Child>(args, SdlEnvironment(X()), log_);
  }

  // Waits until a window of drune's holds the keyboard focus, so that input
  // from the X server reaches it.
  bool WaitUntilFocused(Child& child) {
    const auto end = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < end && child.Running()) {
      const std::string focus = X().Output("xdotool getwindowfocus getwindowpid 2>/dev/null");
      if (std::strtol(focus.c_str(), nullptr, 10) == child.Pid()) return true;
      std::this_thread::sleep_for(Millis(50));
    }
    return false;
  }

  // A headless run of the same command at the same screen size, with a copy
  // of the settings file: its window dump and its screen after the script.
  struct Headless {
    std::vector<std::string> dump;
    Image screen;
  };
  Headless HeadlessRun(const std::string& command, const std::string& script) {
    const fs::path file = dir_.Path() / "headless.png";
    const fs::path scriptFile = dir_.Path() / "headless.script";
    const fs::path output = dir_.Path() / "headless.out";
    const fs::path headlessWindir = dir_.Path() / "headless-windows";
    fs::create_directories(headlessWindir);
    if (fs::exists(windir_ / "CONTROL.INI"))
      fs::copy_file(windir_ / "CONTROL.INI", headlessWindir / "CONTROL.INI",
                    fs::copy_options::overwrite_existing);
    WriteFile(scriptFile, script + "\ndump\nshot " + file.string() + "\n");
    Child child({DRUNE_BIN, "--headless",
                 "--screen=" + std::to_string(kWidth) + "x" + std::to_string(kHeight),
                 "--windir=" + headlessWindir.string(), "--script=" + scriptFile.string(), "--",
                 command},
                {}, output);
    const auto status = child.Wait(Millis(20000));
    EXPECT_EQ(status, std::optional<int>(3)) << ReadFile(output);
    return {ReadLines(output), ReadPng(file, kWidth, kHeight)};
  }

  void Xdotool(const std::string& arguments) {
    EXPECT_EQ(X().Run("xdotool " + arguments), 0) << "xdotool " << arguments;
  }

  inline static XServer* server_ = nullptr;
  TempDir dir_;
  fs::path windir_, trace_, log_;
};

}  // namespace drune::xvfb_e2e
