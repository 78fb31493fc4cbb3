// What a new user meets first: a run without a display, the ends by a signal,
// a display that cannot be opened, the version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "gfx/png.h"
#include "support/sway.h"

extern char** environ;

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;

std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Shell {
  int status = -1;  // exit status; -1 when it did not exit
  std::string out;  // standard output and error together
};

// Runs `command` through the shell, stopped after 60 s so a run that never ends fails.
Shell Sh(const std::string& command) {
  Shell r;
  if (FILE* p = popen(("timeout 60 " + command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int w = pclose(p);
    if (WIFEXITED(w)) r.status = WEXITSTATUS(w);
  }
  return r;
}

// drune in a fresh HOME with neither an X nor a Wayland display.
std::string WithoutDisplay() {
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME=" + Q(TempDir().string()) +
         " " + Q(DRUNE_BIN);
}

// Headless for want of a display, a run with nothing to end it (the saver, or
// the configuration waiting for input) is refused at once; one that can end
// runs, and says why it is headless.
TEST(HostEdges, WithoutADisplayOnlyARunThatEndsGoesOn) {
  const std::string refused =
      "drune: no display found (DISPLAY and WAYLAND_DISPLAY are unset); --headless --max-ms=N "
      "runs it without one\n";
  for (const char* command : {"/s", "/c"}) {
    const Shell r = Sh(WithoutDisplay() + " " + command);
    EXPECT_EQ(r.status, 2) << command << ": " << r.out;
    EXPECT_EQ(r.out, refused) << command;
  }

  const fs::path shot = TempDir() / "shot.png";
  const Shell ran = Sh(WithoutDisplay() + " --max-ms=50 --shot=" + Q(shot.string()) + " /s");
  EXPECT_EQ(ran.status, 3) << ran.out;
  EXPECT_EQ(ran.out, "drune: no display (DISPLAY and WAYLAND_DISPLAY are unset): running headless\n");
  EXPECT_TRUE(fs::exists(shot));

  const Shell asked = Sh(WithoutDisplay() + " --headless --max-ms=50 /s");
  EXPECT_EQ(asked.status, 3) << asked.out;
  EXPECT_EQ(asked.out, "") << "--headless asked for it: nothing to say";
}

// An X display that does not open is named, with why, whichever SDL
// backend (the saver's, the configuration's) found it out.
TEST(HostEdges, AnXDisplayThatDoesNotOpenIsNamed) {
  for (const char* command : {"/s", "--backend=sdl /s", "/c"}) {
    const Shell r = Sh("env -u WAYLAND_DISPLAY DISPLAY=:7359 HOME=" + Q(TempDir().string()) + " " +
                       Q(DRUNE_BIN) + " " + command);
    EXPECT_EQ(r.status, 4) << command;
    EXPECT_EQ(r.out, "drune: cannot open display ':7359': no X server answers there\n") << command;
  }
}

// Where a first try goes wrong, one line says what is wrong and, where it can,
// what to do: each display variable is called unset or empty as it is, and a
// file that cannot be used is named with the system's reason.
TEST(HostEdges, AFirstTryThatGoesWrongIsToldWhy) {
  const fs::path dir = TempDir(), windir = dir / "w", script = dir / "ok.txt";
  fs::create_directories(windir / "CONTROL.INI");  // where the settings cannot be saved
  // The configuration: password protection toggled, OK, then the box that the
  // settings could not be saved, closed.
  WriteFile(script, "key SHIFT+TAB\nkey SPACE\nkey TAB\nkey ENTER\nkey ENTER\n");
  const std::string drune = "HOME=" + Q(dir.string()) + " " + Q(DRUNE_BIN);
  struct Case {
    const char* what;
    std::string command;
    int status;
    std::string out;
  } cases[] = {
      {"an unknown option", "env -u DISPLAY -u WAYLAND_DISPLAY " + drune + " --frobnicate /s", 2,
       "drune: unknown option '--frobnicate' (drune --help lists the options)\n"},
      {"an empty DISPLAY", "env -u WAYLAND_DISPLAY DISPLAY= " + drune + " /s", 2,
       "drune: no display found (DISPLAY is empty and WAYLAND_DISPLAY is unset); --headless "
       "--max-ms=N runs it without one\n"},
      {"--idle without a display",
       "env -u DISPLAY WAYLAND_DISPLAY= " + drune + " --idle=1 --windir=" + Q(windir.string()), 4,
       "drune: --idle needs an X or a Wayland display; none found (DISPLAY is unset and "
       "WAYLAND_DISPLAY is empty)\n"},
      {"a script that is not there",
       "env -u DISPLAY -u WAYLAND_DISPLAY " + drune + " --headless --script=" +
           Q((dir / "none.txt").string()) + " /s",
       2, "drune: cannot read script '" + (dir / "none.txt").string() +
              "': No such file or directory\n"},
      {"settings that cannot be saved",
       "env -u DISPLAY -u WAYLAND_DISPLAY " + drune + " --headless --windir=" +
           Q(windir.string()) + " --script=" + Q(script.string()) + " /c",
       1, "drune: the settings could not be saved to '" + (windir / "CONTROL.INI").string() +
              "': Is a directory\n"},
      {"a present path that names none",
       "env -u WAYLAND_DISPLAY DISPLAY=:4242 DRUNE_PRESENT=vulkan " + drune + " /s", 4,
       "drune: sdl: bad DRUNE_PRESENT 'vulkan': expected auto, shm or gl\n"},
  };
  for (const Case& c : cases) {
    const Shell r = Sh(c.command);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

// A process whose raw wait status the test reads (killed by which signal).
class Process {
 public:
  Process(std::vector<std::string> args, const std::vector<std::string>& extraEnv,
          const fs::path& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& extra : extraEnv)
        replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
      if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void Signal(int sig) const { kill(pid_, sig); }
  // The wait status once it ended, polling up to `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!status_ && pid_ > 0) {
      int w = 0;
      if (waitpid(pid_, &w, WNOHANG) == pid_) status_ = w;
      else if (std::chrono::steady_clock::now() >= until) break;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Whether `file` comes to hold `text` while `p` runs, within `timeout`.
bool WaitForText(const fs::path& file, const std::string& text, Process& p,
                 std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (ReadFile(file).find(text) == std::string::npos) {
    if (p.Wait(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// An end signal ends the run cleanly (outputs written, the session's lock and
// the instance lock let go), then the program dies of it, as its default
// would have, so its parent sees which.
TEST(HostEdges, AnEndSignalEndsTheRunCleanlyAndThenKillsIt) {
  testing::Sway sway(testing::SwayVersion::Lock, {{640, 480}});
  if (!sway.Running()) GTEST_SKIP() << "no headless sway 1.8.1: " << sway.Failure();
  const fs::path dir = TempDir(), windir = dir / "w", trace = dir / "trace.txt",
                 shot = dir / "end.png", log = dir / "drune.log";
  fs::create_directories(windir);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(trace);
    fs::remove(shot);
    fs::remove(log);
    Process drune({DRUNE_BIN, "--windir=" + windir.string(), "--trace=" + trace.string(),
                   "--shot=" + shot.string(), "--dump", "/s"},
                  sway.Environment(), log);
    ASSERT_TRUE(WaitForText(trace, "timer-set", drune, std::chrono::seconds(10))) << ReadFile(log);
    drune.Signal(sig);
    const std::optional<int> status = drune.Wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << "wait status " << *status;
    EXPECT_NE(ReadFile(log).find("WindowsScreenSaverClass"), std::string::npos) << ReadFile(log);
    std::string error;
    const auto image = platform::ReadPng(shot, error);
    ASSERT_TRUE(image.has_value()) << error;
    EXPECT_EQ(image->Width(), 640);
    EXPECT_NE(ReadFile(trace).find(" locked outputs=1"), std::string::npos) << ReadFile(trace);
  }
  // Nothing holds the instance lock any more.
  const RunResult next = RunDrune({.args = {"--max-ms=10", "/s"}, .windir = windir});
  EXPECT_EQ(next.status, 3) << next.err;
  EXPECT_EQ(Events(next.trace, "start").at(0), "start command=\"/s\" previous=0");
}

}  // namespace
}  // namespace drune::e2e
