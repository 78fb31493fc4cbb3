// What a new user meets first: a run without a display, the ends by a signal,
// a display that cannot be opened, the version.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e_support.h"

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

}  // namespace
}  // namespace drune::e2e
