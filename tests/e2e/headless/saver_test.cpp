// The running saver: which input closes it and which does not, the cursor nudge
// of a button press, and GDI objects over a long run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const char* const kProtected = "[ScreenSaver.Drune!]\nPWProtected=1\n";

fs::path WindirWith(const std::string& ini) {
  fs::path windir = TempDir();
  if (!ini.empty()) WriteFile(windir / "CONTROL.INI", ini);
  return windir;
}

TEST(Saver, InputThatClosesAndInputThatDoesNot) {
  struct Case {
    const char* name;
    std::string script;
    bool closes;
  };
  // The cursor starts at the screen's centre, 320,240; nothing has moved it yet.
  const std::vector<Case> cases = {
      {"first movement only records", "move 600 10\n", false},
      {"sum 3 stays", "move 100 100\nmove 102 101\n", false},
      {"sum 4 closes", "move 100 100\nmoveby 2 2\n", true},
      {"4 across closes", "move 100 100\nmoveby 4 0\n", true},
      {"4 up closes", "move 100 100\nmoveby 0 -4\n", true},
      {"three single steps stay", "move 100 100\nmoveby 1 0\nmoveby 1 0\nmoveby 1 0\n", false},
      {"the fourth step closes", "move 100 100\nmoveby 1 0\nmoveby 1 0\nmoveby 1 0\nmoveby 1 0\n",
       true},
      {"measured from the origin, not the last place",
       "move 100 100\nmoveby 3 0\nmoveby -3 0\nmoveby -3 0\nmoveby 3 3\n", false},
      {"key", "key A\n", true},
      {"shift alone", "key SHIFT\n", true},
      {"alt alone", "key ALT\n", true},
      {"ctrl alone", "key CTRL\n", true},
      {"f10", "key F10\n", true},
      {"escape", "key ESCAPE\n", true},
      {"half a key press", "keydown SPACE\n", true},
      {"key release", "keyup A\n", false},
      {"alt release", "keyup ALT\n", false},
      {"alt+f4 with protection off closes through the alt press", "key ALT+F4\n", true},
      {"left button", "click left\n", true},
      {"right button", "click right\n", true},
      {"middle button", "click middle\n", true},
      {"button press alone", "press right\n", true},
      {"button release", "release left\n", false},
      {"deactivation before an origin", "deactivate\n", false},
      {"deactivation at the origin", "move 100 100\ndeactivate\nactivate\n", false},
      {"deactivation near the origin", "move 100 100\nmoveby 1 1\ndeactivate\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunDrune({"--dump", "/s"}, "wait 30\n" + c.script + "wait 30\n");
    if (c.closes) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Events(run.trace, "destroy").size(), 1u) << run.trace;
      EXPECT_EQ(Events(run.trace, "timer-kill").size(), 1u) << run.trace;
      EXPECT_EQ(Events(run.trace, "exit"), Strings{"exit value=0"});
      EXPECT_EQ(SaverLine(run.out), "");
    } else {
      EXPECT_EQ(run.status, 3) << run.err;
      EXPECT_TRUE(Events(run.trace, "destroy").empty()) << run.trace;
      const std::string saver = SaverLine(run.out);
      EXPECT_NE(saver.find(" active"), std::string::npos) << "deactivation refused: " << saver;
    }
    EXPECT_TRUE(Events(run.trace, "dialog-open").empty()) << "protection is off";
  }
}

// With protection on, every close attempt goes to the prompt: Alt+F4 does not
// get past it, and while it shows no second prompt starts.
TEST(Saver, ProtectedSaverAsksInsteadOfClosing) {
  const std::vector<std::string> scripts = {
      "key ALT+F4\n",
      "key A\nkey B\nclick left\nmove 10 10\nmove 600 400\nkey ALT+F4\n",
      "keydown ALT\nkey F4\nkeyup ALT\n",
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script);
    RunOptions o{.args = {"--dump", "/s"}, .script = "wait 30\n" + script + "wait 30\n",
                 .windir = WindirWith(kProtected)};
    RunResult r = RunDrune(o);
    EXPECT_EQ(r.status, 3) << r.err;
    Strings opens = Events(r.trace, "dialog-open");
    ASSERT_EQ(opens.size(), 1u) << r.trace;
    EXPECT_EQ(Field(opens[0], "template"), "2001");
    const std::string saver = SaverLine(r.out);
    ASSERT_NE(saver, "") << r.out;
    EXPECT_EQ(Field(opens[0], "owner"), Field(saver, "hwnd"));
    // The saver window is never destroyed; only the prompt may be.
    for (const auto& d : Events(r.trace, "destroy")) EXPECT_NE(Field(d, "hwnd"), Field(saver, "hwnd"));
  }
}

// A button press moves the cursor one up and one right, or one up and one left
// when neither axis could go further; the screen keeps it on.
TEST(Saver, ButtonPressNudgesTheCursor) {
  struct Case {
    const char* start;
    const char* button;
    const char* ends;
  };
  const std::vector<Case> cases = {
      {"320,240", "left", "321,239"},   {"320,240", "right", "321,239"},
      {"320,240", "middle", "321,239"}, {"639,479", "left", "638,478"},
      {"639,240", "left", "639,239"},   {"320,479", "right", "321,478"},
      {"0,0", "left", "1,0"},           {"639,0", "middle", "639,0"},
  };
  for (bool protection : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.start) + " " + c.button + (protection ? " protected" : ""));
      RunOptions o{.args = {"--dump", std::string("--cursor=") + c.start, "/s"},
                   .script = std::string("wait 20\nclick ") + c.button + "\nwait 20\n",
                   .windir = WindirWith(protection ? kProtected : "")};
      RunResult r = RunDrune(o);
      EXPECT_EQ(r.status, protection ? 3 : 0) << r.err;
      std::string cursor;
      for (const auto& line : Lines(r.out))
        if (line.rfind("cursor=", 0) == 0) cursor = line;
      EXPECT_EQ(Field(cursor, "cursor"), c.ends) << r.out;
    }
  }
}

// Every object a tick makes is released by its end: the count of live GDI
// objects is the same after tick 100 as after tick 20,000.
TEST(Saver, NothingLeaksOverALongRun) {
  RunResult r = RunDrune({"--screen=64x48", "/s"}, "wait 1000\ndump\nwait 7670\ndump\nwait 191330\ndump\n");
  EXPECT_EQ(r.status, 3) << r.err;
  Strings counts;
  for (const auto& line : Lines(r.out))
    if (line.rfind("gdi objects=", 0) == 0) counts.push_back(line);
  ASSERT_EQ(counts.size(), 3u) << r.out;
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(counts[0], counts[2]);
  EXPECT_EQ(counts[0], "gdi objects=0");
}

}  // namespace
}  // namespace drune::e2e
