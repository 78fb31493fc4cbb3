// The headless backend driven by a script in a string stream and a fake
// platform that keeps one periodic timer.
#include "backends/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using drune::platform::script::ScriptReader;
using drune::platform::HeadlessBackend;
using drune::platform::HeadlessCallbacks;
using drune::platform::HeadlessConfig;
using drune::platform::InputEvent;
using drune::platform::Point;
using Kind = InputEvent::Kind;

namespace {

// Plays short scripts through a backend and compares the outcome as lines of text, each stamped
// with the backend's clock. Input events returned by Wait, timer ticks and the backend's callbacks
// all go into one log, so a single comparison checks both their content and their order.
// Harness::Run stands in for the platform's loop: it waits with the next timer deadline, logs what
// comes back and stops at the Stop event, whose status it returns. Some tests call Wait themselves
// to look at a single step.
std::string Describe(const InputEvent& e) {
  switch (e.kind) {
    case Kind::KeyDown: return "keydown " + std::to_string(e.vk) + " " + std::to_string(e.ch);
    case Kind::KeyUp: return "keyup " + std::to_string(e.vk);
    case Kind::Char: return "char " + std::to_string(e.ch);
    case Kind::MouseMove: return "move " + std::to_string(e.x) + "," + std::to_string(e.y);
    case Kind::ButtonDown:
      return "down " + std::to_string(e.button) + " " + std::to_string(e.x) + "," + std::to_string(e.y);
    case Kind::ButtonUp:
      return "up " + std::to_string(e.button) + " " + std::to_string(e.x) + "," + std::to_string(e.y);
    case Kind::AppActivate: return "activate";
    case Kind::AppDeactivate: return "deactivate";
    case Kind::Quit: return "quit";
    case Kind::Stop: return "stop " + std::to_string(e.status);
    case Kind::Resize: return "resize " + std::to_string(e.x) + "x" + std::to_string(e.y);
    case Kind::Moved: return "moved " + std::to_string(e.window);
    case Kind::Close: return "close " + std::to_string(e.window);
  }
  return "?";
}

// A script, the backend that runs it, and a log of what the platform saw.
struct Harness {
  // The callbacks and the script source capture this, so the harness has to stay at one address
  // while the backend lives.
  explicit Harness(const std::string& script, std::optional<std::uint32_t> maxMs = std::nullopt,
                   bool withScript = true, bool platformCursor = false)
      : in(script), reader(in) {
    HeadlessConfig config;
    config.maxMs = maxMs;
    // Leaving config.script unset is not the same as an empty script: an empty one runs out and
    // ends the run, while without one only the limit or a wait for nothing does.
    if (withScript) config.script = [this] { return reader.Next(); };
    HeadlessCallbacks callbacks;
    // Without this callback the backend keeps a cursor position of its own.
    if (platformCursor) callbacks.cursor = [this] { return platformAt; };
    callbacks.shot = [this](const std::string& f) { Log("shot " + f); };
    callbacks.dump = [this] { Log("dump"); };
    callbacks.echo = [this](const std::string& t) { Log("echo " + t); };
    callbacks.error = [this](const std::string& m) { Log("error " + m); };
    backend = std::make_unique<HeadlessBackend>(config, callbacks);
  }

  // Reads the clock through backend, so it must not be called before the constructor has stored
  // it.
  void Log(const std::string& what) { log.push_back(std::to_string(backend->Now()) + " " + what); }

  // Runs the platform's side: a timer of `period` ms set at time 0 (none: no
  // timer), until the backend ends the run. Returns the exit status.
  int Run(std::optional<std::uint32_t> period, bool logTicks = true) {
    // Wait returns an event, or nothing once the deadline is reached. Without a period the
    // deadline stays empty, and the loop counts on such a wait returning an event, since the tick
    // branch reads both next and period.
    std::optional<std::uint32_t> next = period;
    for (;;) {
      if (std::optional<InputEvent> e = backend->Wait(next)) {
        if (e->kind == Kind::Stop) return e->status;
        Log(Describe(*e));
      } else {
        ++ticks;
        if (logTicks) Log("tick");
        // Counts from the last deadline and not from Now, so ticks stay on the multiples of the
        // period: 10, 20, 30.
        next = *next + *period;
      }
    }
  }

  // Has to be declared before reader, which is built from it: members are initialized in the order
  // of declaration.
  std::istringstream in;
  ScriptReader reader;
  Point platformAt{100, 200};
  std::vector<std::string> log;
  int ticks = 0;
  // Declared last, so it is destroyed first, while the log and the reader its callbacks use still
  // exist.
  std::unique_ptr<HeadlessBackend> backend;
};

using Log = std::vector<std::string>;

TEST(HeadlessBackend, TimersFireOnScheduleWhileTheScriptWaits) {
  // The first wait ends at 35, between two ticks. The second ends at 40 together with a tick, and
  // the tick goes first. "wait 0" leaves the clock alone, so c is also logged at 40.
  Harness h("wait 35\necho a\nwait 5\necho b\nwait 0\necho c\n");
  EXPECT_EQ(h.Run(10), 3);
  EXPECT_EQ(h.log, (Log{"10 tick", "20 tick", "30 tick", "35 echo a", "40 tick", "40 echo b",
                        "40 echo c"}));
  EXPECT_EQ(h.backend->Now(), 40u);
}

TEST(HeadlessBackend, InputComesBeforeTheNextLine) {
  // A line's events are all handed out before the next line takes effect: the right click lands on
  // the 5,6 set by the move. "click 7 8" becomes a move, a press and a release. Without a wait,
  // time stays at 0.
  Harness h("key SHIFT+A\nmove 5 6\nclick right\nclick 7 8\npress middle\nrelease middle\n"
            "deactivate\nactivate\nshot a b.png\ndump\n");
  EXPECT_EQ(h.Run(std::nullopt), 3);
  EXPECT_EQ(h.log, (Log{"0 keydown 16 0", "0 keydown 65 65", "0 keyup 65", "0 keyup 16",
                        "0 move 5,6", "0 down 1 5,6", "0 up 1 5,6", "0 move 7,8", "0 down 0 7,8",
                        "0 up 0 7,8", "0 down 2 7,8", "0 up 2 7,8", "0 deactivate", "0 activate",
                        "0 shot a b.png", "0 dump"}));
}

TEST(HeadlessBackend, MousePositionsAreAbsoluteAndOnTheScreen) {
  // The cursor starts in the middle, 320,240. "move -10 9999" is clamped to 0,479, and the next
  // relative move starts from that clamped point, giving 5,459.
  Harness own("moveby 1 1\nmove -10 9999\nmoveby 5 -20\nmove 10 10\nmoveby -3 4\nclick\n");
  own.Run(std::nullopt);
  EXPECT_EQ(own.log, (Log{"0 move 321,241", "0 move 0,479", "0 move 5,459", "0 move 10,10",
                          "0 move 7,14", "0 down 0 7,14", "0 up 0 7,14"}));

  // With the platform's cursor, relative moves start from where it says, and a
  // click's release comes where it stands once the press was handled (this fake
  // platform's cursor never moves from 100,200).
  Harness platform("moveby 5 -20\nclick\nclick 1000 1000\n", std::nullopt, true, true);
  platform.Run(std::nullopt);
  EXPECT_EQ(platform.log, (Log{"0 move 105,180", "0 down 0 100,200", "0 up 0 100,200",
                               "0 move 639,479", "0 down 0 639,479", "0 up 0 100,200"}));
}

TEST(HeadlessBackend, MaxMsEndsTheRun) {
  // The tick due at 100 coincides with the limit and still comes first, hence ten ticks and not
  // nine.
  Harness idle("", 100, false);
  EXPECT_EQ(idle.Run(10, false), 3);
  EXPECT_EQ(idle.ticks, 10);  // 10, 20, ..., 100
  EXPECT_EQ(idle.backend->Now(), 100u);

  // The limit falls between the ticks at 50 and 60 and cuts the script's wait short, so the echo
  // after it is not reached.
  Harness waiting("wait 1000\necho never\n", 55);
  EXPECT_EQ(waiting.Run(10, false), 3);
  EXPECT_EQ(waiting.ticks, 5);
  EXPECT_EQ(waiting.backend->Now(), 55u);
  EXPECT_TRUE(waiting.log.empty());

  // With neither script nor timer the limit is the only thing to wait for, and the clock goes
  // straight to it.
  Harness noTimer("", 70, false);
  EXPECT_EQ(noTimer.Run(std::nullopt), 3);
  EXPECT_EQ(noTimer.backend->Now(), 70u);

  // The script running out ends the run before --max-ms.
  Harness shortScript("wait 20\n", 1000);
  EXPECT_EQ(shortScript.Run(10, false), 3);
  EXPECT_EQ(shortScript.backend->Now(), 20u);
}

TEST(HeadlessBackend, WithoutScriptOrLimitTimeFollowsTheDeadlines) {
  Harness h("", std::nullopt, false);
  for (std::uint32_t t : {10u, 20u, 1000u}) {
    EXPECT_FALSE(h.backend->Wait(t));
    EXPECT_EQ(h.backend->Now(), t);
  }
  EXPECT_FALSE(h.backend->Wait(5u));  // already past: at once, the clock stays
  EXPECT_EQ(h.backend->Now(), 1000u);
  // Waiting for nothing ends the run.
  const std::optional<InputEvent> stop = h.backend->Wait(std::nullopt);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->kind, Kind::Stop);
  EXPECT_EQ(stop->status, 3);
  EXPECT_EQ(h.backend->Now(), 1000u);
}

TEST(HeadlessBackend, DueTimersGoBeforeTheScript) {
  Harness h("echo later\n");
  // The deadline equals the clock's start, so it is already due and Wait returns before asking for
  // a line.
  EXPECT_FALSE(h.backend->Wait(0u));
  EXPECT_TRUE(h.log.empty());
  EXPECT_EQ(h.reader.line(), 0);  // the script was not read
}

TEST(HeadlessBackend, BadLineStopsWithStatus2AfterEarlierInput) {
  Harness h("key A\n\nkey F13\necho never\n");
  EXPECT_EQ(h.Run(10), 2);
  EXPECT_EQ(h.log, (Log{"0 keydown 65 97", "0 keyup 65", "0 error script line 3: unknown key 'F13'"}));
}

TEST(HeadlessBackend, LongRunsTickExactly) {
  Harness h("wait 100000\n");
  EXPECT_EQ(h.Run(10, false), 3);
  // 100000 / 10 ticks, including the one at 100000, which goes before the script's end.
  EXPECT_EQ(h.ticks, 10000);
  EXPECT_EQ(h.backend->Now(), 100000u);

  // The two waits add up to more than 32 bits hold; a wrapped clock would read 4294967294.
  Harness huge("wait 4294967295\nwait 4294967295\n", std::nullopt);
  EXPECT_EQ(huge.Run(std::nullopt), 3);
  EXPECT_EQ(huge.backend->Now(), 4294967295u);  // the clock saturates
}

TEST(HeadlessBackend, ScreenAndCursorState) {
  HeadlessConfig config;
  config.width = 800;
  config.height = 600;
  // Neither a script nor callbacks are needed here, as nothing calls Wait.
  HeadlessBackend b(config, {});
  EXPECT_EQ(b.ScreenWidth(), 800);
  EXPECT_EQ(b.ScreenHeight(), 600);
  EXPECT_TRUE(b.CursorShown());
  b.ShowCursor(false);
  EXPECT_FALSE(b.CursorShown());
  b.ShowCursor(true);
  EXPECT_TRUE(b.CursorShown());

  // This default size is where the 639,479 corner in the mouse test comes from.
  HeadlessBackend defaults({}, {});
  EXPECT_EQ(defaults.ScreenWidth(), 640);
  EXPECT_EQ(defaults.ScreenHeight(), 480);
}

}  // namespace
