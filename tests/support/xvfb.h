// A private X server (Xvfb) for tests and benchmarks that need a real display,
// and the helpers that drive it and look at it: the X tools, the screen's
// pixels, the windows on it, and child processes (drune) with their traces.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace drune::testing {

using Millis = std::chrono::milliseconds;

// The displays the end-to-end tests start their servers on; other test
// programs keep to ranges of their own, so programs run at once never meet.
inline constexpr int kEndToEndFirstDisplay = 121;
inline constexpr int kEndToEndLastDisplay = 150;

// A display whose lock file names a live process belongs to someone else; a
// stale one (its server died without removing it) a new server replaces.
inline bool DisplayTaken(int n) {
  std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
  if (!lock) return false;
  long pid = 0;
  if (!(lock >> pid) || pid <= 0) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

class Xvfb {
 public:
  // Starts a server on the first free display in [first, last], with `extra`
  // arguments (such as "-extension", "MIT-SHM"); Empty() afterwards means none
  // could start, and Failure() says why.
  Xvfb(int width, int height, int first, int last, std::vector<std::string> extra = {})
      : extra_(std::move(extra)) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
      failure_ = "Xvfb is not installed";
      return;
    }
    for (int n = first; n <= last; ++n)
      if (TryStart(n, width, height)) return;
    failure_ = "Xvfb could not start on any display :" + std::to_string(first) + "..:" +
               std::to_string(last);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool Empty() const { return pid_ < 0; }
  bool Running() const { return pid_ > 0; }
  const std::string& Display() const { return display_; }  // ":N"
  const std::string& Failure() const { return failure_; }   // empty while one runs

  // Runs a shell command against this display; its exit status.
  int Run(const std::string& command) const {
    const std::string line = "DISPLAY=" + display_ + " " + command;
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A command's standard output.
  std::string Output(const std::string& command) const {
    const std::string line = "DISPLAY=" + display_ + " " + command;
    std::string out;
    if (FILE* p = popen(line.c_str(), "r")) {
      char buf[4096];
      std::size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }

  // The whole screen as 8-bit RGB triples, rows top-down.
  std::vector<unsigned char> ReadScreen() const {
    const std::string raw = Output("import -window root -depth 8 rgb:- 2>/dev/null");
    return {raw.begin(), raw.end()};
  }

 private:
  bool TryStart(int n, int width, int height) {
    if (DisplayTaken(n)) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string display = ":" + std::to_string(n);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp",
                                     "-displayfd", fd, "-noreset"};
    args.insert(args.end(), extra_.begin(), extra_.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    // The server writes its display number once it takes clients, and closes
    // the pipe without a word when the display is taken.
    std::string answer;
    pollfd p{fds[0], POLLIN, 0};
    char buf[16];
    while (answer.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0) {
      const ssize_t got = read(fds[0], buf, sizeof buf);
      if (got <= 0) break;
      answer.append(buf, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    display_ = display;
    bool answers = false;
    if (answer.find('\n') != std::string::npos) {
      for (int i = 0; i < 50 && !answers; ++i) {
        answers = Run("xdpyinfo >/dev/null 2>&1") == 0;
        if (!answers) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    if (answers) {
      pid_ = pid;
      return true;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    display_.clear();
    return false;
  }

  std::vector<std::string> extra_;
  pid_t pid_ = -1;
  std::string display_;
  std::string failure_;
};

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

// The X root window as pixels (empty when it cannot be read); with `nested`
// (":N"), that of a server running inside this one.
Image ScreenShot(const Xvfb& x, int width, int height, const std::string& nested = "");
// Shots until one shows what `ready` looks for (a window's first present may
// come late on a busy machine), for at most `timeout`; the last one taken.
Image ScreenShotWhen(const Xvfb& x, int width, int height,
                     const std::function<bool(const Image&)>& ready, Millis timeout,
                     const std::string& nested = "");
// A PNG file as pixels (empty when it cannot be read).
Image ReadPng(const std::filesystem::path& file, int width, int height);

// Whether the pointer's current cursor image has any visible pixel, through
// the XFIXES extension; nullopt when that cannot be asked.
std::optional<bool> CursorVisible(const Xvfb& x);

// The id of the top-level window highest in the stacking order whose
// geometry covers the whole screen from 0,0, with its override-redirect
// state; 0 when none does. With `nested` (":N"), on a server inside this one.
struct TopWindow {
  unsigned long id = 0;
  bool topOfStack = false;      // no other mapped window above it
  bool overrideRedirect = false;
  int borderWidth = -1;
};
TopWindow FullScreenWindow(const Xvfb& x, int width, int height, const std::string& nested = "");
// The geometry of a child of the root as xwininfo gives it, "WxH+X+Y"; empty
// when there is no such child.
std::string ChildGeometry(const Xvfb& x, unsigned long id, const std::string& nested = "");

// A child process with extra environment entries; its standard output and
// error go to the file output (none when it is empty).
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
        const std::filesystem::path& output = {});
  ~Child();  // ends a child still running: SIGTERM, after 2 s SIGKILL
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

// A Xephyr inside an Xvfb, its window on the Xvfb's screen, started with
// `args` (such as "-screen", "640x480", "+xinerama") on a free display from
// the top of the tests' range down, where the Xvfbs of other tests start
// last. Running() is false when none could start.
class Xephyr {
 public:
  Xephyr(const Xvfb& host, const std::vector<std::string>& args);
  Xephyr(const Xephyr&) = delete;
  Xephyr& operator=(const Xephyr&) = delete;

  bool Running() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }  // ":N"
  // Put before a command of the host's Run or Output: it runs on this display.
  std::string On() const { return "DISPLAY=" + display_ + " "; }

 private:
  std::unique_ptr<Child> child_;
  std::string display_;
};

// The environment entries every SDL child gets on this display.
std::vector<std::string> SdlEnvironment(const Xvfb& x);

// The trace file's lines.
std::vector<std::string> ReadLines(const std::filesystem::path& file);
// After a failure: what a drune run printed, and the last lines of its trace.
void PrintOutputAndTraceTail(const std::filesystem::path& output, const std::filesystem::path& trace);
// Waits until `count` lines of the trace contain needle (true) or the time
// runs out or the child ends (false).
bool WaitForTrace(const std::filesystem::path& trace, const std::string& needle, Child& child,
                  Millis timeout, std::size_t count = 1);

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

}  // namespace drune::testing
